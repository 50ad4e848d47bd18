// F5 and F9 pressed on the display while a window of the test's own has the
// keyboard focus and lies under the pointer.

#include "program_fixture.h"
#include "wait_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace {

class HotKeys : public Program {
  protected:
    void SetUp() override
    {
        Program::SetUp();
        if (!HasFatalFailure())
            set_fixed_wait_and_focus_target("50");
    }

    // Clicks that arrive within the given time after pressing a key.
    std::size_t clicks_after_pressing(const char* key, std::vector<const char*> modifiers = {},
                                      std::chrono::milliseconds within = 600ms)
    {
        std::size_t before = collect_clicks(0ms).size();
        press_key(key, modifiers);
        return collect_clicks(within).size() - before;
    }

    // Presses a stop key and checks that clicking ends after the current wait.
    void expect_stop_by(const char* key, std::vector<const char*> modifiers = {})
    {
        press_key(key, modifiers);
        x_time stopped = server_time();
        auto clicks = collect_clicks(400ms);
        EXPECT_EQ(count_after(clicks, stopped + 50 + 100), 0u) << key << " did not stop the clicks";
        EXPECT_EQ(collect_clicks(300ms).size(), clicks.size());
    }
};

// A start key and a stop key, each with the modifiers held across it, as a
// person holds Ctrl: modifiers do not matter.
struct KeyPair {
    const char* start;
    std::vector<const char*> start_modifiers;
    const char* stop;
    std::vector<const char*> stop_modifiers;
};

void PrintTo(const KeyPair& keys, std::ostream* os)
{
    auto name = [](const char* key, const std::vector<const char*>& modifiers) {
        std::string text;
        for (const char* modifier : modifiers)
            text += std::string(modifier) + "+";
        return text + key;
    };
    *os << name(keys.start, keys.start_modifiers) << " then " << name(keys.stop, keys.stop_modifiers);
}

class HotKeyPairs : public HotKeys, public ::testing::WithParamInterface<KeyPair> {};

TEST_P(HotKeyPairs, StartAndStopWhileAnotherWindowHasTheFocusWhichStillGetsTheKeys)
{
    EXPECT_GE(clicks_after_pressing(GetParam().start, GetParam().start_modifiers), 5u) << "it did not start";
    expect_stop_by(GetParam().stop, GetParam().stop_modifiers);

    auto keys = keys_received_by_target();
    for (const char* key : {GetParam().start, GetParam().stop})
        EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end())
            << key << " must still reach the window";
}

INSTANTIATE_TEST_SUITE_P(Keys, HotKeyPairs,
                         ::testing::Values(KeyPair{"F5", {}, "F9", {}},
                                           KeyPair{"F5", {"Control_L"}, "F9", {"Shift_L"}},
                                           KeyPair{"F5", {"Shift_L", "Alt_L"}, "F9", {"Control_L"}}));

TEST_F(HotKeys, OtherKeysDoNothing)
{
    for (const char* key : {"F6", "F10", "F1", "a", "z", "5", "Return"})
        EXPECT_EQ(clicks_after_pressing(key, {}, 200ms), 0u) << key;
    EXPECT_EQ(clicks_after_pressing("F6", {"Control_L"}, 200ms), 0u);
}

TEST_F(HotKeys, RepeatedStartsLeaveOneWorkerAndStopWhileStoppedDoesNothing)
{
    EXPECT_EQ(clicks_after_pressing("F9", {}, 200ms), 0u);
    std::size_t before = collect_clicks(0ms).size();
    for (int i = 0; i < 5; ++i)
        press_key("F5");
    auto clicks = collect_clicks(1000ms);
    auto gaps = intervals_from(clicks, before);
    ASSERT_GE(gaps.size(), 8u);
    expect_server_waits_of(gaps, 50); // a second worker would halve the gaps
    expect_stop_by("F9");
}

class HotKeysDuringStartUp : public ::testing::Test {
  protected:
    void TearDown() override
    {
        kill_program();
    }
};

TEST_F(HotKeysDuringStartUp, PressesBeforeTheWindowExistsDoNotBreakTheListener)
{
    open_session();
    focus_target();
    x_window window = launch_program(std::filesystem::temp_directory_path(), "F5");
    ASSERT_NE(window, 0u) << describe_missing_window();
    // Presses that came after the window existed may have started clicking.
    press_key("F9");
    collect_clicks(1500ms); // longer than the longest default wait
    std::size_t settled = collect_clicks(0ms).size();
    EXPECT_EQ(collect_clicks(300ms).size(), settled) << "F9 stops whatever the early presses started";

    press_key("F5");
    EXPECT_GE(collect_clicks(500ms).size(), settled + 1) << "the listener still works";
    press_key("F9");
}

} // namespace
