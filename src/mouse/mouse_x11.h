#pragma once

// Clicks through XTest on an X display (in a Wayland session, into the
// programs that run through XWayland).

// Returns nullptr once open, or why it cannot click.
const char* open_x11_mouse();
void click_x11();
