#pragma once

// The ways a Linux session lets the program hear F5 and F9, one file each.
// start_listener in listener_linux.cpp picks one at start-up.

// XInput 2 raw key events on an X display (in a Wayland session, those that
// reach XWayland windows). Without a display or the extension, nothing.
void start_x11_listener();

// Two shortcuts bound through the desktop's GlobalShortcuts portal (KDE
// Plasma, GNOME 48 and later, Hyprland). Returns whether they are bound.
// Needs the Qt application.
bool start_portal_listener();
