#include "engine/precise_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <thread>
#include <vector>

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

steady_time read_steady_clock()
{
    return steady_clock::now();
}

constexpr wait_clock erring_clock{sleep_with_erring_timer, read_steady_clock};

class PreciseWait : public ::testing::TestWithParam<nanoseconds> {};

TEST_P(PreciseWait, NeverEndsBeforeTheDeadline)
{
    timer_error = GetParam();
    for (auto wait : {0us, 1us, 300us, 1000us, 2500us, 20000us}) {
        auto deadline = steady_clock::now() + wait;
        wait_precisely_until(deadline, erring_clock);
        auto returned = steady_clock::now();
        EXPECT_GE(returned, deadline)
            << "wait " << wait.count() << " us, timer off by " << timer_error.count() << " ns";
    }
}

INSTANTIATE_TEST_SUITE_P(TimerErrors, PreciseWait, ::testing::Values(-1ms, -20us, 0us, 80us, 3ms));

TEST(PreciseWait, APassedDeadlineReturnsWithoutSleeping)
{
    sleeps = 0;
    wait_precisely_until(steady_clock::now() - 1ms, erring_clock);
    wait_precisely_until(steady_time::min(), erring_clock);
    EXPECT_EQ(sleeps, 0);
}

// A clock of the test's own: a sleep wakes fake_timer_lateness after the
// moment asked for, and every reading of the clock takes a microsecond, as
// the spin's readings do; the wait ended at the last reading.
steady_time fake_now;
steady_time last_reading;
nanoseconds fake_timer_lateness;
steady_time asked_to_wake_at;

void sleep_on_fake_timer(steady_time until)
{
    asked_to_wake_at = until;
    fake_now = std::max(fake_now, until) + fake_timer_lateness;
}

steady_time read_fake_clock()
{
    last_reading = fake_now;
    fake_now += 1us;
    return last_reading;
}

constexpr wait_clock fake_clock{sleep_on_fake_timer, read_fake_clock};
constexpr nanoseconds clock_step = 1us;

// How late a wait of this length ended on the fake clock.
nanoseconds end_of_wait(nanoseconds wait)
{
    steady_time deadline = fake_now + wait;
    wait_precisely_until(deadline, fake_clock);
    return last_reading - deadline;
}

// The margin that a wait of this length would leave for the spin.
nanoseconds margin_for(nanoseconds wait)
{
    steady_time deadline = fake_now + wait;
    wait_precisely_until(deadline, fake_clock);
    return deadline - asked_to_wake_at;
}

// The lateness each thread has learnt lives with the thread: every case
// starts on a thread of its own, as every click worker does.
template <typename Case> void on_fresh_thread(Case run)
{
    std::thread(run).join();
}

struct FinishCase {
    nanoseconds wait;
    nanoseconds timer_lateness;
};

void PrintTo(const FinishCase& c, std::ostream* os)
{
    *os << "wait " << c.wait.count() / 1000 << " us, timer " << c.timer_lateness.count() / 1000 << " us late";
}

class WaitFinish : public ::testing::TestWithParam<FinishCase> {};

// Once the thread has seen how late its timer wakes, the sleep ends that
// much before the deadline and the spin ends the wait at the deadline itself:
// the timer's lateness is absorbed, not added to the wait.
TEST_P(WaitFinish, ALateTimerIsAbsorbedAndTheWaitEndsAtTheDeadline)
{
    on_fresh_thread([] {
        fake_timer_lateness = GetParam().timer_lateness;
        end_of_wait(GetParam().wait); // the first sleep teaches the lateness
        for (int n = 0; n < 5; ++n) {
            nanoseconds late = end_of_wait(GetParam().wait);
            EXPECT_GE(late, 0ns) << "wait " << n << " ended early";
            EXPECT_LE(late, clock_step) << "wait " << n << " ended at the timer's wake-up, not the deadline";
        }
    });
}

// Lateness up to what the spin may cover: a fifth of a 1 ms wait, 3 % of
// longer ones.
INSTANTIATE_TEST_SUITE_P(Timers, WaitFinish,
                         ::testing::Values(FinishCase{1ms, 0us}, FinishCase{1ms, 40us},
                                           FinishCase{1ms, 140us}, FinishCase{10ms, 90us},
                                           FinishCase{10ms, 240us}, FinishCase{100ms, 600us},
                                           FinishCase{1100ms, 1900us}));

TEST(WaitFinish, LatenessBeyondTheCapEndsLateButNeverEarly)
{
    on_fresh_thread([] {
        fake_timer_lateness = 900us; // beyond a 1 ms wait's 200 us of spin
        end_of_wait(1ms);            // the first sleep teaches the lateness
        for (int n = 0; n < 5; ++n) {
            nanoseconds late = end_of_wait(1ms);
            EXPECT_GE(late, 0ns);
            EXPECT_EQ(late, 900us - 200us + clock_step) << "the spin takes the capped share, no more";
        }
    });
}

// A thread that has slept 100 ms wakes later than one that has slept 1 ms;
// what the long sleeps teach must not make the short waits spin longer.
TEST(LatenessLearning, EachLengthOfSleepLearnsItsOwn)
{
    on_fresh_thread([] {
        fake_timer_lateness = 20us;
        for (int n = 0; n < 10; ++n)
            end_of_wait(1ms);
        nanoseconds short_margin = margin_for(1ms);
        fake_timer_lateness = 1500us;
        for (int n = 0; n < 10; ++n)
            end_of_wait(100ms);
        EXPECT_EQ(margin_for(100ms), 1500us + 50us) << "long sleeps plan for their own lateness";
        fake_timer_lateness = 20us;
        EXPECT_EQ(margin_for(1ms), short_margin) << "the short waits' margin is unchanged";
        EXPECT_EQ(short_margin, 20us + 50us);
    });
}

struct SamplesCase {
    std::vector<nanoseconds> observed;
    nanoseconds expected;
};

void PrintTo(const SamplesCase& c, std::ostream* os)
{
    *os << c.observed.size() << " samples, expecting " << c.expected.count() / 1000 << " us";
}

class ExpectedLateness : public ::testing::TestWithParam<SamplesCase> {};

TEST_P(ExpectedLateness, IsAHighPercentileOfTheLatestSamples)
{
    lateness_record record;
    for (nanoseconds observed : GetParam().observed)
        record_lateness(record, observed);
    EXPECT_EQ(expected_lateness(record), GetParam().expected);
}

std::vector<nanoseconds> repeated(nanoseconds value, int times, std::vector<nanoseconds> then = {})
{
    std::vector<nanoseconds> samples(static_cast<std::size_t>(times), value);
    samples.insert(samples.end(), then.begin(), then.end());
    return samples;
}

INSTANTIATE_TEST_SUITE_P(
    Samples, ExpectedLateness,
    ::testing::Values(SamplesCase{{}, 100us},                       // before any sample: a default
                      SamplesCase{{70us}, 70us},                    // the one sample
                      SamplesCase{repeated(50us, 31, {3ms}), 50us}, // one rare stall does not set it
                      SamplesCase{repeated(50us, 20, repeated(400us, 12)), 400us}, // a tenth late does
                      SamplesCase{repeated(900us, 32, repeated(60us, 32)), 60us},  // the oldest are forgotten
                      SamplesCase{{5s}, 2ms},     // a stall teaches no more than the largest margin
                      SamplesCase{{-5us}, 0us})); // an early wake counts as on time

TEST(SleepClass, ClassesBySleepLength)
{
    EXPECT_EQ(sleep_class(1ms), sleep_class(0ns));
    EXPECT_NE(sleep_class(1ms), sleep_class(10ms));
    EXPECT_NE(sleep_class(10ms), sleep_class(100ms));
    EXPECT_NE(sleep_class(100ms), sleep_class(1100ms));
    EXPECT_EQ(sleep_class(1100ms), sleep_class(nanoseconds::max()));
    EXPECT_LT(sleep_class(nanoseconds::max()), sleep_classes);
}

struct MarginCase {
    nanoseconds lateness;
    nanoseconds wait;
    nanoseconds margin;
};

void PrintTo(const MarginCase& c, std::ostream* os)
{
    *os << "lateness " << c.lateness.count() << " ns, wait " << c.wait.count() << " ns";
}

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

} // namespace
