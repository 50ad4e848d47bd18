// The benchmark's faithful Win32 sender, run under Wine beside the Windows
// build: clicks the left button at the pointer COUNT times with SendInput,
// each click followed by exactly WAIT_MS from the moment SendInput returned:
// a high-resolution waitable timer until 0.3 ms before, then a spin on the
// performance counter. Prints "cpu SHARE", its thread's share of one core.
//
//   win32_sender WAIT_MS COUNT

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

long long counter_now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double thread_cpu_seconds()
{
    FILETIME created, ended, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
    auto seconds = [](FILETIME t) {
        return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

void click()
{
    INPUT inputs[2] = {};
    inputs[0].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].type = INPUT_MOUSE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, inputs, sizeof(INPUT));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: win32_sender WAIT_MS COUNT\n");
        return 2;
    }
    long long wait_ms = std::atoll(argv[1]);
    long count = std::atol(argv[2]);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    long long wait_ticks = wait_ms * frequency.QuadPart / 1000;
    long long spin_ticks = frequency.QuadPart * 3 / 10000; // 0.3 ms
    HANDLE timer =
        CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!timer)
        timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    double cpu_before = thread_cpu_seconds();
    long long started = counter_now();
    for (long i = 0; i < count; ++i) {
        click();
        long long due = counter_now() + wait_ticks;
        long long sleep_ticks = due - spin_ticks - counter_now();
        if (sleep_ticks > 0) {
            LARGE_INTEGER relative;
            relative.QuadPart = -(sleep_ticks * 10000000 / frequency.QuadPart); // in 100 ns units
            if (SetWaitableTimer(timer, &relative, 0, nullptr, nullptr, FALSE))
                WaitForSingleObject(timer, INFINITE);
        }
        while (counter_now() < due) {
        }
    }
    double seconds = double(counter_now() - started) / frequency.QuadPart;
    std::printf("cpu %f\n", (thread_cpu_seconds() - cpu_before) / seconds);
    return 0;
}
