#pragma once

// A mouse that only counts the clicks it is asked for.
int counted_clicks();
