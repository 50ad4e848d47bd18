// Clicks through the desktop's emulated-input server with libei, as a
// sender: the server offers a seat, the program binds the seat's pointer
// and buttons, and the server adds a device with them, which the program
// may emulate on while the server has it resumed.

#include "ei_mouse.h"

#include <libei.h>
#include <linux/input-event-codes.h>

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace {

ei* server = nullptr;
// The device that clicks, while the server has it resumed and the program
// emulates on it; nullptr while it is paused or gone.
ei_device* clicking_device = nullptr;
std::uint32_t emulation_sequence = 0;
bool let_go = false;

// The program logs nothing; libei would write its own complaints to stderr.
void drop_log_message(ei*, ei_log_priority, const char*, ei_log_context*) {}

void stop_using_device()
{
    if (!clicking_device)
        return;
    ei_device_unref(clicking_device);
    clicking_device = nullptr;
}

void on_event(ei_event* event)
{
    ei_device* device = ei_event_get_device(event);
    switch (ei_event_get_type(event)) {
    case EI_EVENT_SEAT_ADDED:
        ei_seat_bind_capabilities(ei_event_get_seat(event), EI_DEVICE_CAP_POINTER, EI_DEVICE_CAP_BUTTON,
                                  nullptr);
        break;
    case EI_EVENT_DEVICE_RESUMED:
        if (!clicking_device && ei_device_has_capability(device, EI_DEVICE_CAP_BUTTON)) {
            clicking_device = ei_device_ref(device);
            ei_device_start_emulating(clicking_device, ++emulation_sequence);
        }
        break;
    case EI_EVENT_DEVICE_PAUSED:
    case EI_EVENT_DEVICE_REMOVED:
        if (device == clicking_device)
            stop_using_device();
        break;
    case EI_EVENT_DISCONNECT:
        stop_using_device();
        let_go = true;
        break;
    default:
        break;
    }
}

// Leaves nothing of an earlier connection, or of one that failed: the
// device, and the context with its socket, so that the server sees the
// program go.
void let_go_of_server()
{
    stop_using_device();
    if (server)
        server = ei_unref(server);
    let_go = false;
}

void read_events()
{
    ei_dispatch(server);
    while (ei_event* event = ei_get_event(server)) {
        on_event(event);
        ei_event_unref(event);
    }
}

bool has_news(int timeout_ms)
{
    pollfd readable{ei_get_fd(server), POLLIN, 0};
    int ready;
    do
        ready = poll(&readable, 1, timeout_ms);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

} // namespace

bool can_click_through_ei()
{
    return true;
}

bool open_ei_mouse(int socket, std::chrono::milliseconds time_limit)
{
    let_go_of_server();
    server = ei_new_sender(nullptr);
    if (!server) {
        close(socket);
        return false;
    }
    ei_log_set_handler(server, drop_log_message);
    ei_configure_name(server, PENDRAVEX_DISPLAY_NAME);
    if (ei_setup_backend_fd(server, socket) != 0) {
        let_go_of_server();
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + time_limit;
    while (!clicking_device && !let_go) {
        // Rounded up: poll() would otherwise give up a fraction of a
        // millisecond before the limit.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !has_news(static_cast<int>(left.count())))
            break;
        read_events();
    }
    if (clicking_device)
        return true;
    let_go_of_server();
    return false;
}

int ei_mouse_socket()
{
    return ei_get_fd(server);
}

bool read_ei_mouse()
{
    read_events();
    return !let_go;
}

void click_ei()
{
    if (!clicking_device)
        return;
    ei_device_button_button(clicking_device, BTN_LEFT, true);
    ei_device_frame(clicking_device, ei_now(server));
    ei_device_button_button(clicking_device, BTN_LEFT, false);
    ei_device_frame(clicking_device, ei_now(server));
}
