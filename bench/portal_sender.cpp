// The faithful sender on the remote-desktop portal: a session of its own,
// set up with the program's portal helpers, since set-up is not measured.
// Over D-Bus each call's reply is awaited, the press's before the release
// is sent; through libei the clicks go down the compositor's socket.

#include "engine/portal_request.h"
#include "faithful_sender.h"

#include <linux/input-event-codes.h>

#include <string>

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

} // namespace

bool open_portal_session(bool through_ei)
{
    bus = open_session_connection(false);
    if (!bus || (session = create_portal_session(bus, remote_desktop, nullptr)).empty())
        return false;
    if (!ask("SelectDevices",
             [](DBusMessageIter& options) { write_option(options, "types", pointer_device); }) ||
        !ask("Start", {}, ""))
        return false;
    return !through_ei || open_input_server(connect_to_input_server(bus, session));
}

void click_through_portal()
{
    notify_left_button(1);
    notify_left_button(0);
}
