#pragma once

// The test's side of an X session: a target window of its own that records
// the clicks it receives, the program under test as a child process, and a
// keyboard driven through XTest, as a user would type.

#include <chrono>
#include <string>
#include <vector>

// Xlib's Window and Time, kept out of the tests' sight with the rest of its macros.
using x_window = unsigned long;
using x_time = unsigned long;

// Opens the display, maps the target window and puts the pointer on it.
void open_session();

// What launch_program runs (program and arguments); the build's own
// program unless changed.
void set_program_command(const std::vector<std::string>& command);

// Starts the program under test in dir and waits for its window, pressing
// key_during_start (if given) over and over while it starts. Returns the
// window, or 0 if it did not appear.
x_window launch_program(const std::string& dir, const char* key_during_start = nullptr);

// Where a window was not found: how long the launch waited for it, whether
// the program ended (and how) or runs on, and whether a window of its title
// exists, shown or not.
std::string describe_missing_window();

bool program_is_running();

// The process id of the running program, or -1.
int program_pid();

// Waits until the program has exited; false if it is still running after timeout.
bool await_program_exit(std::chrono::milliseconds timeout);

// The exit code of the program's last run, or 128 plus the signal that ended it.
int program_exit_status();

void kill_program();

// Inner size of a window.
int window_width(x_window window);
int window_height(x_window window);
std::string window_title(x_window window);

// The first window with this title, or 0; the first one shown on the
// screen, or 0; how many are shown.
x_window find_window(const std::string& title);
x_window find_mapped_window(const std::string& title);
int count_shown_windows(const std::string& title);

// The window that has the keyboard focus, or 0.
x_window focused_window();

// Moves the pointer to the middle of a window, or to a point inside it.
void put_pointer_on(x_window window);
void put_pointer_at(x_window window, int x, int y);

// Clicks the left button where the pointer is, as a user would.
void click_pointer();

// Gives the keyboard focus to a window, or to the test's own target window.
void focus(x_window window);
void focus_target();

// The names of the keys pressed while the target window had the focus.
std::vector<std::string> keys_received_by_target();

// Presses and releases keys by keysym name ("Tab", "space", "a"), with
// optional modifiers ("Control_L") held down across the key, a typist's
// pause before and after it.
void press_key(const char* keysym_name, const std::vector<const char*>& modifiers = {});

// Holds a key down (a modifier, while other keys are pressed), and lets it go.
void hold_key(const char* keysym_name);
void release_key(const char* keysym_name);

// How long press_key waits after each key for the program to take it in;
// 15 ms, a typist's pace, unless changed.
void set_typing_pause(std::chrono::milliseconds pause);

// Selects the focused field's text and types text over it.
void replace_field_text(const std::string& text);

// The window's pixels as 0xRRGGBB, row by row; none unless it is shown.
std::vector<unsigned> capture_window(x_window window);

// Empties the focused field key by key (End, then BackSpace) and types text:
// slower than replace_field_text, but it depends on no selection.
void clear_field_and_type(const std::string& text);

// Asks a window to close, as the window manager's close control does.
void request_close(x_window window);

// The X server's clock, in milliseconds, as stamped on events.
x_time server_time();

// Receives events for the given time and returns the server times of every
// left-button press that reached the target window since the session opened.
std::vector<x_time> collect_clicks(std::chrono::milliseconds duration);
