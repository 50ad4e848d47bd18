// An emulated-input server of the tests' own, made with libeis as the
// compositors make theirs, for the tests' stand-in portal to hand out
// through ConnectToEIS: it listens on a socket, and to the program that
// connects it offers a seat whose device has buttons, or only a pointer
// without them, as the compositor of the case would.
//
//   ei_test_server SOCKET_PATH buttons|no-buttons
//
// Writes a line on standard output for each thing the program does:
// "connected", "start" (emulating), "stop", "press", "release" (of the left
// button), "gone". Reads commands on standard input, one a line: "replace"
// removes the device and offers a new one, as a compositor does where the
// device's state changed under the program (libeis 1.5 still ignores a
// pause of a device that a client emulates on); "let-go" disconnects the
// program, as a compositor does when the portal's session ends.

#include <libeis.h>
#include <linux/input-event-codes.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool with_buttons = true;
eis_client* client = nullptr;
eis_seat* seat = nullptr;
eis_device* device = nullptr;

void say(const char* what)
{
    std::printf("%s\n", what);
    std::fflush(stdout);
}

void offer_device()
{
    device = eis_seat_new_device(seat);
    eis_device_configure_name(device, "test pointer");
    eis_device_configure_capability(device, EIS_DEVICE_CAP_POINTER);
    if (with_buttons)
        eis_device_configure_capability(device, EIS_DEVICE_CAP_BUTTON);
    eis_device_add(device);
    eis_device_resume(device);
}

void on_event(eis_event* event)
{
    switch (eis_event_get_type(event)) {
    case EIS_EVENT_CLIENT_CONNECT:
        client = eis_client_ref(eis_event_get_client(event));
        eis_client_connect(client);
        seat = eis_client_new_seat(client, "test seat");
        eis_seat_configure_capability(seat, EIS_DEVICE_CAP_POINTER);
        eis_seat_configure_capability(seat, EIS_DEVICE_CAP_BUTTON);
        eis_seat_add(seat);
        say("connected");
        break;
    case EIS_EVENT_SEAT_BIND:
        if (!device)
            offer_device();
        break;
    case EIS_EVENT_DEVICE_START_EMULATING:
        say("start");
        break;
    case EIS_EVENT_DEVICE_STOP_EMULATING:
        say("stop");
        break;
    case EIS_EVENT_BUTTON_BUTTON:
        if (eis_event_button_get_button(event) == BTN_LEFT)
            say(eis_event_button_get_is_press(event) ? "press" : "release");
        break;
    case EIS_EVENT_CLIENT_DISCONNECT:
        say("gone");
        break;
    default:
        break;
    }
}

void on_command(const std::string& command)
{
    if (command == "let-go" && client) {
        eis_client_disconnect(client);
        return;
    }
    if (!device || command != "replace")
        return;
    eis_device_remove(device);
    eis_device_unref(device);
    offer_device();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ei_test_server SOCKET_PATH buttons|no-buttons\n");
        return 2;
    }
    with_buttons = std::strcmp(argv[2], "buttons") == 0;
    eis* context = eis_new(nullptr);
    if (!context || eis_setup_backend_socket(context, argv[1]) != 0) {
        std::fprintf(stderr, "ei_test_server: cannot listen on %s\n", argv[1]);
        return 1;
    }
    say("listening");
    std::string pending;
    for (;;) {
        pollfd readable[] = {{eis_get_fd(context), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(readable, 2, -1) < 0)
            continue;
        if (readable[1].revents) {
            char buffer[256];
            ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0)
                return 0; // the test has gone
            pending.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
                on_command(pending.substr(0, end));
        }
        eis_dispatch(context);
        while (eis_event* event = eis_get_event(context)) {
            on_event(event);
            eis_event_unref(event);
        }
    }
}
