// Preloaded into a sender under test (Pendravex, xdotool) by the benchmark
// only: stamps every left-button press at the moment the sender hands it to
// Xlib, on the monotonic clock, into the shared memory whose file descriptor
// PENDRAVEX_BENCH_STAMPS_FD names. The press is then passed on unchanged.

#include "send_stamps.h"

#include <X11/extensions/XTest.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <time.h>

#include <cstdlib>

namespace {

using fake_button_fn = int (*)(Display*, unsigned int, Bool, unsigned long);

send_stamps* shared_stamps()
{
    static send_stamps* stamps = []() -> send_stamps* {
        const char* fd = std::getenv("PENDRAVEX_BENCH_STAMPS_FD");
        if (!fd)
            return nullptr;
        void* memory =
            mmap(nullptr, sizeof(send_stamps), PROT_READ | PROT_WRITE, MAP_SHARED, std::atoi(fd), 0);
        return memory == MAP_FAILED ? nullptr : static_cast<send_stamps*>(memory);
    }();
    return stamps;
}

} // namespace

extern "C" int XTestFakeButtonEvent(Display* display, unsigned int button, Bool is_press, unsigned long delay)
{
    static auto real = reinterpret_cast<fake_button_fn>(dlsym(RTLD_NEXT, "XTestFakeButtonEvent"));
    if (is_press && button == 1) {
        if (send_stamps* stamps = shared_stamps()) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            record_send_stamp(stamps, std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec);
        }
    }
    return real(display, button, is_press, delay);
}
