#pragma once

// The ways a Linux session lets the program hear F5 and F9, one file each.
// start_listener in listener_linux.cpp picks one at start-up.

#include <string>

// XInput 2 raw key events on an X display (in a Wayland session, those that
// reach XWayland windows). Without a display or the extension, nothing.
void start_x11_listener();

// Two shortcuts through the desktop's GlobalShortcuts portal (KDE Plasma,
// GNOME 48 and later, Hyprland): open_portal_listener makes the session at
// start-up, and says whether the desktop offers one; start_portal_listener
// asks the desktop to bind them, naming the window as its dialog's parent,
// on the listener's own thread, which then hears them, or, where nothing
// was bound, starts the X11 listener instead.
bool open_portal_listener();
void start_portal_listener(std::string parent_window);
