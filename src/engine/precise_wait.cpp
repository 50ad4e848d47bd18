#include "precise_wait.h"

#include <algorithm>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// A woken thread rarely gets the processor back at once: a few tens of
// microseconds on a busy desktop, milliseconds on a virtual machine whose
// processor was idle, and more after a long sleep than after a short one.
// Each worker learns its own, per class of sleep length.
thread_local std::array<lateness_record, sleep_classes> lateness_by_sleep;

// The upper ends of the classes of sleep length but the last.
constexpr std::array<nanoseconds, sleep_classes - 1> sleep_class_ends = {2ms, 20ms, 200ms};

constexpr nanoseconds lateness_before_any_sample = 100us;
constexpr nanoseconds margin_floor = 50us;
constexpr nanoseconds short_wait_margin_cap = 200us; // a fifth of a 1 ms wait
constexpr nanoseconds margin_cap = 2ms;
constexpr int margin_share_per_cent = 3; // of longer waits
constexpr int planned_percentile = 90;

#if defined(__x86_64__) || defined(__i386__)
void relax_cpu()
{
    __builtin_ia32_pause(); // lets the other hyper-thread run meanwhile
}
#else
void relax_cpu() {}
#endif

} // namespace

std::size_t sleep_class(nanoseconds sleep)
{
    return static_cast<std::size_t>(
        std::upper_bound(sleep_class_ends.begin(), sleep_class_ends.end(), sleep) - sleep_class_ends.begin());
}

void record_lateness(lateness_record& record, nanoseconds observed)
{
    record.samples[record.count % lateness_samples] = std::clamp(observed, 0ns, margin_cap);
    ++record.count;
}

nanoseconds expected_lateness(const lateness_record& record)
{
    std::size_t taken = std::min(record.count, lateness_samples);
    if (taken == 0)
        return lateness_before_any_sample;
    std::array<nanoseconds, lateness_samples> sorted = record.samples;
    auto end = sorted.begin() + static_cast<std::ptrdiff_t>(taken);
    auto at = sorted.begin() + static_cast<std::ptrdiff_t>((taken * planned_percentile + 99) / 100 - 1);
    std::nth_element(sorted.begin(), at, end);
    return *at;
}

nanoseconds spin_margin(nanoseconds lateness, nanoseconds wait)
{
    nanoseconds cap = std::clamp(wait / 100 * margin_share_per_cent, short_wait_margin_cap, margin_cap);
    return std::clamp(lateness + margin_floor, margin_floor, cap);
}

void wait_precisely_until(steady_time deadline, const wait_clock& clock)
{
    auto now = clock.now();
    if (now >= deadline)
        return;
    // Far-off deadlines: subtracting from them cannot overflow, since now
    // lies between the clock's epoch and the deadline.
    auto wait = duration_cast<nanoseconds>(deadline - now);
    // The sleep is the wait but for the margin, a small share of it.
    lateness_record& record = lateness_by_sleep[sleep_class(wait)];
    auto margin = spin_margin(expected_lateness(record), wait);
    auto wake_at = deadline - margin;
    if (wake_at > now) {
        clock.sleep_roughly_until(wake_at);
        record_lateness(record, duration_cast<nanoseconds>(clock.now() - wake_at));
    }
    while (clock.now() < deadline)
        relax_cpu();
}
