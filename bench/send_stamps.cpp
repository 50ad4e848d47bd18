// Preloaded into a sender under test (Pendravex, xdotool) by the benchmark
// only: stamps every left-button press at the moment the sender hands it to
// Xlib, on the monotonic clock, into the shared memory whose file descriptor
// PENDRAVEX_BENCH_STAMPS_FD names. The press is then passed on unchanged.

#include "send_stamps.h"

#include <X11/extensions/XTest.h>

#include <dlfcn.h>

namespace {

using fake_button_fn = int (*)(Display*, unsigned int, Bool, unsigned long);

} // namespace

extern "C" int XTestFakeButtonEvent(Display* display, unsigned int button, Bool is_press, unsigned long delay)
{
    static auto real = reinterpret_cast<fake_button_fn>(dlsym(RTLD_NEXT, "XTestFakeButtonEvent"));
    if (is_press && button == 1)
        stamp_press();
    return real(display, button, is_press, delay);
}
