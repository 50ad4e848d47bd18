// The faithful sender's clicks down the compositor's emulated-input socket,
// from libei's API: bind the seat's pointer and buttons, start emulating on
// the first device with buttons once it is resumed, then send each press
// and release as a frame, reading nothing back.

#include "faithful_sender.h"

#include <libei.h>
#include <linux/input-event-codes.h>

#include <poll.h>

namespace {

ei* server = nullptr;
ei_device* device = nullptr;

} // namespace

bool open_input_server(int socket)
{
    server = ei_new_sender(nullptr);
    ei_configure_name(server, "faithful sender");
    if (ei_setup_backend_fd(server, socket) != 0)
        return false;
    while (!device) {
        pollfd readable{ei_get_fd(server), POLLIN, 0};
        if (poll(&readable, 1, 10'000) <= 0)
            return false;
        ei_dispatch(server);
        while (ei_event* event = ei_get_event(server)) {
            ei_event_type type = ei_event_get_type(event);
            if (type == EI_EVENT_SEAT_ADDED)
                ei_seat_bind_capabilities(ei_event_get_seat(event), EI_DEVICE_CAP_POINTER,
                                          EI_DEVICE_CAP_BUTTON, nullptr);
            if (type == EI_EVENT_DEVICE_RESUMED && !device &&
                ei_device_has_capability(ei_event_get_device(event), EI_DEVICE_CAP_BUTTON)) {
                device = ei_device_ref(ei_event_get_device(event));
                ei_device_start_emulating(device, 1);
            }
            bool disconnected = type == EI_EVENT_DISCONNECT;
            ei_event_unref(event);
            if (disconnected)
                return false;
        }
    }
    return true;
}

void click_through_input_server()
{
    ei_device_button_button(device, BTN_LEFT, true);
    ei_device_frame(device, ei_now(server));
    ei_device_button_button(device, BTN_LEFT, false);
    ei_device_frame(device, ei_now(server));
}
