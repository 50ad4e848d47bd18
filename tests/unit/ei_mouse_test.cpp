// The libei clicks against an emulated-input server of the test's own,
// made with libeis as the compositors make theirs: on the other end of the
// socket the mouse is given, on a thread of its own, offering what each
// case needs and writing down what reaches it.

#include "mouse/ei_mouse.h"

#include <libeis.h>
#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// What the server's seat gives a program that binds its pointer and buttons.
enum class offer { pointer_with_buttons, pointer_without_buttons, no_device };

class TestServer {
  public:
    explicit TestServer(offer offered) : offered(offered)
    {
        context = eis_new(nullptr);
        eis_setup_backend_fd(context);
        program_socket = eis_backend_fd_add_client(context);
        thread = std::thread([this] { serve(); });
    }

    ~TestServer()
    {
        do_on_server([this] { running = false; });
        thread.join();
        if (device)
            eis_device_unref(device);
        if (seat)
            eis_seat_unref(seat);
        if (client)
            eis_client_unref(client);
        eis_unref(context);
        close(wake);
    }

    int socket() const
    {
        return program_socket;
    }

    // What the server has received, in order: "start" (emulating),
    // "stop", "press" and "release" of the left button, "frame", "gone"
    // (the program let go).
    std::vector<std::string> received()
    {
        std::lock_guard lock(mutex);
        return events;
    }

    bool comes_to_receive(std::size_t count)
    {
        for (auto until = std::chrono::steady_clock::now() + 5s; received().size() < count;) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    // As the compositor would: take the device away, or offer a new one
    // with buttons, or end the program's connection. Runs on the server's
    // thread, and returns once it has run: libeis sends each message on its
    // own, so that the program, reading meanwhile, could take in a device
    // half removed or half described.
    void remove_device()
    {
        do_on_server([this] {
            eis_device_remove(device);
            device = eis_device_unref(device);
        });
    }
    void add_device()
    {
        do_on_server([this] { offer_device(offer::pointer_with_buttons); });
    }
    void let_go_of_program()
    {
        do_on_server([this] { eis_client_disconnect(client); });
    }

  private:
    void do_on_server(std::function<void()> action)
    {
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        {
            std::lock_guard lock(mutex);
            actions.push_back([action = std::move(action), done] {
                action();
                done->set_value();
            });
        }
        std::uint64_t one = 1;
        ASSERT_EQ(write(wake, &one, sizeof one), static_cast<ssize_t>(sizeof one));
        finished.wait();
    }

    void serve()
    {
        while (running) {
            pollfd readable[] = {{eis_get_fd(context), POLLIN, 0}, {wake, POLLIN, 0}};
            poll(readable, 2, -1);
            if (readable[1].revents) {
                std::uint64_t count = 0;
                (void)!read(wake, &count, sizeof count);
                std::vector<std::function<void()>> due;
                {
                    std::lock_guard lock(mutex);
                    due.swap(actions);
                }
                for (auto& action : due)
                    action();
            }
            eis_dispatch(context);
            while (eis_event* event = eis_get_event(context)) {
                on_event(event);
                eis_event_unref(event);
            }
        }
    }

    void note(const char* what)
    {
        std::lock_guard lock(mutex);
        events.emplace_back(what);
    }

    void offer_device(offer offered)
    {
        device = eis_seat_new_device(seat);
        eis_device_configure_name(device, "test pointer");
        eis_device_configure_capability(device, EIS_DEVICE_CAP_POINTER);
        if (offered == offer::pointer_with_buttons)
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
            break;
        case EIS_EVENT_SEAT_BIND:
            if (!device && offered != offer::no_device)
                offer_device(offered);
            break;
        case EIS_EVENT_DEVICE_START_EMULATING:
            note("start");
            break;
        case EIS_EVENT_DEVICE_STOP_EMULATING:
            note("stop");
            break;
        case EIS_EVENT_BUTTON_BUTTON:
            if (eis_event_button_get_button(event) == BTN_LEFT)
                note(eis_event_button_get_is_press(event) ? "press" : "release");
            else
                note("another button");
            break;
        case EIS_EVENT_FRAME:
            note("frame");
            break;
        case EIS_EVENT_CLIENT_DISCONNECT:
            note("gone");
            break;
        default:
            break;
        }
    }

    offer offered;
    eis* context = nullptr;
    int program_socket = -1;
    int wake = eventfd(0, EFD_CLOEXEC);
    bool running = true; // the server's thread's alone
    eis_client* client = nullptr;
    eis_seat* seat = nullptr;
    eis_device* device = nullptr;
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<std::function<void()>> actions;
    std::thread thread;
};

// Reads what the server sends, as the portal's watching thread does once
// the socket is readable: whether the server's letting go is read within 5 s.
bool reads_the_end()
{
    for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
        pollfd readable{ei_mouse_socket(), POLLIN, 0};
        if (poll(&readable, 1, 50) > 0 && !read_ei_mouse())
            return true;
    }
    return false;
}

// Reads what the server sends until the server has seen the program begin
// emulating as many times as given, which takes the device's description,
// the program's answer and the server's reading of it.
bool reads_until_emulating(TestServer& server, std::size_t starts)
{
    auto started = [&] {
        auto events = server.received();
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), "start")) >= starts;
    };
    for (auto until = std::chrono::steady_clock::now() + 5s; !started();) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        pollfd readable{ei_mouse_socket(), POLLIN, 0};
        if (poll(&readable, 1, 50) > 0 && !read_ei_mouse())
            return false;
    }
    return true;
}

const std::vector<std::string> one_click{"press", "frame", "release", "frame"};

TEST(EiMouse, ClicksArriveAsPressAndReleaseEachInAFrameOnceEmulationHasBegun)
{
    TestServer server(offer::pointer_with_buttons);
    ASSERT_TRUE(open_ei_mouse(server.socket(), 5s));
    click_ei();
    click_ei();
    std::vector<std::string> expected{"start"};
    for (int click = 0; click < 2; ++click)
        expected.insert(expected.end(), one_click.begin(), one_click.end());
    ASSERT_TRUE(server.comes_to_receive(expected.size()));
    EXPECT_EQ(server.received(), expected);
}

// A server that never offers a device with buttons: the mouse gives up at
// the limit and closes the socket, so that the server sees the program go.
TEST(EiMouse, NoDeviceWithButtonsWithinTheLimitFailsAndLetsGoOfTheServer)
{
    for (offer offered : {offer::no_device, offer::pointer_without_buttons}) {
        SCOPED_TRACE(offered == offer::no_device ? "no device" : "a pointer without buttons");
        TestServer server(offered);
        auto asked = std::chrono::steady_clock::now();
        EXPECT_FALSE(open_ei_mouse(server.socket(), 300ms));
        EXPECT_GE(std::chrono::steady_clock::now() - asked, 300ms) << "gave up before the limit";
        ASSERT_TRUE(server.comes_to_receive(1)) << "the socket was left open";
        EXPECT_EQ(server.received(), std::vector<std::string>{"gone"});
    }
}

TEST(EiMouse, TheServerLettingGoIsReadAsTheEnd)
{
    TestServer server(offer::pointer_with_buttons);
    ASSERT_TRUE(open_ei_mouse(server.socket(), 5s));
    server.let_go_of_program();
    EXPECT_TRUE(reads_the_end());
}

// Once the server takes the device away, clicks are dropped, not queued;
// once it offers another with buttons, emulation begins on that one and
// clicks go out again.
TEST(EiMouse, ClicksGoOnlyToADeviceTheServerOffers)
{
    TestServer server(offer::pointer_with_buttons);
    ASSERT_TRUE(open_ei_mouse(server.socket(), 5s));
    ASSERT_TRUE(server.comes_to_receive(1)); // "start"
    server.remove_device();
    pollfd readable{ei_mouse_socket(), POLLIN, 0};
    ASSERT_GT(poll(&readable, 1, 5000), 0) << "the removal did not arrive";
    ASSERT_TRUE(read_ei_mouse());
    click_ei();

    server.add_device();
    ASSERT_TRUE(reads_until_emulating(server, 2)) << "emulation on the new device did not begin";
    click_ei();
    std::vector<std::string> expected{"start", "start"};
    expected.insert(expected.end(), one_click.begin(), one_click.end());
    ASSERT_TRUE(server.comes_to_receive(expected.size()));
    EXPECT_EQ(server.received(), expected);
}

} // namespace
