// The Windows program under Wine as it clicks: what it imports, the waits
// it keeps, Windows 11's throttling while it clicks, and a window its clicks
// cannot reach.

#include "run_to_end.h"
#include "screen_checks.h"
#include "wait_checks.h"
#include "windows/wine_program.h"

#include <gtest/gtest.h>

namespace {

// Only KnownDLLs, which Windows takes from its own folder: the list the
// release's header check reads.
TEST_F(WindowsBuild, ImportsOnlyKnownDlls)
{
    std::ifstream list(PENDRAVEX_SOURCE_DIR "/tests/package/known-dlls");
    std::set<std::string> known_dlls;
    for (std::string line; std::getline(list, line);)
        if (!line.empty() && line[0] != '#')
            known_dlls.insert(line);
    ASSERT_FALSE(known_dlls.empty());
    FILE* dump =
        popen(("x86_64-w64-mingw32-objdump -p " + (windows_build / "pendravex.exe").string()).c_str(), "r");
    ASSERT_NE(dump, nullptr);
    std::vector<std::string> dlls;
    char line[512];
    while (std::fgets(line, sizeof line, dump)) {
        std::string text = line;
        auto at = text.find("DLL Name: ");
        if (at != std::string::npos)
            dlls.push_back(text.substr(at + 10, text.find_last_not_of("\r\n") - at - 9));
    }
    pclose(dump);
    ASSERT_FALSE(dlls.empty());
    for (std::string dll : dlls) {
        std::transform(dll.begin(), dll.end(), dll.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_TRUE(known_dlls.count(dll)) << dll << " is not a KnownDLL";
    }
}

// While clicking, the process opts out of Windows 11's throttling of hidden
// programs (execution speed, and the timer resolution); once stopped, it
// leaves it to Windows again.
TEST_F(WindowsAsUsersMeetIt, ClickingOptsOutOfPowerThrottlingUntilItStops)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "40", "0"), 0u);
    press_key("F5");
    ASSERT_TRUE(clicking_starts_within(5s));
    std::vector<std::string> throttling;
    for (const std::string& line : reported())
        if (line.rfind("power throttling", 0) == 0)
            throttling.push_back(line);
    EXPECT_EQ(throttling, std::vector<std::string>{"power throttling control 0x5 state 0"});
    press_key("F9");
    std::this_thread::sleep_for(500ms); // the wait under way ends first
    throttling.clear();
    for (const std::string& line : reported())
        if (line.rfind("power throttling", 0) == 0)
            throttling.push_back(line);
    EXPECT_EQ(throttling, (std::vector<std::string>{"power throttling control 0x5 state 0",
                                                    "power throttling control 0 state 0"}));
}

// A Start inside the last run's wait: the old run, ending after the new one
// has begun, leaves the throttling off while the new one clicks.
TEST_F(WindowsAsUsersMeetIt, AStartInsideTheLastWaitKeepsPowerThrottlingOff)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "1000", "0"), 0u);
    press_key("F5");
    std::size_t before = target_clicks_after(0ms);
    for (int i = 0; i < 50 && target_clicks_after(100ms) == before;)
        ++i;
    ASSERT_GT(target_clicks_after(0ms), before) << "F5 did not start clicking";
    press_key("F9");
    press_key("F5");                 // while the first run still waits out its second
    std::this_thread::sleep_for(2s); // the first run has ended meanwhile
    std::string last;
    for (const std::string& line : reported())
        if (line.rfind("power throttling", 0) == 0)
            last = line;
    EXPECT_EQ(last, "power throttling control 0x5 state 0") << "throttled again while the new run clicks";
    press_key("F9");
}

// A window that clicks cannot reach (its process runs as administrator; the
// tests' second program takes a title ending in "(as administrator)" for one): the
// window says so while the pointer is over it, and clicking goes on.
TEST_F(WindowsAsUsersMeetIt, OverAnAdministratorsWindowTheWindowSaysClicksCannotReachIt)
{
    x_window window = launch(fs::temp_directory_path(), "40", "0");
    ASSERT_NE(window, 0u);
    pid_t elevated = fork();
    if (elevated == 0) {
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        exec_command(
            {"wine", (windows_build / "tests" / "wine_target.exe").string(), "Setup (as administrator)"});
    }
    x_window admin = 0;
    for (int i = 0; i < 300 && !(admin = find_window("Setup (as administrator)")); ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_NE(admin, 0u) << "the administrator's window did not open";
    const std::string notice = "No clicks reach this window: it runs as administrator";
    auto shows_notice = [&] {
        for (const auto& [role, name] : read_accessible_controls())
            if (name == notice)
                return true;
        return false;
    };
    EXPECT_FALSE(shows_notice());
    press_key("F5");
    ASSERT_TRUE(clicking_starts_within(5s));
    int red_before = count_in_window(window, is_red); // running: the status line's symbol has none
    put_pointer_on(admin);
    bool shown = false;
    for (int i = 0; i < 50 && !(shown = shows_notice()); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(shown) << "the window did not say that clicks cannot reach the administrator's window";
    EXPECT_GT(count_in_window(window, is_red), red_before + 20) << "the line is not drawn in red";
    put_pointer_on(find_window("Pendravex test target"));
    EXPECT_TRUE(clicking_starts_within(5s)) << "clicking did not go on";
    bool gone = false;
    for (int i = 0; i < 50 && !(gone = !shows_notice()); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(gone) << "the line stayed over a window that clicks reach";
    EXPECT_EQ(count_in_window(window, is_red), red_before) << "red is left where the line was";
    press_key("F9");
    kill(elevated, SIGKILL);
    waitpid(elevated, nullptr, 0);
}

class WindowsWaits : public WindowsBuild, public ::testing::WithParamInterface<const char*> {};

TEST_P(WindowsWaits, IntervalsFollowTheSetting)
{
    const char* delay_ms = GetParam();
    ASSERT_NE(launch(fs::temp_directory_path(), delay_ms, "0"), 0u);
    std::size_t before = target_clicks_after(0ms);
    auto gaps = intervals_us_clicking_for(3000ms);
    ASSERT_GE(gaps.size(), 10u);
    expect_waits_of(gaps, std::stol(delay_ms) * 1000);
    // Measured at the sending end, where the target's own scheduling does not
    // blur it: whole milliseconds, truncated, which cannot make an interval
    // look shorter than a whole number of milliseconds that it lasted.
    for (std::size_t i = before + 1; i < target_click_sent_ms.size(); ++i)
        EXPECT_GE(target_click_sent_ms[i] - target_click_sent_ms[i - 1], std::stol(delay_ms))
            << "interval " << i - before << " was sent early";
}

INSTANTIATE_TEST_SUITE_P(Delays, WindowsWaits, ::testing::Values("10", "100"));

} // namespace
