// The Windows window as a keyboard and a screen reader meet it: every
// control from the keyboard alone, read through MSAA by its text, and
// Running and Stopped raised where the screen reader listens.

#include "wait_checks.h"
#include "windows/wine_program.h"

#include <gtest/gtest.h>

namespace {

TEST_F(WindowsBuild, WorksFromTheKeyboardAlone)
{
    x_window window = launch_program(fs::temp_directory_path());
    ASSERT_NE(window, 0u) << describe_missing_window();
    // Bring the program forward by clicking its empty corner, as a user would
    // (Wine takes no keyboard focus from X alone): the keyboard focus must
    // land in a field, not on the bare window.
    focus(window);
    put_pointer_at(window, 3, 3);
    click_pointer();
    std::this_thread::sleep_for(300ms);
    put_pointer_on(find_window("Pendravex test target")); // where the clicks go
    clear_field_and_type("40");
    press_key("Tab");
    clear_field_and_type("0");
    press_key("Tab");
    std::size_t before = target_clicks_after(0ms);
    press_key("space"); // Start (F5)
    target_clicks_after(1500ms);
    // The clicks activate the target under the pointer, as on Windows, so the
    // program's buttons no longer have the keyboard: stop with the hot key.
    press_key("F9");
    auto gaps = intervals_us_from(before);
    ASSERT_GE(gaps.size(), 20u);
    expect_waits_of(gaps, 40'000);
    std::size_t stopped = target_clicks_after(300ms);
    EXPECT_EQ(target_clicks_after(300ms), stopped);
}

// Screen readers name each field by the caption before it, and read the
// buttons and both status lines by their exact texts, symbols included.
TEST_F(WindowsBuild, ScreenReadersReadEveryControlByItsText)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "1100", "150"), 0u);
    constexpr long role_text = 42; // ROLE_SYSTEM_TEXT: an edit field
    std::vector<std::string> values;
    auto controls = read_accessible_controls(&values);
    auto has = [&](const std::string& name) {
        return std::any_of(controls.begin(), controls.end(), [&](const auto& c) { return c.second == name; });
    };
    std::vector<std::string> fields;
    for (const auto& [role, name] : controls)
        if (role == role_text)
            fields.push_back(name);
    EXPECT_EQ(fields, (std::vector<std::string>{"Delay (ms):", "Variance (ms):"}));
    EXPECT_EQ(values, (std::vector<std::string>{"1100", "150"})) << "each field's value, whole";
    EXPECT_TRUE(has("Start (F5)"));
    EXPECT_TRUE(has("Stop (F9)"));
    EXPECT_TRUE(has("Status: \u274C Stopped")) << "the exact text, though the line draws the symbol itself";
    EXPECT_TRUE(has("Next click delay: N/A"));

    press_key("F5");
    target_clicks_after(300ms);
    controls = read_accessible_controls();
    press_key("F9");
    EXPECT_TRUE(has("Status: \u2714\uFE0F Running"));
}

// Start and Stop are told to screen readers as the status line changes,
// without the focus moving (a UI Automation notification where Windows
// offers it; Wine 8 offers none, and the program says so), once each, and
// the next delay, which changes at every click, is not. Each is raised
// where the screen reader listens: on the window in front, Pendravex's own
// or, for F5 and F9 pressed in another program, that program's (NVDA
// speaks only what the program in front raises).
TEST_F(WindowsAsUsersMeetIt, RunningAndStoppedAreAnnouncedOnceEachWhereTheScreenReaderListens)
{
    const std::string running = "Status: \u2714\uFE0F Running";
    const std::string stopped = "Status: \u274C Stopped";
    const std::string from_target = "the foreground window \"Pendravex test target\": ";
    const std::string from_itself = "its own window: ";
    // Where each announcement was raised, and what it said, in order.
    auto announced = [&](std::size_t at_least) {
        std::vector<std::string> raised;
        for (auto until = std::chrono::steady_clock::now() + 10s;
             raised.size() < at_least && std::chrono::steady_clock::now() < until;) {
            raised.clear();
            for (const std::string& line : reported())
                if (line.find("announced") != std::string::npos && line.find(" on ") != std::string::npos)
                    raised.push_back(line.substr(line.find(" on ") + 4));
            if (raised.size() < at_least)
                std::this_thread::sleep_for(50ms);
        }
        return raised;
    };
    x_window window = launch(fs::temp_directory_path(), "40", "0");
    ASSERT_NE(window, 0u);
    press_key("F5");
    ASSERT_TRUE(clicking_starts_within(5s));
    target_clicks_after(300ms);
    press_key("F9");
    EXPECT_EQ(announced(2), (std::vector<std::string>{from_target + running, from_target + stopped}));

    // Start pressed in Pendravex's own window, from the keyboard (a click
    // into the variance field, Tab to Start): from itself; the clicks then
    // bring the target forward, where F9 is pressed.
    focus(window);
    auto fields = white_boxes_down_the_middle(window);
    ASSERT_GE(fields.size(), 2u) << "the window's two fields were not found on the screen";
    put_pointer_at(window, window_width(window) / 2, fields[1]);
    click_pointer();
    std::this_thread::sleep_for(300ms);
    put_pointer_on(find_window("Pendravex test target"));
    press_key("Tab");
    press_key("space"); // Start (F5)
    ASSERT_TRUE(clicking_starts_within(5s));
    target_clicks_after(300ms);
    press_key("F9");
    EXPECT_EQ(announced(4), (std::vector<std::string>{from_target + running, from_target + stopped,
                                                      from_itself + running, from_target + stopped}));
}

} // namespace
