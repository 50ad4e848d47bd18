#pragma once

// Clicks through XTest on an X display (in a Wayland session, into the
// programs that run through XWayland).

#include "engine/session_linux.h"

// In a Wayland session it reaches only the programs that run through
// XWayland.
way_outcome open_x11_mouse(const desktop_session& session);
void click_x11();
