// Chooses, once at start-up, how this session's F5 and F9 are heard.

#include "hotkeys.h"
#include "listener_paths.h"

#include "engine/session_linux.h"
#include "window/qt_application.h"

void start_listener()
{
    // In a Wayland session only the desktop sees every key press, and it
    // tells its portal's clients about their shortcuts. Where it offers none,
    // XWayland's raw events still cover its own windows. Never both: a press
    // heard twice could, late, undo the key pressed after it.
    if (is_wayland_session()) {
        open_qt_application();
        if (start_portal_listener())
            return;
    }
    start_x11_listener();
}
