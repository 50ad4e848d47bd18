#pragma once

// Clicks through the wlroots virtual pointer of a Wayland compositor (sway,
// Hyprland, labwc, river, Wayfire).

#include "engine/session_linux.h"

way_outcome open_wlr_mouse(const desktop_session& session);
void click_wlr();
