// Chooses, once at start-up, how this session's clicks are sent, and is the
// one place that falls back or gives up when a way to click fails later.
// Start reading at create_mouse.

#include "mouse_linux.h"
#include "mouse_kwin.h"
#include "mouse_portal.h"
#include "mouse_wlr.h"
#include "mouse_x11.h"
#include "portal_news.h"

#include "engine/engine.h"
#include "engine/mouse.h"
#include "engine/notice_line.h"
#include "engine/session_linux.h"
#include "engine/texts.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

void click_nowhere() {}

struct way_to_click {
    way_outcome (*open)(const desktop_session&);
    void (*click)();
};

// In the order they are tried. A Wayland compositor's own virtual pointer
// (wlroots', or KWin's fake input for a program it knows) reaches every
// window, and so does the desktop's portal (which asks the user first, once
// the window is up); XTest reaches X11 windows only (in a Wayland session
// just those that run through XWayland), so it comes last.
constexpr way_to_click ways_to_click[] = {
    {open_wlr_mouse, click_wlr},
    {open_kwin_mouse, click_kwin},
    {open_portal_mouse, click_portal},
    {open_x11_mouse, click_x11},
};

// Read by the clicking thread; changed on the UI thread only where the
// desktop's answer sends the clicks another way.
std::atomic<void (*)()> send_click{click_nowhere};
// Set while the desktop has yet to answer whether clicks may be sent.
std::atomic<bool> awaiting_desktop{false};
// What runs once the desktop has answered, on the UI thread.
std::function<void()> after_answer;
// Set where XTest clicks in a Wayland session, where it reaches XWayland's
// programs alone: what the window says then, with why where a way before it
// failed.
bool xwayland_only = false;
std::u16string xwayland_only_note{xwayland_only_notice};

// For a way that stops working for good after start-up: clicking stops,
// and the window says why from then on.
void give_up_clicking(std::u16string_view why)
{
    stop_clicking();
    tell_about_clicks(why, notice_kind::warning);
}

void on_portal_news(portal_mouse_news news)
{
    answer_to_news answer = answer_to(news);
    if (answer.falls_back_to_x11 && open_x11_mouse(probe_session()).state != way_state::opened)
        answer = {true, false, no_way_to_click_notice, notice_kind::warning};
    else if (answer.falls_back_to_x11)
        send_click = click_x11;
    if (answer.gives_up)
        give_up_clicking(answer.notice);
    else
        tell_about_clicks(answer.notice, answer.kind);
    awaiting_desktop = false;
    if (after_answer)
        std::exchange(after_answer, nullptr)();
}

} // namespace

void create_mouse()
{
    const desktop_session& session = probe_session();
    const char* why = "";
    for (const way_to_click& way : ways_to_click) {
        way_outcome opened = way.open(session);
        if (opened.state == way_state::opened) {
            send_click = way.click;
            awaiting_desktop = way.click == click_portal;
            xwayland_only = way.click == click_x11 && session.wayland;
            if (xwayland_only && *why)
                xwayland_only_note += u": " + std::u16string(why, why + std::char_traits<char>::length(why));
            return;
        }
        if (opened.state == way_state::failed)
            why = opened.why;
    }
    if (!session.wayland) {
        std::fprintf(
            stderr, "pendravex: %s, and no Wayland compositor answers (is DISPLAY or WAYLAND_DISPLAY set?)\n",
            why);
        std::exit(1);
    }
    // A Wayland session that offers no way in: the window opens and says so.
    tell_about_clicks(no_way_to_click_notice, notice_kind::warning);
}

void ask_desktop_for_clicks(const std::string& parent_window, std::function<void()> then)
{
    if (send_click.load() != click_portal) {
        if (xwayland_only)
            tell_about_clicks(xwayland_only_note, notice_kind::note);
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

void click_left_button()
{
    send_click.load()();
}
