#pragma once

// The synthetic mouse. Each platform has its own mouse_*.cpp.

// Connects to the platform's input injection. On failure it says what is
// missing on standard error and ends the process: the program is of no use
// without it.
void create_mouse();

// One left-button press, then release, wherever the pointer is. The pointer
// does not move.
void click_left_button();
