#pragma once

// Waits that end at their deadline or a few microseconds after it, never
// before: a sleep with the platform's timer until shortly before the deadline,
// then a short spin on the steady clock. Portable; each platform's
// wait_until passes in its own timer.

#include <array>
#include <chrono>
#include <cstddef>

using steady_time = std::chrono::steady_clock::time_point;

// What a wait needs of the platform: a timer that sleeps until about its
// argument (it may wake late, and may even wake early), and the clock.
struct wait_clock {
    void (*sleep_roughly_until)(steady_time);
    steady_time (*now)();
};

// Waits until deadline: sleeps until the spin margin before it, then spins
// the rest. Learns, per thread, how late this thread's sleeps wake.
void wait_precisely_until(steady_time deadline, const wait_clock& clock);

// How late a thread's sleeps wake, learnt from the latest ones, by how long
// the thread slept: one that has slept 100 ms wakes later than one that has
// slept 1 ms. Each class of sleep length keeps its own latest samples.
inline constexpr std::size_t lateness_samples = 32;
struct lateness_record {
    std::array<std::chrono::nanoseconds, lateness_samples> samples{};
    std::size_t count = 0; // samples taken so far; the latest overwrite the oldest
};

// The class of sleep length that a sleep of this length belongs to.
std::size_t sleep_class(std::chrono::nanoseconds sleep);
inline constexpr std::size_t sleep_classes = 4;

// Adds one wake-up's lateness to a record. A stall (a stopped or
// swapped-out process) is no sign of how late the next sleep will wake;
// beyond the largest margin it teaches nothing, and an early wake counts as
// on time.
void record_lateness(lateness_record& record, std::chrono::nanoseconds observed);

// The lateness to plan for: a high percentile of the record's samples, so
// that one lucky wake-up does not shrink the margin nor one rare late one
// set it for good; a default before the first sample.
std::chrono::nanoseconds expected_lateness(const lateness_record& record);

// How far before a deadline the sleep ends and the spin takes over, for a
// sleep expected to wake lateness late. Capped so that the spin costs at most
// a small share of a wait of this length, and at most a couple of
// milliseconds whatever the wait.
std::chrono::nanoseconds spin_margin(std::chrono::nanoseconds lateness, std::chrono::nanoseconds wait);
