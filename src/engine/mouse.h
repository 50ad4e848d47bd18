#pragma once

// The synthetic mouse, as the engine, main and the window use it. The ways
// to click live in mouse/, one file each; the one chooser per platform
// (mouse/mouse_linux.cpp, mouse/mouse_win32.cpp) defines these.

// Connects to the platform's input injection. Without any display to click
// in, it says so on standard error and ends the process. In a session that
// has a display but offers no way to click, the program still runs, and
// says why in its window (notice_line.h).
void create_mouse();

// Whether the desktop has yet to say if clicks may be sent (it asks the
// user once the window is up); clicking waits for its answer meanwhile.
bool awaits_permission_to_click();

// One left-button press, then release, wherever the pointer is. The pointer
// does not move.
void click_left_button();
