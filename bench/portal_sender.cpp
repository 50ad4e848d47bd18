// The faithful sender on the remote-desktop portal: a session of its own,
// set up with the program's portal helpers, since set-up is not measured.
// Over D-Bus each call's reply is awaited, the press's before the release
// is sent; through libei the clicks go down the compositor's socket.

#include "faithful_sender.h"
#include "portal/desktop_portal.h"

#include <linux/input-event-codes.h>

#include <string>

namespace {

constexpr std::uint32_t pointer_device = 2;
constexpr std::chrono::milliseconds reply_limit{2000};

DBusConnection* bus = nullptr;
std::string session;

// A call on the session that answers through a Request.
bool ask(const char* method, const option_writer& options, const char* parent = nullptr)
{
    message_ptr call = make_session_call(remote_desktop_interface, method, session);
    if (parent)
        dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &parent, DBUS_TYPE_INVALID);
    return ask_portal(bus, call.get(), options, std::nullopt).outcome == portal_outcome::granted;
}

} // namespace

bool open_portal_session(bool through_ei)
{
    bus = open_session_connection(false);
    if (!bus || (session = create_portal_session(bus, remote_desktop_interface, nullptr)).empty())
        return false;
    if (!ask("SelectDevices",
             [](DBusMessageIter& options) { write_option(options, "types", pointer_device); }) ||
        !ask("Start", {}, ""))
        return false;
    return !through_ei || open_input_server(connect_to_input_server(bus, session));
}

void click_through_portal()
{
    notify_pointer_button(bus, session, BTN_LEFT, true, reply_limit);
    notify_pointer_button(bus, session, BTN_LEFT, false, reply_limit);
}
