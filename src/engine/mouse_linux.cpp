// Chooses, once at start-up, how this session's clicks are sent.

#include "mouse.h"
#include "mouse_paths.h"

#include "window/texts.h"

#include <cstdio>
#include <cstdlib>

namespace {

void click_nowhere() {}

void (*send_click)() = click_nowhere;
std::u16string_view reason = {};

} // namespace

void create_mouse()
{
    // A Wayland compositor's own virtual pointer reaches every window; XTest
    // reaches X11 windows only (in a Wayland session just those that run
    // through XWayland), so it comes second.
    wlr_mouse_outcome wayland = open_wlr_mouse();
    if (wayland == wlr_mouse_opened) {
        send_click = click_wlr;
        return;
    }
    const char* why = open_x11_mouse();
    if (!why) {
        send_click = click_x11;
        return;
    }
    if (wayland == no_wayland_compositor) {
        std::fprintf(
            stderr, "pendravex: %s, and no Wayland compositor answers (is DISPLAY or WAYLAND_DISPLAY set?)\n",
            why);
        std::exit(1);
    }
    // A Wayland session that offers no way in: the window opens and says so.
    reason = no_way_to_click_notice;
}

std::u16string_view reason_clicks_cannot_be_sent()
{
    return reason;
}

void click_left_button()
{
    send_click();
}
