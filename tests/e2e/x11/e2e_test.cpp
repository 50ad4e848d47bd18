// The real program on a virtual X server, driven through its window with the
// keyboard, as a user would.

#include "program_fixture.h"
#include "wait_checks.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

TEST_F(Program, OpensItsWindowWithTitleAndSize)
{
    EXPECT_EQ(window_title(window), "Pendravex");
    EXPECT_EQ(window_width(window), 320);
    EXPECT_EQ(window_height(window), 310);
}

TEST_F(Program, ClicksFollowTheFieldsAndStopEndsThem)
{
    // The focus starts in the delay field; Tab walks variance, Start, Stop.
    replace_field_text("40");
    press_key("Tab");
    replace_field_text("0");
    press_key("Tab");
    std::size_t before = collect_clicks(300ms).size();
    EXPECT_EQ(collect_clicks(0ms).size(), before) << "typing alone must not click";

    press_key("space"); // Start (F5)
    auto clicks = collect_clicks(2000ms);
    auto gaps = intervals_from(clicks, before);
    ASSERT_GE(gaps.size(), 25u);
    expect_server_waits_of(gaps, 40);

    // An edit while running takes effect from the next cycle, without a restart.
    press_key("Tab", {"Shift_L"});
    press_key("Tab", {"Shift_L"});
    replace_field_text("150");
    std::size_t edited = collect_clicks(500ms).size();
    clicks = collect_clicks(1500ms);
    gaps = intervals_from(clicks, edited);
    ASSERT_GE(gaps.size(), 6u);
    expect_server_waits_of(gaps, 150);

    press_key("Tab");
    press_key("Tab");
    press_key("Tab");
    press_key("space"); // Stop (F9)
    x_time stopped = server_time();
    clicks = collect_clicks(1000ms);
    EXPECT_LE(count_after(clicks, stopped), 1u) << "at most a click already on its way";
    EXPECT_EQ(count_after(clicks, stopped + 150 + 100), 0u) << "no click after the current wait";
    EXPECT_EQ(collect_clicks(500ms).size(), clicks.size());
    EXPECT_TRUE(program_is_running());
}

TEST_F(Program, ClosingDuringALongWaitEndsTheProcessAtOnce)
{
    replace_field_text("3000");
    press_key("Tab");
    replace_field_text("0");
    press_key("Tab");
    std::size_t before = collect_clicks(100ms).size();
    press_key("space");
    ASSERT_EQ(collect_clicks(500ms).size(), before + 1) << "the first click comes at once";

    auto asked = std::chrono::steady_clock::now();
    request_close(window);
    ASSERT_TRUE(await_program_exit(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    EXPECT_EQ(program_exit_status(), 0);
    EXPECT_EQ(collect_clicks(3500ms).size(), before + 1) << "no click after the window closed";
}

// A paused process (a busy or swapping machine) wakes past a click's due
// time; the wait after that late click must still be the whole set wait, not
// what is left of a schedule. Each pause ends 350 to 450 ms past the due
// time, so a schedule would leave at most 50 ms before the next click, or
// send two at once. The check is of the lower bound alone, with a slack for
// the X server, which on a busy machine may take a click in tens of
// milliseconds late and so shorten the interval it sees after it; the
// program cannot control that, and it stays far from what a schedule does.
TEST_F(Program, APauseNeverShortensTheWaitAfterIt)
{
    constexpr long wait_ms = 400;
    constexpr long server_slack_ms = 150;
    replace_field_text(std::to_string(wait_ms));
    press_key("Tab");
    replace_field_text("0");
    press_key("Tab");
    std::size_t before = collect_clicks(100ms).size();
    press_key("space"); // Start (F5)
    auto await_clicks = [](std::size_t count) {
        std::size_t seen = collect_clicks(0ms).size();
        for (int i = 0; i < 500 && collect_clicks(10ms).size() < seen + count; ++i) {
        }
    };
    await_clicks(1);
    for (auto pause : {550ms, 650ms, 600ms}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms) / 2);
        ASSERT_EQ(kill(program_pid(), SIGSTOP), 0);
        std::this_thread::sleep_for(pause); // across the next click's due time
        ASSERT_EQ(kill(program_pid(), SIGCONT), 0);
        await_clicks(2); // the late click, then the one a full wait after it
    }
    auto clicks = collect_clicks(0ms);
    auto gaps = intervals_from(clicks, before);
    ASSERT_GE(gaps.size(), 6u);
    for (std::size_t i = 0; i < gaps.size(); ++i)
        EXPECT_GE(gaps[i], wait_ms - server_slack_ms) << "interval " << i;
}

} // namespace
