#include "precise_wait.h"

#include <algorithm>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// A woken thread rarely gets the processor back at once: a few tens of
// microseconds on a busy desktop, milliseconds on a virtual machine whose
// processor was idle. Each worker learns its own.
thread_local nanoseconds lateness_estimate = 100us;

constexpr nanoseconds margin_floor = 50us;
constexpr nanoseconds short_wait_margin_cap = 200us; // a fifth of a 1 ms wait
constexpr nanoseconds margin_cap = 2ms;
constexpr int margin_share_per_cent = 3; // of longer waits

#if defined(__x86_64__) || defined(__i386__)
void relax_cpu()
{
    __builtin_ia32_pause(); // lets the other hyper-thread run meanwhile
}
#else
void relax_cpu() {}
#endif

void spin_until(steady_time deadline)
{
    while (steady_clock::now() < deadline)
        relax_cpu();
}

} // namespace

nanoseconds spin_margin(nanoseconds lateness, nanoseconds wait)
{
    nanoseconds cap = std::clamp(wait / 100 * margin_share_per_cent, short_wait_margin_cap, margin_cap);
    return std::clamp(lateness + margin_floor, margin_floor, cap);
}

nanoseconds estimate_lateness(nanoseconds estimate, nanoseconds observed)
{
    // A stall (a stopped or swapped-out process) is no sign of how late the
    // next sleep will wake; beyond the largest margin it teaches nothing.
    observed = std::clamp(observed, 0ns, margin_cap);
    if (observed >= estimate)
        return observed;
    return estimate - (estimate - observed) / 16;
}

void wait_precisely_until(steady_time deadline, void (*sleep_roughly_until)(steady_time))
{
    auto now = steady_clock::now();
    if (now >= deadline)
        return;
    // Far-off deadlines: subtracting from them cannot overflow, since now
    // lies between the clock's epoch and the deadline.
    auto margin = spin_margin(lateness_estimate, duration_cast<nanoseconds>(deadline - now));
    auto wake_at = deadline - margin;
    if (wake_at > now) {
        sleep_roughly_until(wake_at);
        auto woke = steady_clock::now();
        lateness_estimate = estimate_lateness(lateness_estimate, duration_cast<nanoseconds>(woke - wake_at));
    }
    spin_until(deadline);
}
