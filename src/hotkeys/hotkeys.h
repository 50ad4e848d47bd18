#pragma once

// Global hot keys: F5 starts clicking and F9 stops it, whichever program has
// the focus. The listener is per platform (listener_*.cpp); on_press is shared.

#include <string_view>

// Starts the system-wide key listener on a background thread of its own.
// Where the desktop offers no way to observe keys, the program runs without
// hot keys; nothing is reported.
void start_listener();

// Called on the listener's thread for every key press on the desktop, with
// the key's unshifted name ("F5", "F9", "a", "Control_L"). Posts a start for
// F5 and a stop for F9; any other key, and any failure, does nothing.
void on_press(std::string_view key);
