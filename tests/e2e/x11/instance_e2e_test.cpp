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

// Whether done() comes true within the limit.
template <typename Condition> bool eventually(Condition done, std::chrono::milliseconds limit)
{
    auto give_up = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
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

// The second launch ends only once the first has answered: had it ended
// before, a desktop would take the launch as over while the first had not
// yet come forward. The first is held (stopped) while the second asks.
TEST_F(SingleInstance, ASecondLaunchWaitsForTheFirstsAnswerBeforeItEnds)
{
    ASSERT_EQ(kill(program_pid(), SIGSTOP), 0);
    pid_t second = fork();
    if (second == 0)
        exec_command({PENDRAVEX_BINARY});
    std::this_thread::sleep_for(2000ms);
    EXPECT_EQ(waitpid(second, nullptr, WNOHANG), 0) << "the second launch ended before the first answered";
    ASSERT_EQ(kill(program_pid(), SIGCONT), 0);
    int status = -1;
    for (int i = 0; i < 1500 && waitpid(second, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(10ms);
    if (status == -1) {
        kill(second, SIGKILL);
        waitpid(second, nullptr, 0);
        FAIL() << "the second launch did not end once the first answered";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(eventually([&] { return focused_window() == window; }, 30s))
        << "the first window did not come forward";
}

// A launch from a desktop that hands over a startup id (X11's
// DESKTOP_STARTUP_ID, "..._TIME<server time>") brings the first window
// forward with the time of that launch: an X server takes the focus only
// for a request stamped no earlier than the focus last moved, so a launch
// older than that leaves the focus where it is, and a newer one moves it.
TEST_F(SingleInstance, ASecondLaunchsStartupIdTimesTheFocusRequest)
{
    struct launch {
        const char* when;
        bool after_focus_moved;
    };
    for (launch row :
         {launch{"before the focus last moved", false}, launch{"after the focus last moved", true}}) {
        focus_target();
        std::this_thread::sleep_for(200ms);
        ASSERT_NE(focused_window(), window);
        x_time focus_moved = server_time();
        x_time launched = row.after_focus_moved ? focus_moved + 50 : 1;
        // A time the server has reached: it takes no request from its future.
        ASSERT_TRUE(eventually([&] { return server_time() > launched; }, 30s));
        std::string startup_id = "pendravex-test_TIME" + std::to_string(launched);
        EXPECT_EQ(run_to_end({"env", "DESKTOP_STARTUP_ID=" + startup_id, PENDRAVEX_BINARY},
                             std::chrono::seconds(15)),
                  0);
        bool forward = eventually([&] { return focused_window() == window; }, 1500ms);
        EXPECT_EQ(forward, row.after_focus_moved) << "a launch from " << row.when;
    }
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

// What the interface does not take is refused with the error a caller
// reads, and changes nothing.
TEST_F(SingleInstance, UnknownActionsAndParametersAreRefusedAndChangeNothing)
{
    std::size_t before = collect_clicks(0ms).size();
    const std::string invalid_args = "org.freedesktop.DBus.Error.InvalidArgs";
    const std::string unknown_method = "org.freedesktop.DBus.Error.UnknownMethod";
    auto gdbus_call = [&](const char* method, std::vector<std::string> arguments) {
        std::vector<std::string> command{"gdbus",     "call",     "--session",
                                         "--dest",    app_id,     "--object-path",
                                         object_path, "--method", std::string(method)};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    };
    struct refused_call {
        std::vector<std::string> command;
        std::string error;
    };
    const char* activate_action = "org.freedesktop.Application.ActivateAction";
    for (const refused_call& call : {
             refused_call{gdbus_call(activate_action, {"explode", "@av []", "{}"}), invalid_args},
             refused_call{gdbus_call(activate_action, {"start-clicking", "[<1>]", "{}"}), invalid_args},
             refused_call{gdbus_call(activate_action, {"start-clicking", "[<'now'>]", "{}"}), invalid_args},
             refused_call{gdbus_call(activate_action, {"", "@av []", "{}"}), invalid_args},
             refused_call{gdbus_call(activate_action, {"Start-Clicking", "@av []", "{}"}), invalid_args},
             refused_call{{"gapplication", "action", app_id, "explode"}, invalid_args},
             refused_call{gdbus_call("org.freedesktop.Application.Quit", {}), unknown_method},
         }) {
        std::string output;
        std::string command;
        for (const std::string& word : call.command)
            command += word + " ";
        EXPECT_NE(run_to_end(call.command, std::chrono::seconds(20), &output), 0) << command;
        EXPECT_NE(output.find(call.error), std::string::npos)
            << command << "was not refused with " << call.error << ": " << output;
    }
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
