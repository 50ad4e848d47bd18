// One Pendravex at a time on Windows: a second launch brings the first
// forward and ends.

#include "run_to_end.h"
#include "wait_checks.h"
#include "windows/wine_program.h"

#include <gtest/gtest.h>

namespace {

// A second launch finds the first by its mutex, lets it take the
// foreground and ends; the one program left clicks as one.
TEST_F(WindowsBuild, ASecondLaunchBringsTheFirstForwardAndEndsSoF5StartsOneClicker)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "50", "0"), 0u);
    ASSERT_EQ(foreground_window(), "PendravexTestTarget\tPendravex test target");
    EXPECT_EQ(run_to_end({"wine", (windows_build / "pendravex.exe").string()}, 60s), 0)
        << "the second launch did not end by itself";
    EXPECT_EQ(count_shown_windows("Pendravex"), 1) << "a second window opened";
    EXPECT_TRUE(program_is_running());
    EXPECT_EQ(foreground_window(), "Pendravex\tPendravex") << "the first window did not come forward";

    focus_target_window();
    auto gaps = intervals_us_clicking_for(1500ms);
    ASSERT_GE(gaps.size(), 10u);
    expect_waits_of(gaps, 50'000); // two clickers would halve the intervals
}

// The first is found by its window's class, not by its title, which a
// folder or a browser tab of the same name may bear too: with such a window
// on top, a second launch still brings the first forward.
TEST_F(WindowsBuild, ASecondLaunchFindsTheFirstBesideAnotherWindowOfTheSameTitle)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "50", "0"), 0u);
    pid_t namesake = fork();
    if (namesake == 0) {
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        exec_command({"wine", (windows_build / "tests" / "wine_target.exe").string(), "Pendravex"});
    }
    for (int i = 0; i < 300 && count_shown_windows("Pendravex") < 2; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(count_shown_windows("Pendravex"), 2) << "the other window of that title did not open";
    focus_target_window();
    EXPECT_EQ(run_to_end({"wine", (windows_build / "pendravex.exe").string()}, 60s), 0)
        << "the second launch did not end by itself";
    EXPECT_EQ(foreground_window(), "Pendravex\tPendravex") << "the first window did not come forward";
    kill(namesake, SIGKILL);
    waitpid(namesake, nullptr, 0);
}

} // namespace
