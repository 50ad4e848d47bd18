// One Pendravex per session, and the desktop's door to it, on a virtual X
// server with a session bus of the test's own, whose services include the
// program as its D-Bus service file starts it: a second launch, the
// desktop's key bindings through GLib's gapplication and gdbus, and a
// launch by D-Bus activation for an action.

#include "program_fixture.h"
#include "run_to_end.h"
#include "wait_checks.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string app_id = PENDRAVEX_APP_ID;
const std::string object_path = PENDRAVEX_APP_PATH;

// A desktop key binding's command, as the README gives it.
int run_action(const std::string& action)
{
    return run_to_end({"gapplication", "action", app_id, action});
}

// ActivateAction called with gdbus, arguments as gdbus reads them.
int call_activate_action(const std::string& action, const std::string& parameter)
{
    return run_to_end({"gdbus", "call", "--session", "--dest", app_id, "--object-path", object_path,
                       "--method", "org.freedesktop.Application.ActivateAction", action, parameter, "{}"});
}

class SingleInstance : public Program {
  protected:
    void SetUp() override
    {
        Program::SetUp();
        if (!HasFatalFailure())
            set_fixed_wait_and_focus_target("50");
    }

    // Clicks from now on, for the given time, and their intervals.
    std::vector<long> intervals_within(std::chrono::milliseconds duration)
    {
        std::size_t before = collect_clicks(0ms).size();
        return intervals_from(collect_clicks(duration), before);
    }

    // No click after a stop, once the wait under way is over.
    void expect_stopped()
    {
        x_time stopped = server_time();
        auto clicks = collect_clicks(400ms);
        EXPECT_EQ(count_after(clicks, stopped + 50 + 100), 0u) << "clicks went on after the stop";
        EXPECT_EQ(collect_clicks(300ms).size(), clicks.size());
    }
};

TEST_F(SingleInstance, ASecondLaunchBringsTheFirstForwardAndEndsSoF5StartsOneClicker)
{
    ASSERT_NE(focused_window(), window);
    EXPECT_EQ(run_to_end({PENDRAVEX_BINARY}, std::chrono::seconds(15)), 0)
        << "the second launch did not end by itself";
    EXPECT_EQ(count_shown_windows("Pendravex"), 1) << "a second window opened";
    EXPECT_TRUE(program_is_running());
    EXPECT_EQ(focused_window(), window) << "the first window did not come forward";

    focus_target();
    press_key("F5");
    auto gaps = intervals_within(1000ms);
    ASSERT_GE(gaps.size(), 8u);
    expect_server_waits_of(gaps, 50); // two clickers would halve the intervals
    press_key("F9");
    expect_stopped();
}

TEST_F(SingleInstance, TheDesktopsActionsStartAndStopClickingAsF5AndF9Do)
{
    ASSERT_EQ(run_action("start-clicking"), 0);
    auto gaps = intervals_within(1000ms);
    ASSERT_GE(gaps.size(), 8u) << "start-clicking did not start clicking";
    expect_server_waits_of(gaps, 50);
    EXPECT_EQ(run_action("start-clicking"), 0);
    expect_server_waits_of(intervals_within(500ms), 50); // still one worker
    EXPECT_NE(focused_window(), window) << "an action does not take the focus";

    ASSERT_EQ(run_action("stop-clicking"), 0);
    expect_stopped();
    EXPECT_EQ(run_action("stop-clicking"), 0) << "stop while stopped is no error";
}

// What the interface does not take is refused and changes nothing.
TEST_F(SingleInstance, UnknownActionsAndParametersAreRefusedAndChangeNothing)
{
    std::size_t before = collect_clicks(0ms).size();
    struct refused_call {
        const char* action;
        const char* parameter;
    };
    for (refused_call call : {refused_call{"explode", "@av []"}, refused_call{"start-clicking", "[<1>]"},
                              refused_call{"start-clicking", "[<'now'>]"}, refused_call{"", "@av []"},
                              refused_call{"Start-Clicking", "@av []"}}) {
        EXPECT_NE(call_activate_action(call.action, call.parameter), 0)
            << call.action << " " << call.parameter << " was accepted";
    }
    EXPECT_NE(run_action("explode"), 0);
    EXPECT_NE(run_to_end({"gdbus", "call", "--session", "--dest", app_id, "--object-path", object_path,
                          "--method", "org.freedesktop.Application.Quit"}),
              0);
    // Opening answers, and opens nothing.
    EXPECT_EQ(run_to_end({"gdbus", "call", "--session", "--dest", app_id, "--object-path", object_path,
                          "--method", "org.freedesktop.Application.Open", "['file:///etc/passwd']", "{}"}),
              0);
    EXPECT_EQ(collect_clicks(600ms).size(), before) << "a refused call started clicking";
    EXPECT_TRUE(program_is_running());
    EXPECT_EQ(count_shown_windows("Pendravex"), 1);
}

// The process that owns the application id on the bus, or -1.
int owner_of_app_id()
{
    std::string command =
        "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
        "--method org.freedesktop.DBus.GetConnectionUnixProcessID " +
        app_id + " 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    unsigned pid = 0;
    bool found = out && std::fscanf(out, "(uint32 %u,)", &pid) == 1;
    if (out)
        pclose(out);
    return found ? static_cast<int>(pid) : -1;
}

class LaunchedByTheDesktop : public ::testing::Test {
  protected:
    void TearDown() override
    {
        if (int pid = owner_of_app_id(); pid > 0)
            kill(pid, SIGKILL);
    }
};

// With nothing running, an action starts Pendravex through its D-Bus
// service, as a desktop launches it; once its window is up, the action
// takes effect as F5 would.
TEST_F(LaunchedByTheDesktop, AnActionStartsPendravexWhichThenCarriesItOut)
{
    open_session();
    focus_target();
    // What a desktop's login gives the services the bus starts.
    std::string environment = std::string("{'DISPLAY': '") + std::getenv("DISPLAY") + "', 'XAUTHORITY': '" +
                              (std::getenv("XAUTHORITY") ? std::getenv("XAUTHORITY") : "") + "'}";
    ASSERT_EQ(run_to_end({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                          "/org/freedesktop/DBus", "--method",
                          "org.freedesktop.DBus.UpdateActivationEnvironment", environment}),
              0);
    ASSERT_EQ(owner_of_app_id(), -1);
    ASSERT_EQ(run_action("start-clicking"), 0);
    EXPECT_GT(owner_of_app_id(), 0) << "the bus did not start Pendravex";
    bool shown = false;
    for (int i = 0; i < 300 && !shown; ++i) {
        shown = find_window("Pendravex") != 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(shown) << "the window did not open";
    // At the default waits, of 950 to 1250 ms.
    std::size_t before = collect_clicks(0ms).size();
    EXPECT_GE(collect_clicks(3000ms).size(), before + 2) << "the action was not carried out";
    ASSERT_EQ(run_action("stop-clicking"), 0);
    std::size_t stopped = collect_clicks(1500ms).size();
    EXPECT_EQ(collect_clicks(1500ms).size(), stopped) << "clicks went on after stop-clicking";
}

} // namespace
