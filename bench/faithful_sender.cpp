// The desktop benchmark's faithful sender, on the way of clicking that
// Pendravex takes on the desktop under measure: the remote-desktop portal's
// D-Bus calls, the compositor's emulated-input socket (libei) that the
// portal hands out, the wlroots virtual pointer, or KWin's fake input. Set-up is not measured;
// then, for each line "run WAIT_MS DURATION_MS" on standard input, it clicks
// for that long and answers "sent N" and the N press stamps (monotonic
// nanoseconds), one per line. After each click it waits exactly the set
// wait from the moment the click was handed over, by a sleep that ends
// 0.3 ms early and a spin on the clock.
//   faithful_sender --portal | --ei | --wlr | --kwin

#include "faithful_sender.h"
#include "send_stamps.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

void wait_until(std::chrono::steady_clock::time_point deadline)
{
    std::this_thread::sleep_until(deadline - std::chrono::microseconds(300));
    while (std::chrono::steady_clock::now() < deadline) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    const char* way = argc > 1 ? argv[1] : "";
    void (*click)() = nullptr;
    if (std::strcmp(way, "--wlr") == 0 && open_virtual_pointer())
        click = click_through_virtual_pointer;
    else if (std::strcmp(way, "--kwin") == 0 && open_fake_input())
        click = click_through_fake_input;
    else if (std::strcmp(way, "--ei") == 0 && open_portal_session(true))
        click = click_through_input_server;
    else if (std::strcmp(way, "--portal") == 0 && open_portal_session(false))
        click = click_through_portal;
    if (!click)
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
            click();
            wait_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms));
        }
        std::printf("sent %zu\n", sent.size());
        for (std::int64_t stamp : sent)
            std::printf("%lld\n", static_cast<long long>(stamp));
        std::fflush(stdout);
    }
    return 0;
}
