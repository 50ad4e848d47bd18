// The real program natively on real compositors that offer the wlroots
// virtual pointer: sway, and labwc and Miriway where they are installed,
// each run headless under an unprivileged user (sway refuses to run as
// root), with no X display at all, on a session bus. A Wayland window of
// the tests' own lies under the cursor and records the clicks and keys that
// arrive; the program is driven through its window with keys typed as a
// user would (by wtype; on Miriway, on the tests' own keyboard), and by F5
// and F9 bound in the compositor's configuration to the program's actions,
// as the README tells users of these desktops to bind them.

#include "wait_checks.h"
#include "wlroots_session.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The program's window, as sway's commands pick it.
const std::string program_criteria = "[app_id=\"" PENDRAVEX_APP_ID "\"]";

class Sway : public SwaySession {
  protected:
    void SetUp() override
    {
        SwaySession::SetUp();
        if (HasFatalFailure())
            return;
        // The target takes the left half of the screen, the program the right.
        start_tiled_click_target();
        ASSERT_FALSE(HasFatalFailure());
        launch_program();
        ASSERT_TRUE(pump_until(
            [&] { return swaymsg_tree().find("\"app_id\": \"" PENDRAVEX_APP_ID "\"") != std::string::npos; },
            10s))
            << "the program's window did not appear on sway";
        ASSERT_EQ(swaymsg(program_criteria + " focus"), 0);
        ASSERT_EQ(swaymsg("seat - cursor set 320 360"), 0); // over the target
        std::this_thread::sleep_for(300ms);
    }
};

using Labwc = LabwcSession;
using Miriway = MiriwaySession;

// The program starts with only a Wayland display, and its clicks reach a
// native Wayland window through the compositor's virtual pointer, with the
// waits the fields set; Stop ends them; closing ends the process at once.
TEST_F(Sway, ClicksReachANativeWaylandWindowWithTheSetWaits)
{
    // The focus starts in the delay field; Tab walks variance, Start, Stop.
    type({"-M", "ctrl", "a", "-m", "ctrl", "40"});
    type({"-k", "Tab", "-M", "ctrl", "a", "-m", "ctrl", "0"});
    type({"-k", "Tab"});
    std::size_t before = clicks_after(300ms);
    type({"-k", "space"}); // Start (F5)
    std::size_t running = clicks_after(2000ms);
    ASSERT_GE(running - before, 20u) << "clicks must arrive in the Wayland window";
    std::vector<long long> gaps;
    for (std::size_t i = before + 1; i < running; ++i) {
        gaps.push_back(clicks_us[i] - clicks_us[i - 1]);
        // Stamped by the program as it sends, in whole milliseconds,
        // truncated: a wait of at least 40 ms never shows as less.
        EXPECT_GE(clicks_sent_ms[i] - clicks_sent_ms[i - 1], 40u) << "no wait shorter than the set 40 ms";
    }
    expect_waits_of(gaps, 40'000); // as they arrived in the target

    // Each click gives the target the keyboard focus. Move the cursor to the
    // empty lower part of the program's own window, give it the focus back,
    // then Stop.
    ASSERT_EQ(swaymsg("seat - cursor set 960 650"), 0);
    ASSERT_EQ(swaymsg(program_criteria + " focus"), 0);
    std::this_thread::sleep_for(200ms);
    type({"-k", "Tab", "-k", "space"}); // from Start to Stop (F9), pressed
    std::size_t stopped = clicks_after(300ms);
    EXPECT_EQ(clicks_after(500ms), stopped) << "no click after Stop and the current wait";

    // Start again, then close the window with the compositor: the process
    // ends at once and no click follows.
    type({"-M", "shift", "-k", "Tab", "-m", "shift", "-k", "space"});
    ASSERT_EQ(swaymsg("seat - cursor set 320 360"), 0);
    ASSERT_GT(clicks_after(300ms), stopped) << "started again";
    ASSERT_EQ(swaymsg(program_criteria + " kill"), 0);
    int status = -1;
    ASSERT_TRUE(program_exited_within(2s, status)) << "closing must end the process";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::size_t closed = clicks_after(100ms);
    EXPECT_EQ(clicks_after(500ms), closed) << "no click after the window closed";
}

// F5 and F9, bound in sway's configuration to the program's actions, start
// and stop clicking while the native Wayland target has the focus; sway
// keeps the bound keys from it, and an unbound key still reaches it. (wtype
// gives each key a code of its own keymap, so keys are counted, not named.)
TEST_F(Sway, F5AndF9BoundToTheActionsStartAndStopClickingFromAnotherWindow)
{
    type({"-M", "ctrl", "a", "-m", "ctrl", "40"});
    type({"-k", "Tab", "-M", "ctrl", "a", "-m", "ctrl", "0"});
    ASSERT_EQ(swaymsg("[app_id=\"pendravex-test-target\"] focus"), 0);
    std::this_thread::sleep_for(200ms);
    read_target();
    std::size_t keys_before = target_keys.size();
    type({"-k", "F6"});
    std::size_t before = clicks_after(300ms);
    ASSERT_EQ(target_keys.size(), keys_before + 1) << "an unbound key reaches the focused window";

    type({"-k", "F5"});
    std::size_t running = clicks_after(1500ms);
    ASSERT_GE(running - before, 10u) << "F5 did not start clicking";
    for (std::size_t i = before + 1; i < running; ++i)
        EXPECT_GE(clicks_sent_ms[i] - clicks_sent_ms[i - 1], 40u) << "no wait shorter than the set 40 ms";
    type({"-k", "F9"});
    std::size_t stopped = clicks_after(300ms);
    EXPECT_EQ(clicks_after(500ms), stopped) << "F9 did not stop clicking";
    EXPECT_EQ(target_keys.size(), keys_before + 1) << "sway keeps F5 and F9 from the focused window";
}

// Clicks reach a native window through labwc's virtual pointer, and F5 and
// F9, bound with <keybind> to the program's actions, start and stop them
// while that window has the focus, which does not get the keys.
TEST_F(Labwc, ClicksArriveAndTheBoundF5AndF9StartAndStopThemFromAnotherWindow)
{
    start_click_target();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(target_comes_to(true)) << "the target did not get the focus";
    launch_program();
    ASSERT_TRUE(target_comes_to(false)) << "the program's window did not open with the focus";
    // The focus starts in the delay field; Tab moves to the variance.
    type({"-M", "ctrl", "a", "-m", "ctrl", "60"});
    type({"-k", "Tab", "-M", "ctrl", "a", "-m", "ctrl", "0"});

    std::size_t before = clicks_after(300ms);
    type({"-k", "F5"});
    std::size_t running = clicks_after(1500ms);
    ASSERT_GE(running - before, 5u) << "F5 did not start clicking, or the clicks did not arrive";
    for (std::size_t i = before + 1; i < running; ++i)
        EXPECT_GE(clicks_sent_ms[i] - clicks_sent_ms[i - 1], 60u) << "no wait shorter than the set 60 ms";
    ASSERT_TRUE(target_comes_to(true)) << "a click did not give the target the focus";

    std::size_t keys_before = (read_target(), target_keys.size());
    type({"-k", "F6"});
    read_target();
    EXPECT_EQ(target_keys.size(), keys_before + 1) << "an unbound key reaches the focused window";
    type({"-k", "F9"});
    std::size_t stopped = clicks_after(300ms);
    EXPECT_EQ(clicks_after(500ms), stopped) << "F9 did not stop clicking";
    type({"-k", "F5"});
    EXPECT_GT(clicks_after(500ms), stopped) << "F5 typed into the target did not start clicking";
    type({"-k", "F9"});
    stopped = clicks_after(300ms);
    EXPECT_EQ(clicks_after(500ms), stopped) << "F9 typed into the target did not stop clicking";
    EXPECT_EQ(target_keys.size(), keys_before + 1) << "labwc keeps F5 and F9 from the focused window";
}

// Clicks reach a native window through Miriway's virtual pointer, once its
// configuration adds it, and F5 and F9, bound to the program's actions in
// its settings, start and stop them from that window, which never gets
// their presses (it does get their releases): at once, after a pause, and
// in a quick pair.
TEST_F(Miriway, ClicksArriveAndTheBoundF5AndF9StartAndStopThemFromAnotherWindow)
{
    // The target covers the output; the cursor rests in its corner, away
    // from the middle, where the program's window opens with the focus.
    start_click_target();
    ASSERT_FALSE(HasFatalFailure());
    move_cursor_to(40, output_height - 40);
    launch_program();
    ASSERT_TRUE(target_comes_to(false)) << "the program's window did not open with the focus";
    // The focus starts in the delay field; Tab moves to the variance.
    replace_field_text("60");
    type_key(KEY_TAB);
    replace_field_text("0");

    std::size_t before = clicks_after(300ms);
    type_key(KEY_F5);
    std::size_t running = clicks_after(1500ms);
    ASSERT_GE(running - before, 5u) << "F5 did not start clicking, or the clicks did not arrive";
    for (std::size_t i = before + 1; i < running; ++i)
        EXPECT_GE(clicks_sent_ms[i] - clicks_sent_ms[i - 1], 60u) << "no wait shorter than the set 60 ms";
    std::vector<long long> gaps;
    for (std::size_t i = before + 1; i < running; ++i)
        gaps.push_back(clicks_us[i] - clicks_us[i - 1]);
    expect_waits_of(gaps, 60'000);
    ASSERT_TRUE(target_comes_to(true)) << "a click did not give the target the focus";

    std::size_t keys_before = (read_target(), target_keys.size());
    std::size_t releases_before = target_key_releases.size();
    type_key(KEY_F6);
    read_target();
    EXPECT_EQ(target_keys.size(), keys_before + 1) << "an unbound key reaches the focused window";
    type_key(KEY_F9);
    std::size_t stopped = clicks_after(300ms);
    EXPECT_EQ(clicks_after(500ms), stopped) << "F9 did not stop clicking";

    std::this_thread::sleep_for(5s); // nothing typed meanwhile
    type_key(KEY_F5);
    std::size_t restarted = clicks_after(500ms);
    EXPECT_GT(restarted, stopped) << "F5 after a pause did not start clicking";
    type_key(KEY_F9);
    stopped = clicks_after(300ms);
    EXPECT_EQ(clicks_after(500ms), stopped) << "F9 after F5 did not stop clicking";

    // F5 and F9 a moment apart, as a user taps them: clicks start, then end.
    type_key(KEY_F5);
    std::this_thread::sleep_for(100ms);
    type_key(KEY_F9);
    std::size_t paired = clicks_after(300ms);
    EXPECT_GT(paired, stopped) << "the first of a quick pair, F5, did not start clicking";
    EXPECT_EQ(clicks_after(500ms), paired) << "the second of a quick pair, F9, did not stop clicking";
    EXPECT_EQ(target_keys.size(), keys_before + 1) << "Miriway keeps F5 and F9 from the focused window";
    // It keeps only their presses: the focused window gets each release.
    auto released = [&](unsigned code) {
        return std::count(target_key_releases.begin() + releases_before, target_key_releases.end(), code);
    };
    EXPECT_EQ(released(KEY_F5), 2) << "releases of F5 the focused window got, of 2 typed";
    EXPECT_EQ(released(KEY_F9), 3) << "releases of F9 the focused window got, of 3 typed";
}

} // namespace

// labwc is not in Debian 12, Miriway only in Debian's testing release: each
// suite runs where its compositor is installed, so that nothing is skipped
// and counted as passed.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (const auto& [compositor, suite] :
         {std::pair{"labwc", "Labwc.*"}, std::pair{"miriway-shell", "Miriway.*"}}) {
        if (fs::exists(fs::path("/usr/bin") / compositor))
            continue;
        std::string filter = GTEST_FLAG_GET(filter);
        GTEST_FLAG_SET(filter, filter + (filter.find('-') == std::string::npos ? "-" : ":") + suite);
        std::printf("%s is not installed: its cases do not run here\n", compositor);
    }
    return RUN_ALL_TESTS();
}
