#pragma once

// The ways a Linux session offers to click, one file each. create_mouse in
// mouse_linux.cpp tries them in order at start-up and keeps the first that
// opens; each click then goes the chosen way.

#include <functional>
#include <string>
#include <string_view>

// The wlroots virtual pointer of a Wayland compositor (sway, Hyprland,
// labwc, river, Wayfire).
enum wlr_mouse_outcome { wlr_mouse_opened, wlr_mouse_not_offered, no_wayland_compositor };
wlr_mouse_outcome open_wlr_mouse();
void click_wlr();

// The desktop's RemoteDesktop portal (GNOME, KDE Plasma), which asks the
// user first: open_portal_mouse makes the session at start-up, and
// start_portal_mouse asks, once the window is on screen, naming it as the
// dialog's parent; then runs on the UI thread once the desktop has
// answered. Until then clicks wait (portal_mouse_undecided).
enum portal_mouse_outcome { portal_mouse_opened, portal_mouse_not_offered, portal_mouse_failed };
portal_mouse_outcome open_portal_mouse();
void start_portal_mouse(std::string parent_window, std::function<void()> then);
bool portal_mouse_undecided();
void click_portal();

// For a way that stops working for good after start-up (the desktop ends
// its portal session, or refuses): clicking stops, and the window says why
// from then on. UI thread only.
void give_up_clicking(std::u16string_view why);

// For a way that waited for the desktop: the window no longer says it waits.
// UI thread only.
void show_clicks_allowed();

// XTest on an X display. Returns nullptr once open, or why it cannot click.
const char* open_x11_mouse();
void click_x11();
