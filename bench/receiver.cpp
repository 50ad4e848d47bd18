// The receiver: a window of its own on top, under the pointer, read by a
// thread of its own so that arrivals are stamped at once.

#include "receiver.h"

#include <X11/Xlib.h>

#include <poll.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using std::chrono::steady_clock;

namespace {

// Guards both vectors below. They grow together under one lock, so the same index means the same
// click in each.
std::mutex clicks_mutex;
std::vector<long long> click_us;
std::vector<unsigned long> click_server_ms; // the X server's stamp: when it took the click in
std::atomic<bool> receiving{true};

void receive_clicks(Display* display, Window window)
{
    while (receiving.load()) {
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        // The 100 ms limit lets the loop notice that receiving has been turned off even when no
        // event comes.
        poll(&fd, 1, 100);
        // Taken before Xlib reads anything, so that handling events does not delay it; clicks
        // drained in the same pass share this stamp.
        long long stamp = now_us();
        // Drains everything, since events already in Xlib's queue would not wake the next poll.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ButtonPress && event.xbutton.window == window &&
                event.xbutton.button == Button1) {
                std::lock_guard lock(clicks_mutex);
                click_us.push_back(stamp);
                click_server_ms.push_back(event.xbutton.time);
            }
        }
    }
}

} // namespace

long long now_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(steady_clock::now().time_since_epoch())
        .count();
}

Window open_receiver()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench: no display\n");
        std::exit(1);
    }
    int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 500, 100, 600, 600, 0,
                                        BlackPixel(display, screen), WhitePixel(display, screen));
    XSelectInput(display, window, ButtonPressMask);
    XStoreName(display, window, "bench receiver");
    XMapRaised(display, window);
    // Waits until the server has handled the requests above, so the window exists and is mapped
    // before the caller gets it. From here on only the receiving thread uses this display
    // connection.
    XSync(display, False);
    std::thread(receive_clicks, display, window).detach();
    return window;
}

void stop_receiving()
{
    // Only asks: the thread is detached, and when idle it may take up to 100 ms to see the flag.
    receiving.store(false);
}

std::size_t clicks_so_far()
{
    std::lock_guard lock(clicks_mutex);
    return click_us.size();
}

std::vector<long long> clicks_since(std::size_t first)
{
    std::lock_guard lock(clicks_mutex);
    // Copied under the lock, as the thread may be appending. first must not exceed the count; an
    // earlier clicks_so_far always satisfies this, because the vectors never shrink.
    return {click_us.begin() + static_cast<long>(first), click_us.end()};
}

std::vector<unsigned long> server_stamps_since(std::size_t first)
{
    std::lock_guard lock(clicks_mutex);
    return {click_server_ms.begin() + static_cast<long>(first), click_server_ms.end()};
}
