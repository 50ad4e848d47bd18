#pragma once

// What the desktop is asked about the hot keys once the window is up.

#include <string>

// Where the desktop binds the hot keys itself (its shortcuts portal), asks
// it to, naming parent_window as the parent of its dialog. UI thread only.
void ask_desktop_for_keys(const std::string& parent_window);
