// The real program on a virtual X server, driven through its window with the
// keyboard, as a user would.

#include "program_fixture.h"

#include <gtest/gtest.h>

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
    EXPECT_NEAR(median(gaps), 40, 2);

    // An edit while running takes effect from the next cycle, without a restart.
    press_key("Tab", {"Shift_L"});
    press_key("Tab", {"Shift_L"});
    replace_field_text("150");
    std::size_t edited = collect_clicks(500ms).size();
    clicks = collect_clicks(1500ms);
    gaps = intervals_from(clicks, edited);
    ASSERT_GE(gaps.size(), 6u);
    EXPECT_NEAR(median(gaps), 150, 3);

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

} // namespace
