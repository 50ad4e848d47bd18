// Windows' default timer ticks every 15.6 ms, which would make every wait up
// to a tick late. A high-resolution waitable timer (Windows 10 1803 and
// later) wakes within a fraction of a millisecond whatever the system's timer
// period. Where it is missing, the worker raises the timer period to 1 ms for
// as long as it runs.
//
// Windows 11 also slows down a process whose windows are minimised or
// covered (a clicker behind a fullscreen game): it runs it on efficiency
// cores at a lower clock (EcoQoS), and no longer keeps the timer
// resolution it asked for. While any worker runs, the process opts out of
// both; once the last one ends it opts back in, so that an idle program is
// as cheap as Windows can make it.

#include "precise_wait.h"
#include "self_report_win32.h"
#include "system_library_win32.h"
#include "wait.h"

#include <windows.h>

#include <cstdio>
#include <mutex>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif
#ifndef PROCESS_POWER_THROTTLING_EXECUTION_SPEED
#define PROCESS_POWER_THROTTLING_EXECUTION_SPEED 0x1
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

// Opts the process out of the throttling (both masks' bits: controlled,
// and off), or back in to what Windows decides (neither controlled).
// Windows before 10 1709 refuses the call, and changes nothing.
void set_power_throttling(bool throttled_as_windows_decides)
{
    PROCESS_POWER_THROTTLING_STATE state{};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    state.ControlMask = throttled_as_windows_decides ? 0
                                                     : PROCESS_POWER_THROTTLING_EXECUTION_SPEED |
                                                           PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
    state.StateMask = 0;
    SetProcessInformation(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state);
    char report[64];
    std::snprintf(report, sizeof report, "power throttling control %#lx state %#lx", state.ControlMask,
                  state.StateMask);
    report_itself(report);
}

// Workers that run: the old one may still finish its last wait while a new
// one starts.
std::mutex workers_turn;
int running_workers = 0;

} // namespace

void prepare_precise_waits()
{
    {
        std::lock_guard turn(workers_turn);
        if (running_workers++ == 0)
            set_power_throttling(false);
    }
    timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer)
        return;
    timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    raised_timer_period = timer_period().begin && timer_period().end && timer_period().begin(1) == 0;
}

void end_precise_waits()
{
    {
        std::lock_guard turn(workers_turn);
        if (--running_workers == 0)
            set_power_throttling(true);
    }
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
