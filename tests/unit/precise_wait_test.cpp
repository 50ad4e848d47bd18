#include "engine/precise_wait.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// Timers that wake at the wrong moment, as real ones do: early by a little
// (Windows' timer rounds to 100 ns), late by a lot (a busy machine).
nanoseconds timer_error;
int sleeps = 0;

void sleep_with_erring_timer(steady_time until)
{
    ++sleeps;
    std::this_thread::sleep_until(until + timer_error);
}

class PreciseWait : public ::testing::TestWithParam<nanoseconds> {};

TEST_P(PreciseWait, NeverEndsBeforeTheDeadline)
{
    timer_error = GetParam();
    for (auto wait : {0us, 1us, 300us, 1000us, 2500us, 20000us}) {
        auto deadline = steady_clock::now() + wait;
        wait_precisely_until(deadline, sleep_with_erring_timer);
        auto returned = steady_clock::now();
        EXPECT_GE(returned, deadline)
            << "wait " << wait.count() << " us, timer off by " << timer_error.count() << " ns";
    }
}

INSTANTIATE_TEST_SUITE_P(TimerErrors, PreciseWait, ::testing::Values(-1ms, -20us, 0us, 80us, 3ms));

TEST(PreciseWait, APassedDeadlineReturnsWithoutSleeping)
{
    sleeps = 0;
    wait_precisely_until(steady_clock::now() - 1ms, sleep_with_erring_timer);
    wait_precisely_until(steady_time::min(), sleep_with_erring_timer);
    EXPECT_EQ(sleeps, 0);
}

struct MarginCase {
    nanoseconds lateness;
    nanoseconds wait;
    nanoseconds margin;
};

class SpinMargin : public ::testing::TestWithParam<MarginCase> {};

// The spin covers the lateness seen so far, within a budget: a fifth of a
// 1 ms wait, 3 % of longer ones, never more than 2 ms.
TEST_P(SpinMargin, CoversTheLatenessWithinItsBudget)
{
    EXPECT_EQ(spin_margin(GetParam().lateness, GetParam().wait), GetParam().margin);
}

INSTANTIATE_TEST_SUITE_P(Budgets, SpinMargin,
                         ::testing::Values(MarginCase{0us, 1ms, 50us}, MarginCase{60us, 1ms, 110us},
                                           MarginCase{900us, 1ms, 200us}, MarginCase{100us, 10ms, 150us},
                                           MarginCase{900us, 10ms, 300us}, MarginCase{900us, 100ms, 950us},
                                           MarginCase{5ms, 100ms, 2ms}, MarginCase{300us, 1100ms, 350us},
                                           MarginCase{5ms, 1100ms, 2ms},
                                           MarginCase{5ms, nanoseconds::max(), 2ms}));

TEST(LatenessEstimate, RisesAtOnceAndFallsBackSlowly)
{
    nanoseconds estimate = 100us;
    estimate = estimate_lateness(estimate, 900us);
    EXPECT_EQ(estimate, 900us);
    estimate = estimate_lateness(estimate, 100us);
    EXPECT_EQ(estimate, 850us);
    for (int i = 0; i < 200; ++i)
        estimate = estimate_lateness(estimate, 100us);
    EXPECT_LT(estimate, 101us);
    EXPECT_GE(estimate, 100us);
}

TEST(LatenessEstimate, AStallTeachesNoMoreThanTheLargestMargin)
{
    EXPECT_EQ(estimate_lateness(100us, 300ms), 2ms);
    EXPECT_EQ(estimate_lateness(100us, -5us), 93750ns) << "an early wake counts as on time";
}

} // namespace
