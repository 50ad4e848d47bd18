// Chooses, once at start-up, how this session's clicks are sent.

#include "mouse.h"
#include "mouse_paths.h"

#include <cstdio>
#include <cstdlib>

namespace {

void (*send_click)() = nullptr;

} // namespace

void create_mouse()
{
    // A Wayland compositor's own virtual pointer reaches every window; XTest
    // reaches X11 windows only (in a Wayland session just those that run
    // through XWayland), so it comes second.
    if (open_wlr_mouse()) {
        send_click = click_wlr;
        return;
    }
    if (const char* why = open_x11_mouse()) {
        std::fprintf(stderr, "pendravex: %s\n", why);
        std::exit(1);
    }
    send_click = click_x11;
}

void click_left_button()
{
    send_click();
}
