#pragma once

// Global hot keys: F5 starts clicking and F9 stops it, whichever program has
// the focus. Each platform's listener (listener_*.cpp, chosen by
// listener_linux.cpp on Linux) hears the keys; on_press turns a press into
// its action.

#include "engine/actions.h"

// Called on the listener's thread for a key press on the desktop, with the
// key as its listener mapped it (keys_*.cpp): whatever the modifiers, F5 is
// function_key{5}. Posts the action whose key it is (a start for F5, a stop
// for F9); any other key, and any failure, does nothing.
void on_press(function_key key);
