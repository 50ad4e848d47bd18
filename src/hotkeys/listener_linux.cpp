// Chooses, once at start-up, how this session's F5 and F9 are heard, and is
// the one place that falls back when the desktop does not bind them. Start
// reading at start_listener.

#include "listener_linux.h"
#include "listener.h"
#include "listener_portal.h"
#include "listener_x11.h"

#include "engine/notice_line.h"
#include "engine/texts.h"

#include <wayland-client.h>

#include <cstdarg>

namespace {

bool through_portal = false;

// Whether a Wayland compositor answers, as the mouse finds the session.
bool is_wayland_session()
{
    // libwayland says why it cannot connect on standard error; the program
    // logs nothing, and a session without Wayland is no trouble.
    wl_log_set_handler_client([](const char*, va_list) {});
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return false;
    wl_display_disconnect(display);
    return true;
}

void on_portal_news(portal_listener_news news)
{
    switch (news) {
    case portal_listener_news::bound:
        break;
    case portal_listener_news::unbound:
        // Cancelled, or nothing bound: the program runs as where the
        // desktop offers no shortcuts.
        start_x11_listener();
        break;
    case portal_listener_news::ended:
        // The desktop's keys are gone; where XWayland runs, its programs'
        // keys are heard from now on, as where nothing was bound.
        tell_about_keys(keys_gone_notice);
        start_x11_listener();
        break;
    }
}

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
        start_portal_listener(parent_window, on_portal_news);
}
