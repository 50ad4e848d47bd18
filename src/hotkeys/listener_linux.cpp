// Chooses, once at start-up, how this session's F5 and F9 are heard.

#include "listener_linux.h"
#include "hotkeys.h"
#include "listener_paths.h"

#include "engine/session_linux.h"

namespace {

bool through_portal = false;

} // namespace

void start_listener()
{
    // In a Wayland session only the desktop sees every key press, and it
    // tells its portal's clients about their shortcuts. Where it offers none,
    // XWayland's raw events still cover its own windows. Never both: a press
    // heard twice could, late, undo the key pressed after it.
    through_portal = is_wayland_session() && open_portal_listener();
    if (!through_portal)
        start_x11_listener();
}

void ask_desktop_for_keys(const std::string& parent_window)
{
    if (through_portal)
        start_portal_listener(parent_window);
}
