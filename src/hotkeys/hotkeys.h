#pragma once

// Global hot keys: F5 starts clicking and F9 stops it, whichever program has
// the focus. Each platform's listener (listener_*.cpp, chosen by
// listener_linux.cpp on Linux) hears the keys; on_press turns a press into
// its action.

#include <string_view>

// Called on the listener's thread for every key press on the desktop, with
// the key's unshifted name ("F5", "F9", "a", "Control_L"). Posts the action
// whose key it is (a start for F5, a stop for F9); any other key, and any
// failure, does nothing.
void on_press(std::string_view key);
