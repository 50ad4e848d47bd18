#pragma once

// Waits that end at their deadline or a few microseconds after it, never
// before: a sleep with the platform's timer until shortly before the deadline,
// then a short spin on the steady clock. Portable; each platform's
// wait_until passes in its own timer.

#include <chrono>

using steady_time = std::chrono::steady_clock::time_point;

// Waits until deadline. sleep_roughly_until sleeps until about its argument;
// it may wake late, and may even wake early: the spin makes up for both.
void wait_precisely_until(steady_time deadline, void (*sleep_roughly_until)(steady_time));

// How far before a deadline the sleep ends and the spin takes over, for a
// thread whose recent sleeps woke lateness_estimate late. Capped so that the
// spin costs at most a small share of a wait of this length, and at most a
// couple of milliseconds whatever the wait.
std::chrono::nanoseconds spin_margin(std::chrono::nanoseconds lateness_estimate,
                                     std::chrono::nanoseconds wait);

// Follows the sleeps' lateness: rises at once to a later wake-up, and falls
// back slowly as wake-ups come sooner again.
std::chrono::nanoseconds estimate_lateness(std::chrono::nanoseconds estimate,
                                           std::chrono::nanoseconds observed);
