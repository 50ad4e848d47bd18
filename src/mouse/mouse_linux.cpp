// Chooses, once at start-up, how this session's clicks are sent, and is the
// one place that falls back or gives up when a way to click fails later.
// Start reading at create_mouse.

#include "mouse_linux.h"
#include "mouse_portal.h"
#include "mouse_wlr.h"
#include "mouse_x11.h"

#include "engine/engine.h"
#include "engine/mouse.h"
#include "engine/notice_line.h"
#include "engine/texts.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

void click_nowhere() {}

// Read by the clicking thread; changed on the UI thread only where the
// desktop's answer sends the clicks another way.
std::atomic<void (*)()> send_click{click_nowhere};
std::u16string_view reason = {};
// Set while the desktop has yet to answer whether clicks may be sent.
std::atomic<bool> awaiting_desktop{false};
// What runs once the desktop has answered, on the UI thread.
std::function<void()> after_answer;
// Set where XTest clicks in a Wayland session, where it reaches XWayland's
// programs alone.
bool xwayland_only = false;

// For a way that stops working for good after start-up: clicking stops,
// and the window says why from then on.
void give_up_clicking(std::u16string_view why)
{
    reason = why;
    stop_clicking();
    // Before the window has its rows, the line shows nothing and
    // add_click_notice_row shows the reason.
    tell_about_clicks(why, notice_kind::warning);
}

void on_portal_news(portal_mouse_news news)
{
    switch (news) {
    case portal_mouse_news::granted:
        tell_about_clicks({}, notice_kind::note);
        break;
    case portal_mouse_news::refused:
        // The user said no: clicking X11 windows behind the user's back
        // would not respect that.
        give_up_clicking(click_permission_refused_notice);
        break;
    case portal_mouse_news::failed:
        // The portal failed without asking: the programs that run through
        // XWayland can still be reached.
        if (open_x11_mouse() == nullptr) {
            send_click = click_x11;
            tell_about_clicks(xwayland_only_notice, notice_kind::note);
        } else {
            give_up_clicking(no_way_to_click_notice);
        }
        break;
    case portal_mouse_news::unusable:
        give_up_clicking(no_way_to_click_notice);
        break;
    case portal_mouse_news::ended:
        give_up_clicking(click_permission_withdrawn_notice);
        break;
    case portal_mouse_news::gone:
        give_up_clicking(portal_gone_notice);
        break;
    }
    awaiting_desktop = false;
    if (after_answer)
        std::exchange(after_answer, nullptr)();
}

} // namespace

void create_mouse()
{
    // A Wayland compositor's own virtual pointer reaches every window, and so
    // does the desktop's portal; XTest reaches X11 windows only (in a Wayland
    // session just those that run through XWayland), so it comes last.
    wlr_mouse_outcome wayland = open_wlr_mouse();
    bool wayland_session = wayland != wlr_mouse_outcome::no_wayland_compositor;
    if (wayland == wlr_mouse_outcome::opened) {
        send_click = click_wlr;
        return;
    }
    if (wayland_session && open_portal_mouse() == portal_mouse_outcome::opened) {
        send_click = click_portal;
        awaiting_desktop = true;
        return;
    }
    const char* why = open_x11_mouse();
    if (!why) {
        send_click = click_x11;
        xwayland_only = wayland_session;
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
    if (send_click.load() != click_portal) {
        if (xwayland_only)
            tell_about_clicks(xwayland_only_notice, notice_kind::note);
        then();
        return;
    }
    tell_about_clicks(waiting_for_desktop_notice, notice_kind::note);
    after_answer = std::move(then);
    ask_portal_for_clicks(parent_window, on_portal_news);
}

bool awaits_permission_to_click()
{
    return awaiting_desktop.load();
}

std::u16string_view reason_clicks_cannot_be_sent()
{
    return reason;
}

void click_left_button()
{
    send_click.load()();
}
