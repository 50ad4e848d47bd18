#pragma once

// The control window, as main builds it: one column of rows, made once at
// start-up in the order they appear. Each platform has its own
// window_*.cpp, which also implements engine/ui.h, the way other threads
// reach the window.

// Creates the top-level window with its title and size. Nothing can be
// posted before this.
void create_window();

// Adds the line that tells what clicks and the desktop's keys have come to
// (engine/notice_line.h), showing what it was told before; it takes no
// room while it has nothing to say.
void add_notice_row();

// Adds the captions, fields, buttons and status lines below the logo row.
void add_control_rows();

// Shows the window on screen.
void show_window();

// Runs the event loop until the window is closed.
void run_event_loop();
