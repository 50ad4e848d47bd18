#pragma once

// What the desktop is asked about clicks once the window is up, on Linux.

#include <functional>
#include <string>

// Where the desktop must allow clicks first (its remote-desktop portal),
// asks it, naming parent_window ("wayland:HANDLE", "x11:XID") as the parent
// of its dialog, and says in the window that clicks wait for the answer;
// then runs on the UI thread once it has answered, at once elsewhere.
// Where clicks reach only XWayland's programs, the window says so. UI
// thread only.
void ask_desktop_for_clicks(const std::string& parent_window, std::function<void()> then);
