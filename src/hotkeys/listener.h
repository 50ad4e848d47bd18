#pragma once

// The system-wide key listener. Each platform has its own listener_*.cpp.

// Starts listening for key presses on a background thread of its own, each
// passed to on_press. Where the desktop offers no way to observe keys, the
// program runs without hot keys; nothing is reported.
void start_listener();
