#pragma once

// Clicks through the wlroots virtual pointer of a Wayland compositor (sway,
// Hyprland, labwc, river, Wayfire).

enum class wlr_mouse_outcome { opened, not_offered, no_wayland_compositor };
wlr_mouse_outcome open_wlr_mouse();
void click_wlr();
