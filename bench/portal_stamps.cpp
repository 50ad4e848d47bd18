// Preloaded into Pendravex by the desktop benchmark only: stamps every
// left-button press at the moment the program hands it on, on the portal's
// two ways: a NotifyPointerButton call that presses, just before libdbus
// sends it, or libei's button press. Both are then passed on unchanged.

#include "send_stamps.h"

#include <dbus/dbus.h>
#include <linux/input-event-codes.h>

#include <dlfcn.h>

#include <cstring>

namespace {

using send_and_wait_fn = DBusMessage* (*)(DBusConnection*, DBusMessage*, int, DBusError*);
using ei_button_fn = void (*)(struct ei_device*, std::uint32_t, bool);

// NotifyPointerButton(o session, a{sv} options, i button, u state)
bool presses_left_button(DBusMessage* message)
{
    const char* member = dbus_message_get_member(message);
    if (!member || std::strcmp(member, "NotifyPointerButton") != 0)
        return false;
    DBusMessageIter argument;
    if (!dbus_message_iter_init(message, &argument) || !dbus_message_iter_next(&argument) ||
        !dbus_message_iter_next(&argument) || dbus_message_iter_get_arg_type(&argument) != DBUS_TYPE_INT32)
        return false;
    dbus_int32_t button = 0;
    dbus_message_iter_get_basic(&argument, &button);
    dbus_uint32_t state = 0;
    if (!dbus_message_iter_next(&argument) || dbus_message_iter_get_arg_type(&argument) != DBUS_TYPE_UINT32)
        return false;
    dbus_message_iter_get_basic(&argument, &state);
    return button == BTN_LEFT && state == 1;
}

} // namespace

extern "C" DBusMessage* dbus_connection_send_with_reply_and_block(DBusConnection* connection,
                                                                  DBusMessage* message, int timeout_ms,
                                                                  DBusError* error)
{
    static auto real =
        reinterpret_cast<send_and_wait_fn>(dlsym(RTLD_NEXT, "dbus_connection_send_with_reply_and_block"));
    if (presses_left_button(message))
        stamp_press();
    return real(connection, message, timeout_ms, error);
}

extern "C" void ei_device_button_button(struct ei_device* device, std::uint32_t button, bool is_press)
{
    static auto real = reinterpret_cast<ei_button_fn>(dlsym(RTLD_NEXT, "ei_device_button_button"));
    if (is_press && button == BTN_LEFT)
        stamp_press();
    real(device, button, is_press);
}
