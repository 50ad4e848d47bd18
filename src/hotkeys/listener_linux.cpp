// Chooses, once at start-up, how this session's F5 and F9 are heard, and is
// the one place that falls back when the desktop does not bind them. Start
// reading at start_listener.

#include "listener_linux.h"
#include "listener.h"
#include "listener_portal.h"
#include "listener_x11.h"

#include "engine/notice_line.h"
#include "engine/session_linux.h"
#include "engine/texts.h"

namespace {

// The ways F5 and F9 reach the program, in the order they are tried: the
// desktop's shortcuts portal, where the desktop sees every key and binds
// them itself (KDE Plasma, GNOME 48 and later); XInput 2's raw events on
// X11, which in a Wayland session cover XWayland's own windows. Never both:
// a press heard twice could, late, undo the key pressed after it. A third
// way needs no listener: where the desktop offers no shortcuts portal (sway,
// labwc, GNOME before 48), the user binds F5 and F9 in the desktop's own
// settings to the program's actions, which reach it through the desktop's
// door on the session bus (window/single_instance_qt.cpp).
using way_to_hear_keys = way_outcome (*)(const desktop_session&);
constexpr way_to_hear_keys ways_to_hear_keys[] = {open_portal_listener, start_x11_listener};

bool through_portal = false;

void on_portal_news(portal_listener_news news)
{
    switch (news) {
    case portal_listener_news::bound:
        break;
    case portal_listener_news::unbound:
        // Cancelled, or nothing bound: the program runs as where the
        // desktop offers no shortcuts.
        start_x11_listener(probe_session());
        break;
    case portal_listener_news::ended:
        // The desktop's keys are gone; where XWayland runs, its programs'
        // keys are heard from now on, as where nothing was bound.
        tell_about_keys(keys_gone_notice);
        start_x11_listener(probe_session());
        break;
    }
}

} // namespace

void start_listener()
{
    // Where no way opens, there are no hot keys; the buttons and the
    // desktop's door still work.
    for (way_to_hear_keys open : ways_to_hear_keys) {
        way_outcome opened = open(probe_session());
        if (!opened.notice.empty())
            tell_about_keys(opened.notice);
        if (opened.state == way_state::opened) {
            through_portal = open == open_portal_listener;
            return;
        }
    }
}

void ask_desktop_for_keys(const std::string& parent_window)
{
    if (through_portal)
        start_portal_listener(parent_window, on_portal_news);
}
