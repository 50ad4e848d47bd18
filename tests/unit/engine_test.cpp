#include "fake_platform.h"
#include "field_cases.h"

#include "engine/engine.h"
#include "engine/field_texts.h"
#include "engine/texts.h"
#include "engine/ui.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Lets every worker end, then plays the UI thread: runs what they posted.
// A worker posts its last before its thread ends, so nothing is missed.
::testing::AssertionResult end_workers_and_run_posted()
{
    if (!let_all_workers_end())
        return ::testing::AssertionFailure() << live_worker_count() << " workers did not end";
    run_posted();
    return ::testing::AssertionSuccess();
}

class Engine : public ::testing::Test {
  protected:
    void SetUp() override
    {
        reset_fakes();
        publish_delay_text(u"1100");
        publish_variance_text(u"150");
        show_status_text(stopped_status_text);
    }

    // Stops clicking and lets every worker finish, including one that was
    // between two waits when the flag was cleared; the latest one shows it
    // has ended by posting the stopped text.
    void TearDown() override
    {
        stop_clicking();
        ASSERT_TRUE(end_workers_and_run_posted());
        EXPECT_EQ(shown_status_text(), stopped_status_text) << "the last worker did not say it stopped";
    }

    // Starts, lets the worker click once and waits until it sleeps.
    void start_and_await_first_wait()
    {
        start_clicking();
        ASSERT_TRUE(await_waiting_workers(1));
        run_posted();
    }
};

TEST_F(Engine, StartClicksAtOnceAndShowsRunningAndTheDrawnWait)
{
    start_and_await_first_wait();
    EXPECT_TRUE(is_clicking());
    EXPECT_EQ(click_count(), 1);
    EXPECT_EQ(shown_status_text(), running_status_text);
    EXPECT_GE(shown_next_delay_ms(), 950);
    EXPECT_LE(shown_next_delay_ms(), 1250);
}

TEST_F(Engine, SecondStartWhileRunningChangesNothing)
{
    start_and_await_first_wait();
    show_status_text(u"marker");
    start_clicking();
    run_posted();
    // A second worker would click at once and wait; a second is ample for it.
    EXPECT_FALSE(await_waiting_workers(2, 1s)) << "a second worker started";
    EXPECT_EQ(live_worker_count(), 1);
    EXPECT_EQ(click_count(), 1);
    EXPECT_EQ(shown_status_text(), u"marker");
}

TEST_F(Engine, StopDuringWaitEndsAfterTheWaitWithoutClicking)
{
    start_and_await_first_wait();
    stop_clicking();
    run_posted();
    EXPECT_FALSE(is_clicking());
    EXPECT_EQ(shown_status_text(), running_status_text) << "the text changes only when the worker ends";
    release_oldest_wait();
    ASSERT_TRUE(end_workers_and_run_posted());
    EXPECT_EQ(shown_status_text(), stopped_status_text);
    EXPECT_EQ(click_count(), 1);
}

TEST_F(Engine, StopWhileStoppedChangesNothing)
{
    stop_clicking();
    run_posted();
    EXPECT_FALSE(is_clicking());
    EXPECT_EQ(click_count(), 0);
    EXPECT_EQ(shown_status_text(), stopped_status_text);
}

TEST_F(Engine, StartDuringTheOldWorkersLastWaitLeavesExactlyOneWorker)
{
    start_and_await_first_wait();
    stop_clicking();
    start_clicking();
    ASSERT_TRUE(await_waiting_workers(2));
    EXPECT_EQ(click_count(), 2) << "the new worker clicks at once";

    release_oldest_wait(); // the old worker wakes, outdated, and ends
    ASSERT_TRUE(await_live_workers(1));
    run_posted();
    EXPECT_EQ(click_count(), 2) << "the outdated worker must not click";
    EXPECT_EQ(waiting_worker_count(), 1);
    EXPECT_EQ(shown_status_text(), running_status_text);

    release_oldest_wait(); // the new worker goes on clicking
    ASSERT_TRUE(await_waiting_workers(1));
    EXPECT_EQ(click_count(), 3);
}

TEST_F(Engine, LateStoppedTextFromTheOldRunDoesNotOverwriteTheNewRun)
{
    start_and_await_first_wait();
    stop_clicking();
    release_oldest_wait();
    // The old worker has posted its stopped text and ended; it is not run yet.
    ASSERT_TRUE(await_live_workers(0));
    start_clicking();
    ASSERT_TRUE(await_waiting_workers(1));
    run_posted();
    EXPECT_EQ(shown_status_text(), running_status_text);
    EXPECT_EQ(click_count(), 2);
}

// Until the desktop answers whether clicks may be sent, Start shows running
// and the worker clicks nothing; the first click goes out once it allows,
// and a Stop before the answer ends the worker without any click.
TEST_F(Engine, StartBeforeTheDesktopAllowsClicksOnlyOnceItDoes)
{
    set_awaiting_permission(true);
    start_clicking();
    run_posted();
    EXPECT_EQ(shown_status_text(), running_status_text);
    EXPECT_FALSE(await_waiting_workers(1, 300ms)) << "the worker went on before the answer";
    EXPECT_EQ(click_count(), 0);
    EXPECT_EQ(live_worker_count(), 1);

    set_awaiting_permission(false);
    ASSERT_TRUE(await_waiting_workers(1));
    EXPECT_EQ(click_count(), 1);
}

TEST_F(Engine, StopBeforeTheDesktopAnswersEndsTheWorkerWithoutAClick)
{
    set_awaiting_permission(true);
    start_clicking();
    run_posted();
    ASSERT_TRUE(await_live_workers(1));
    stop_clicking();
    ASSERT_TRUE(end_workers_and_run_posted());
    EXPECT_EQ(click_count(), 0);
    EXPECT_EQ(shown_status_text(), stopped_status_text);
}

TEST_F(Engine, EditsTakeEffectFromTheNextCycle)
{
    start_and_await_first_wait();
    publish_delay_text(u"500");
    publish_variance_text(u"0");
    release_oldest_wait();
    ASSERT_TRUE(await_waiting_workers(1));
    run_posted();
    EXPECT_EQ(shown_next_delay_ms(), 500);
    EXPECT_EQ(click_count(), 2);
}

// At 1 ms a thousand texts a second would be drawn for nobody to read; the
// line follows at a reading pace, four a second, yet always ends on the
// latest draw.
TEST_F(Engine, AtShortWaitsTheLineFollowsAtAReadingPaceAndEndsOnTheLatestDraw)
{
    publish_delay_text(u"1");
    publish_variance_text(u"0");
    start_and_await_first_wait();
    EXPECT_EQ(shown_next_delay_ms(), 1) << "the first draw shows at once";
    for (int n = 0; n < 1100; ++n) { // 1.1 fake seconds
        if (n == 1099)
            publish_delay_text(u"2");
        release_oldest_wait();
        ASSERT_TRUE(await_waiting_workers(1));
        run_posted();
    }
    EXPECT_EQ(click_count(), 1101);
    EXPECT_GE(next_delay_updates(), 4);
    EXPECT_LE(next_delay_updates(), 6);
    stop_clicking();
    ASSERT_TRUE(end_workers_and_run_posted());
    EXPECT_EQ(shown_status_text(), stopped_status_text);
    EXPECT_EQ(shown_next_delay_ms(), 2) << "the last draw, although it came soon after the one before";
}

class EngineLongWait : public Engine, public ::testing::WithParamInterface<int> {};

// Right after a 1 ms wait, within the reading pace, a wait of a quarter
// second or longer still shows its draw before it, from exactly 250 ms on.
TEST_P(EngineLongWait, AlwaysShowsItsDrawBeforeIt)
{
    publish_delay_text(u"1");
    publish_variance_text(u"0");
    start_and_await_first_wait();
    std::string digits = std::to_string(GetParam());
    publish_delay_text(std::u16string(digits.begin(), digits.end()));
    release_oldest_wait();
    ASSERT_TRUE(await_waiting_workers(1));
    run_posted();
    EXPECT_EQ(shown_next_delay_ms(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(QuarterSecondAndLonger, EngineLongWait, ::testing::Values(250, 251, 5000));

struct ScheduleCase {
    const char16_t* delay;
    std::chrono::nanoseconds click_cost;
    std::chrono::nanoseconds wake_lateness;
};

void PrintTo(const ScheduleCase& c, std::ostream* os)
{
    std::u16string delay = c.delay;
    *os << "delay " << std::string(delay.begin(), delay.end()) << " ms, clicks cost " << c.click_cost.count()
        << " ns, wakes " << c.wake_lateness.count() << " ns late";
}

class EngineSchedule : public Engine, public ::testing::WithParamInterface<ScheduleCase> {};

// Every wait runs one full drawn wait from the moment its click was sent,
// however long the click took and however late the previous wait woke.
TEST_P(EngineSchedule, EachWaitIsDueOneDrawnWaitAfterItsClickWasSent)
{
    publish_delay_text(GetParam().delay);
    publish_variance_text(u"0");
    set_click_cost(GetParam().click_cost);
    set_wake_lateness(GetParam().wake_lateness);
    start_and_await_first_wait();
    auto wait = std::chrono::milliseconds(shown_next_delay_ms());
    for (int n = 0; n < 4; ++n) {
        if (n > 0) {
            release_oldest_wait();
            ASSERT_TRUE(await_waiting_workers(1));
            run_posted();
        }
        EXPECT_EQ(wait_lead(n), wait) << "wait " << n;
        if (n > 0) {
            EXPECT_EQ(wait_deadline(n) - wait_deadline(n - 1),
                      wait + GetParam().wake_lateness + GetParam().click_cost)
                << "a late wake-up moves the schedule on instead of being made up";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, EngineSchedule,
                         ::testing::Values(ScheduleCase{u"1", {}, {}}, ScheduleCase{u"1", 300us, 700us},
                                           ScheduleCase{u"1000", 2ms, 150ms}, ScheduleCase{u"1000", {}, 3s}));

TEST_F(Engine, TheLongestWaitEndsAtTheClocksLastMomentWithoutOverflow)
{
    publish_delay_text(u"9223372036854775807");
    publish_variance_text(u"0");
    set_click_cost(1ms);
    start_and_await_first_wait();
    EXPECT_EQ(shown_next_delay_ms(), INT64_MAX);
    EXPECT_EQ(wait_deadline(0), std::chrono::steady_clock::time_point::max());
    EXPECT_GT(wait_lead(0), std::chrono::hours(24 * 365 * 100));
}

class EngineSettings : public Engine, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(EngineSettings, DrawsFromTheRangeTheFieldsGive)
{
    publish_delay_text(GetParam().delay);
    publish_variance_text(GetParam().variance);
    start_and_await_first_wait();
    EXPECT_GE(shown_next_delay_ms(), GetParam().low_ms);
    EXPECT_LE(shown_next_delay_ms(), GetParam().high_ms);
    EXPECT_TRUE(is_clicking()) << "settings never stop the clicking";
}

INSTANTIATE_TEST_SUITE_P(Fields, EngineSettings, ::testing::ValuesIn(field_cases));

} // namespace
