// Preloaded into Pendravex by the desktop benchmark only: stamps every
// left-button press at the moment the program hands it on, on each of its
// Wayland ways: a NotifyPointerButton call to the portal that presses, just
// before libdbus sends it; libei's button press; or the button press of the
// wlroots virtual pointer or of KWin's fake input, as libwayland is handed
// it. Each is then passed on unchanged.

#include "send_stamps.h"

#include <dbus/dbus.h>
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <dlfcn.h>

#include <cstdarg>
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

// At most this many arguments per request (libwayland's WL_CLOSURE_MAX_ARGS).
constexpr int max_arguments = 20;

// The arguments of a request, as libwayland reads them from its variadic
// marshalling (wl_argument_from_va_list, not exported): one per type letter
// of the request's signature, skipping the nullable marks and version digits.
void read_arguments(const char* signature, wl_argument* arguments, va_list list)
{
    int count = 0;
    for (const char* letter = signature; *letter && count < max_arguments; ++letter) {
        wl_argument& argument = arguments[count];
        switch (*letter) {
        case 'i':
            argument.i = va_arg(list, std::int32_t);
            break;
        case 'u':
            argument.u = va_arg(list, std::uint32_t);
            break;
        case 'f':
            argument.f = va_arg(list, wl_fixed_t);
            break;
        case 's':
            argument.s = va_arg(list, const char*);
            break;
        case 'o':
        case 'n':
            argument.o = va_arg(list, wl_object*);
            break;
        case 'a':
            argument.a = va_arg(list, wl_array*);
            break;
        case 'h':
            argument.h = va_arg(list, std::int32_t);
            break;
        default:
            continue;
        }
        ++count;
    }
}

// A proxy's interface: a wl_proxy begins with its wl_object, and that with
// the interface, in every libwayland (wl_proxy_get_interface, which says so,
// came only in 1.22; Debian 12 has 1.21).
const wl_interface* interface_of(wl_proxy* proxy)
{
    return *reinterpret_cast<const wl_interface* const*>(proxy);
}

// zwlr_virtual_pointer_v1.button(time, button, state) is request 2, and so
// is org_kde_kwin_fake_input.button(button, state).
constexpr std::uint32_t virtual_pointer_button = 2;
constexpr std::uint32_t fake_input_button = 2;

bool presses_left_button(wl_proxy* proxy, std::uint32_t opcode, const wl_argument* arguments)
{
    const char* interface = wl_proxy_get_class(proxy);
    if (opcode == virtual_pointer_button && std::strcmp(interface, "zwlr_virtual_pointer_v1") == 0)
        return arguments[1].u == BTN_LEFT && arguments[2].u == WL_POINTER_BUTTON_STATE_PRESSED;
    if (opcode == fake_input_button && std::strcmp(interface, "org_kde_kwin_fake_input") == 0)
        return arguments[0].u == BTN_LEFT && arguments[1].u == WL_POINTER_BUTTON_STATE_PRESSED;
    return false;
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

extern "C" wl_proxy* wl_proxy_marshal_flags(wl_proxy* proxy, std::uint32_t opcode,
                                            const wl_interface* interface, std::uint32_t version,
                                            std::uint32_t flags, ...)
{
    wl_argument arguments[max_arguments] = {};
    va_list list;
    va_start(list, flags);
    read_arguments(interface_of(proxy)->methods[opcode].signature, arguments, list);
    va_end(list);
    if (presses_left_button(proxy, opcode, arguments))
        stamp_press();
    return wl_proxy_marshal_array_flags(proxy, opcode, interface, version, flags, arguments);
}
