#include "precise_wait.h"
#include "wait.h"

#include <sys/prctl.h>

#include <cerrno>
#include <ctime>

namespace {

void sleep_with_timer(steady_time deadline)
{
    // steady_clock is CLOCK_MONOTONIC here; an absolute deadline keeps the
    // sleep from drifting when a signal interrupts it.
    auto since_epoch = deadline.time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    timespec due{};
    due.tv_sec = static_cast<time_t>(seconds.count());
    due.tv_nsec = static_cast<long>(std::chrono::nanoseconds(since_epoch - seconds).count());
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
    }
}

} // namespace

std::chrono::steady_clock::time_point read_clock()
{
    return std::chrono::steady_clock::now();
}

void prepare_precise_waits()
{
    // Linux lets a sleeping thread wake up to 50 us late by default so that
    // wake-ups can be merged; ask for 1 ns instead. Failing leaves the default.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

void end_precise_waits()
{
    // The timer slack belongs to the thread, which is ending.
}

void wait_until(std::chrono::steady_clock::time_point deadline)
{
    static constexpr wait_clock clock{sleep_with_timer, read_clock};
    wait_precisely_until(deadline, clock);
}
