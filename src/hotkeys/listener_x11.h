#pragma once

// F5 and F9 on an X display: XInput 2 raw key events (in a Wayland session,
// those that reach XWayland windows).

#include "engine/session_linux.h"

// Starts listening on a thread of its own. Without a display or the
// extension, it fails and hears nothing.
way_outcome start_x11_listener(const desktop_session& session);
