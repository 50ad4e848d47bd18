#pragma once

// The ways a Linux session offers to click, one file each. create_mouse in
// mouse_linux.cpp tries them in order at start-up and keeps the first that
// opens; each click then goes the chosen way.

#include <string_view>

// The wlroots virtual pointer of a Wayland compositor (sway, Hyprland,
// labwc, river, Wayfire).
enum wlr_mouse_outcome { wlr_mouse_opened, wlr_mouse_not_offered, no_wayland_compositor };
wlr_mouse_outcome open_wlr_mouse();
void click_wlr();

// The desktop's RemoteDesktop portal (GNOME, KDE Plasma), which asks the
// user first. Needs the Qt application.
enum portal_mouse_outcome {
    portal_mouse_opened,
    portal_mouse_not_offered,
    portal_mouse_refused,
    portal_mouse_failed
};
portal_mouse_outcome open_portal_mouse();
void click_portal();

// For a way that stops working for good after start-up (the desktop ends
// its portal session): clicking stops, and the window says why from then on.
// UI thread only.
void give_up_clicking(std::u16string_view why);

// XTest on an X display. Returns nullptr once open, or why it cannot click.
const char* open_x11_mouse();
void click_x11();
