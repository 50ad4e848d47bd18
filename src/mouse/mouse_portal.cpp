// Clicks through the desktop's RemoteDesktop portal (GNOME, KDE Plasma): a
// remote-control session the desktop grants after asking the user, once per
// launch. The session is made at start-up; the desktop asks once the window
// is on screen, so that its dialog can name the window as its parent, and a
// Start pressed meanwhile waits for the answer. The grant is not kept for the
// next launch: that would need a stored token, and the program stores
// nothing.
//
// What becomes of the session is reported to the chooser (mouse_linux.cpp),
// one news at a time; only the chooser falls back or gives up.
//
// The session belongs to the bus connection that made it, so the mouse has
// a connection of its own for it, and each click leaves from the clicking
// thread itself, with no hop through another thread's event loop. The
// desktop's ending of the session comes on that same connection (the portal
// tells the session's owner alone), so the connection is shared by turns:
// whoever reads or writes it holds bus_turn. The clicking thread reads what
// came with its replies after each click; between runs a watching thread
// sleeps in poll() on the connection's socket and reads only what arrives
// there, without blocking inside libdbus, which would hold the connection
// from the clicks.
//
// Where the desktop offers it (portal version 2), the clicks skip D-Bus:
// the portal hands out a socket to the compositor's emulated-input server,
// and libei sends each press and release down it with no reply to wait
// for (ei_mouse.h). That socket is read the same way, by turns.

#include "mouse_portal.h"

#include "ei_mouse.h"

#include "engine/engine.h"
#include "engine/ui.h"
#include "portal/desktop_portal.h"

#include <linux/input-event-codes.h>

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

constexpr std::uint32_t pointer_device = 2; // the portal's device-type bit
// A portal that takes longer than this to take a click is not working.
constexpr std::chrono::milliseconds reply_limit{2000};
// How often the watching thread looks whether a run of clicks has ended.
constexpr std::chrono::milliseconds run_end_check{250};
// How long the bus may take to say why the emulated-input server let go.
constexpr std::chrono::milliseconds explanation_wait{1000};

// Clicks go out only while granted; a session that is over stays over.
enum class permission { undecided, granted, over };
std::atomic<permission> state{permission::undecided};
void (*report_news)(portal_mouse_news) = nullptr;

DBusConnection* click_bus = nullptr;
std::string session;
// The frontend and backend that keep the session, once it is granted.
portal_processes keepers;
std::mutex bus_turn;
// Set before the grant is published, read after it.
bool through_ei = false;

// To the chooser, on the UI thread.
void report(portal_mouse_news news)
{
    post_to_ui([news] { report_news(news); });
}

// The session's end, however it was learnt; said once.
void end_session(portal_mouse_news why = portal_mouse_news::ended)
{
    if (state.exchange(permission::over) == permission::granted)
        report(why);
}

// Handles whatever the connection has queued; only the session's end
// matters. Called with bus_turn held.
void read_queued_messages()
{
    while (DBusMessage* raw = dbus_connection_pop_message(click_bus)) {
        message_ptr message(raw);
        if (is_signal(raw, session_interface, "Closed", session))
            end_session();
        else if (is_end_of_portal_process(raw, keepers))
            end_session(portal_mouse_news::gone);
    }
}

// What the emulated-input server sent; its letting go ends the session as
// far as clicks go. The server says nothing of why: the desktop ending
// remote control says so on the bus (Closed), and a portal process that
// died shows there too, either a moment after the socket closed. The bus
// has that moment to tell; then the processes are asked. Called with
// bus_turn held.
void read_server_messages()
{
    if (read_ei_mouse())
        return;
    int socket = -1;
    dbus_connection_get_unix_fd(click_bus, &socket);
    auto deadline = std::chrono::steady_clock::now() + explanation_wait;
    while (state.load() == permission::granted) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{socket, POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0 ||
            !dbus_connection_read_write(click_bus, 0))
            break;
        read_queued_messages();
    }
    end_session(portal_processes_remain(click_bus, keepers) ? portal_mouse_news::ended
                                                            : portal_mouse_news::gone);
}

// Sleeps until the connection's socket (or the emulated-input server's)
// has something, then reads it in turn with the clicks, until the session
// or the connection ends. While D-Bus clicks go out, the clicking thread
// reads what comes with their replies, and this thread only looks now and
// then whether the run has ended: polling the socket then would wake it at
// every reply. Clicks through the server bring no replies on either
// socket, so then it sleeps in poll() throughout.
void watch_session()
{
    int socket = -1;
    if (!dbus_connection_get_unix_fd(click_bus, &socket))
        return;
    while (state.load() == permission::granted) {
        if (is_clicking() && !through_ei) {
            std::this_thread::sleep_for(run_end_check);
            continue;
        }
        {
            // What the last clicks' reads queued and left.
            std::lock_guard turn(bus_turn);
            read_queued_messages();
        }
        pollfd readable[] = {{socket, POLLIN, 0}, {through_ei ? ei_mouse_socket() : -1, POLLIN, 0}};
        if (poll(readable, 2, -1) < 0 && errno != EINTR)
            return;
        std::lock_guard turn(bus_turn);
        if (readable[1].revents)
            read_server_messages();
        if (!readable[0].revents)
            continue;
        if (!dbus_connection_read_write(click_bus, 0))
            return;
        read_queued_messages();
    }
}

// Once the desktop has allowed clicks: whether the emulated-input server
// is ready to take them, or the portal keeps taking them over D-Bus.
bool open_click_way()
{
    if (!can_click_through_ei() || portal_version(click_bus, remote_desktop_interface) < 2)
        return true;
    int socket = connect_to_input_server(click_bus, session);
    if (socket < 0)
        return true; // a backend without the server: D-Bus it is
    through_ei = open_ei_mouse(socket, portal_setup_limit);
    return through_ei;
}

// What the desktop's answer to Start means for clicks.
portal_mouse_news judge_answer(const portal_answer& started, bool closed_at_once)
{
    bool pointer = result_number(started.response.get(), "devices") & pointer_device;
    if (started.outcome == portal_outcome::granted && pointer) {
        if (closed_at_once)
            return portal_mouse_news::ended;
        return open_click_way() ? portal_mouse_news::granted : portal_mouse_news::unusable;
    }
    return started.outcome == portal_outcome::refused ? portal_mouse_news::refused
                                                      : portal_mouse_news::failed;
}

// What the desktop answered, and from then on what becomes of the session.
void ask_for_clicks(std::string parent_window)
{
    // A desktop that broadcasts the session's end needs a rule to send it
    // here; one that tells the owner alone does not.
    listen_for_signal(click_bus, session_interface, "Closed", session);
    bool closed_at_once = false;
    bool gone = false;
    auto on_other = [&](DBusMessage* message) {
        closed_at_once |= is_signal(message, session_interface, "Closed", session);
        gone |= is_end_of_portal_process(message, keepers);
        return gone; // no answer will come
    };

    message_ptr start = make_session_call(remote_desktop_interface, "Start", session);
    const char* parent = parent_window.c_str();
    dbus_message_append_args(start.get(), DBUS_TYPE_STRING, &parent, DBUS_TYPE_INVALID);
    // For as long as the user takes; no click goes out meanwhile.
    portal_answer started = ask_portal(click_bus, start.get(), {}, std::nullopt, on_other);
    portal_mouse_news news = gone ? portal_mouse_news::gone : judge_answer(started, closed_at_once);
    state = news == portal_mouse_news::granted ? permission::granted : permission::over;
    report(news);
    if (news == portal_mouse_news::granted)
        watch_session();
}

} // namespace

way_outcome open_portal_mouse(const desktop_session& desktop)
{
    // Where X11 alone runs, XTest reaches every window.
    if (!desktop.wayland)
        return {way_state::not_offered};
    click_bus = open_session_connection(true);
    if (!click_bus || portal_version(click_bus, remote_desktop_interface) == 0)
        return {way_state::not_offered};
    session = create_portal_session(click_bus, remote_desktop_interface, nullptr);
    if (session.empty())
        return {way_state::failed, "the desktop's portal made no remote-desktop session"};
    // A portal that ends takes its sessions with it, and says nothing.
    keepers = watch_portal_processes(click_bus, session);
    message_ptr select = make_session_call(remote_desktop_interface, "SelectDevices", session);
    portal_answer selected = ask_portal(
        click_bus, select.get(),
        [](DBusMessageIter& options) { write_option(options, "types", pointer_device); }, portal_setup_limit);
    if (selected.outcome != portal_outcome::granted) {
        close_portal_session(click_bus, session);
        return {way_state::failed, "the desktop's portal offered no pointer"};
    }
    return {way_state::opened};
}

void ask_portal_for_clicks(std::string parent_window, void (*report)(portal_mouse_news))
{
    report_news = report;
    try {
        std::thread(ask_for_clicks, std::move(parent_window)).detach();
    } catch (...) {
        state = permission::over;
        report(portal_mouse_news::unusable);
    }
}

void click_portal()
{
    if (state.load() != permission::granted)
        return;
    // The portal may handle one caller's calls on threads of its own, in
    // any order, so the release is sent only once the press has been
    // passed on (its reply); a release overtaking its press would leave
    // the button held. After the release's reply the desktop has the
    // whole click, and the next wait is measured from there, as for the
    // other ways of clicking. A session the desktop ended says so in a
    // signal, read just below or by the watching thread.
    std::lock_guard turn(bus_turn);
    if (through_ei) {
        // One socket to the compositor keeps the press before the
        // release with no reply awaited; what the server says back
        // (its device paused, its end) the watching thread reads.
        click_ei();
        return;
    }
    // A click the portal does not take ends the session: no click could
    // follow it. Where the portal's processes are all still there, the
    // desktop has ended it (its Closed is on the way); else one has gone.
    if (!notify_pointer_button(click_bus, session, BTN_LEFT, true, reply_limit) ||
        !notify_pointer_button(click_bus, session, BTN_LEFT, false, reply_limit))
        end_session(portal_processes_remain(click_bus, keepers) ? portal_mouse_news::ended
                                                                : portal_mouse_news::gone);
    read_queued_messages();
}
