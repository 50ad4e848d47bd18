// Chooses, once at start-up, how this session's clicks are sent.

#include "mouse.h"
#include "mouse_paths.h"
#include "session_linux.h"

#include "engine.h"

#include "window/texts.h"
#include "window/window_qt.h"

#include <cstdio>
#include <cstdlib>

namespace {

void click_nowhere() {}

void (*send_click)() = click_nowhere;
std::u16string_view reason = {};
bool wayland_session = false;

} // namespace

void create_mouse()
{
    // A Wayland compositor's own virtual pointer reaches every window, and so
    // does the desktop's portal; XTest reaches X11 windows only (in a Wayland
    // session just those that run through XWayland), so it comes last.
    wlr_mouse_outcome wayland = open_wlr_mouse();
    wayland_session = wayland != no_wayland_compositor;
    if (wayland == wlr_mouse_opened) {
        send_click = click_wlr;
        return;
    }
    if (wayland_session && open_portal_mouse() == portal_mouse_opened) {
        send_click = click_portal;
        return;
    }
    const char* why = open_x11_mouse();
    if (!why) {
        send_click = click_x11;
        return;
    }
    if (!wayland_session) {
        std::fprintf(
            stderr, "pendravex: %s, and no Wayland compositor answers (is DISPLAY or WAYLAND_DISPLAY set?)\n",
            why);
        std::exit(1);
    }
    // A Wayland session that offers no way in: the window opens and says so.
    reason = no_way_to_click_notice;
}

void ask_desktop_for_clicks(const std::string& parent_window, std::function<void()> then)
{
    if (send_click != click_portal) {
        then();
        return;
    }
    show_click_notice(waiting_for_desktop_notice, notice_kind::note);
    start_portal_mouse(parent_window, std::move(then));
}

bool awaits_permission_to_click()
{
    return send_click == click_portal && portal_mouse_undecided();
}

void give_up_clicking(std::u16string_view why)
{
    reason = why;
    stop_clicking();
    // Before the window has its rows, show_click_notice does nothing and
    // add_click_notice_row shows the reason.
    show_click_notice(why, notice_kind::warning);
}

void show_clicks_allowed()
{
    show_click_notice({}, notice_kind::note);
}

bool is_wayland_session()
{
    return wayland_session;
}

std::u16string_view reason_clicks_cannot_be_sent()
{
    return reason;
}

void click_left_button()
{
    send_click();
}
