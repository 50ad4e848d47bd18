// Windows' default timer ticks every 15.6 ms, which would make every wait up
// to a tick late. A high-resolution waitable timer (Windows 10 1803 and
// later) wakes within a fraction of a millisecond whatever the system's timer
// period. Where it is missing, the worker raises the timer period to 1 ms for
// as long as it runs, and asks that this hold also while the window is
// minimised or hidden, when Windows would otherwise ignore the request.

#include "precise_wait.h"
#include "system_library_win32.h"
#include "wait.h"

#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif
#ifndef PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION
#define PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION 0x4
#endif

namespace {

thread_local HANDLE timer = nullptr;
thread_local bool raised_timer_period = false;

// Wakes within a fraction of a millisecond of deadline, late or a little
// early (the timer counts in 100 ns units); the portable finish spins the rest.
void sleep_with_timer(steady_time deadline)
{
    using namespace std::chrono;
    for (;;) {
        auto left = deadline - steady_clock::now();
        if (left <= steady_clock::duration::zero())
            return;
        // Relative due times are negative, in units of 100 ns; very long
        // waits go in steps of a day.
        auto step = std::min<steady_clock::duration>(left, hours(24));
        LARGE_INTEGER due;
        due.QuadPart = -std::max<long long>(1, duration_cast<nanoseconds>(step).count() / 100);
        if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
            WaitForSingleObject(timer, INFINITE);
        else
            Sleep(static_cast<DWORD>(std::max<long long>(1, duration_cast<milliseconds>(step).count())));
    }
}

// The system timer's period, set through winmm; null where it cannot be had.
using timer_period_call = UINT(WINAPI*)(UINT);
struct timer_period_calls {
    timer_period_call begin = system_function<timer_period_call>(L"winmm.dll", "timeBeginPeriod");
    timer_period_call end = system_function<timer_period_call>(L"winmm.dll", "timeEndPeriod");
};

const timer_period_calls& timer_period()
{
    static const timer_period_calls calls;
    return calls;
}

void keep_timer_period_when_hidden()
{
    PROCESS_POWER_THROTTLING_STATE state{};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
    state.StateMask = 0;
    // Older Windows versions refuse this; the period then holds as before.
    SetProcessInformation(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state);
}

} // namespace

void prepare_precise_waits()
{
    timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer)
        return;
    timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    keep_timer_period_when_hidden();
    raised_timer_period = timer_period().begin && timer_period().end && timer_period().begin(1) == 0;
}

void end_precise_waits()
{
    if (raised_timer_period)
        timer_period().end(1);
    raised_timer_period = false;
    if (timer)
        CloseHandle(timer);
    timer = nullptr;
}

std::chrono::steady_clock::time_point read_clock()
{
    return std::chrono::steady_clock::now();
}

void wait_until(std::chrono::steady_clock::time_point deadline)
{
    static constexpr wait_clock clock{sleep_with_timer, read_clock};
    wait_precisely_until(deadline, clock);
}
