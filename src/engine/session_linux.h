#pragma once

// What kind of Linux session the program runs in, as create_mouse found it
// at start-up, and what the desktop is asked once the window is up.

#include <functional>
#include <string>

// Whether a Wayland compositor answered (whether or not X11 runs beside it).
bool is_wayland_session();

// Where the desktop must allow clicks first (its remote-desktop portal),
// asks it, naming parent_window ("wayland:HANDLE", "x11:XID") as the parent
// of its dialog, and says in the window that clicks wait for the answer;
// then runs on the UI thread once it has answered, at once elsewhere. UI
// thread only.
void ask_desktop_for_clicks(const std::string& parent_window, std::function<void()> then);
