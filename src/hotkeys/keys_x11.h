#pragma once

// The X11 listener's keys as the actions know them.

#include "engine/actions.h"

// The function key of an X keysym (the key's own, level 0 of group 0, so
// that Shift+F9 is still F9), or no_key.
function_key function_key_of_keysym(unsigned long keysym);
