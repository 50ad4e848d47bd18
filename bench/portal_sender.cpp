// The desktop benchmark's faithful sender on the remote-desktop portal: a
// session of its own (the desktop asks, as for any program), set up with
// the program's portal helpers, since set-up is not measured; then, for each line "run WAIT_MS DURATION_MS"
// on standard input, it clicks for that long and answers "sent N" and the N press stamps (monotonic
// nanoseconds), one per line. A click is a press and a release; then the sender waits exactly the set wait
// from the moment the click was handed over, by a sleep that ends 0.3 ms early and a spin on the clock. Over
// D-Bus each call's reply is awaited, the press's before the release is sent; with --ei the clicks go down
// the compositor's emulated-input socket (libei).
//   portal_sender [--ei]

#include "portal_sender.h"
#include "engine/portal_request.h"
#include "send_stamps.h"

#include <linux/input-event-codes.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const remote_desktop = "org.freedesktop.portal.RemoteDesktop";
constexpr std::uint32_t pointer_device = 2;

DBusConnection* bus = nullptr;
std::string session;

void notify_left_button(dbus_uint32_t state)
{
    message_ptr notify = make_session_call(remote_desktop, "NotifyPointerButton", session);
    dbus_int32_t button = BTN_LEFT;
    DBusMessageIter arguments;
    dbus_message_iter_init_append(notify.get(), &arguments);
    append_no_options(arguments);
    dbus_message_iter_append_basic(&arguments, DBUS_TYPE_INT32, &button);
    dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UINT32, &state);
    if (DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, notify.get(), 2000, nullptr))
        dbus_message_unref(reply);
}

// A call on the session that answers through a Request.
bool ask(const char* method, const option_writer& options, const char* parent = nullptr)
{
    message_ptr call = make_session_call(remote_desktop, method, session);
    if (parent)
        dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &parent, DBUS_TYPE_INVALID);
    return ask_portal(bus, call.get(), options, std::nullopt).outcome == portal_outcome::granted;
}

void wait_until(std::chrono::steady_clock::time_point deadline)
{
    std::this_thread::sleep_until(deadline - std::chrono::microseconds(300));
    while (std::chrono::steady_clock::now() < deadline) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    bool through_ei = argc > 1 && std::strcmp(argv[1], "--ei") == 0;
    bus = open_session_connection(false);
    if (!bus || (session = create_portal_session(bus, remote_desktop, nullptr)).empty())
        return 1;
    if (!ask("SelectDevices",
             [](DBusMessageIter& options) { write_option(options, "types", pointer_device); }) ||
        !ask("Start", {}, ""))
        return 1;
    if (through_ei && !open_input_server(connect_to_input_server(bus, session)))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);

    std::string command;
    int wait_ms = 0;
    int duration_ms = 0;
    while (std::cin >> command >> wait_ms >> duration_ms && command == "run") {
        std::vector<std::int64_t> sent;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(duration_ms);
        while (std::chrono::steady_clock::now() < end) {
            sent.push_back(monotonic_ns());
            if (through_ei) {
                click_through_input_server();
            } else {
                notify_left_button(1);
                notify_left_button(0);
            }
            wait_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms));
        }
        std::printf("sent %zu\n", sent.size());
        for (std::int64_t stamp : sent)
            std::printf("%lld\n", static_cast<long long>(stamp));
        std::fflush(stdout);
    }
    return 0;
}
