// The real program natively on real wlroots compositors: sway, and labwc
// where it is installed, each run headless under an unprivileged user (sway
// refuses to run as root), with no X display at all, and a session bus. A
// Wayland window of the tests' own lies under the cursor and records the
// clicks and keys that arrive; the program is driven through its window
// with keys typed by wtype, as a user would, and by F5 and F9 bound in the
// compositor's configuration to the program's actions, as the README tells
// users of these desktops to bind them.

#include "line_reader.h"
#include "wait_checks.h"
#include "wayland_session.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

fs::path runtime_dir;
pid_t session_bus = -1;
pid_t compositor = -1;
pid_t keyboard = -1;

// Whether done() comes to hold within the limit, looked at every 50 ms.
template <typename Done> bool comes_true(Done done, std::chrono::milliseconds limit = 10s)
{
    for (auto until = std::chrono::steady_clock::now() + limit; !done();) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The program's window, as sway's commands pick it.
const std::string program_criteria = "[app_id=\"" PENDRAVEX_APP_ID "\"]";

// The compositor's socket, whichever number it took.
std::string wayland_socket()
{
    for (const auto& entry : fs::directory_iterator(runtime_dir)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos)
            return entry.path().string();
    }
    return (runtime_dir / "wayland-none").string();
}

std::string sway_socket()
{
    for (const auto& entry : fs::directory_iterator(runtime_dir))
        if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0)
            return entry.path().string();
    return {};
}

// A child process with a Wayland-only session's environment and, if asked,
// its standard output on a pipe.
pid_t spawn(const std::vector<std::string>& command, int* output = nullptr)
{
    int pipe_ends[2] = {-1, -1};
    if (output && pipe(pipe_ends) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        if (output) {
            dup2(pipe_ends[1], STDOUT_FILENO);
            close(pipe_ends[0]);
        } else {
            int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
        }
        exec_in_wayland_session(command, runtime_dir.string(), wayland_socket());
    }
    if (output) {
        close(pipe_ends[1]);
        *output = pipe_ends[0];
        fcntl(*output, F_SETFL, O_NONBLOCK);
    }
    return child;
}

int run(const std::vector<std::string>& command)
{
    pid_t child = spawn(command);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int swaymsg(const std::string& message)
{
    return run({"swaymsg", "-s", sway_socket(), message});
}

std::string swaymsg_tree()
{
    std::string command = "swaymsg -s " + sway_socket() + " -t get_tree";
    FILE* out = popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    while (out && std::fgets(buffer, sizeof buffer, out))
        text += buffer;
    if (out)
        pclose(out);
    return text;
}

// Types keys into the focused window: wtype's own arguments.
void type(const std::vector<std::string>& keys)
{
    std::vector<std::string> command{"wtype"};
    command.insert(command.end(), keys.begin(), keys.end());
    ASSERT_EQ(run(command), 0);
    std::this_thread::sleep_for(150ms);
}

// The target's reports so far.
int target_output = -1;
std::string target_pending;
std::vector<long long> clicks_us;
std::vector<std::uint32_t> clicks_sent_ms; // the events' own stamps, from the sender
std::vector<unsigned> target_keys;         // evdev codes
bool target_ready = false;
bool target_focused = false;

void read_target()
{
    for (const std::string& text : read_complete_lines(target_output, target_pending)) {
        std::istringstream line(text);
        std::string kind;
        line >> kind;
        if (kind == "ready")
            target_ready = true;
        if (kind == "focused" || kind == "unfocused")
            target_focused = kind == "focused";
        long long us = 0;
        std::uint32_t sent_ms = 0;
        if (kind == "click" && line >> us >> sent_ms) {
            clicks_us.push_back(us);
            clicks_sent_ms.push_back(sent_ms);
        }
        unsigned key = 0;
        if (kind == "key" && line >> key)
            target_keys.push_back(key);
    }
}

std::size_t clicks_after(std::chrono::milliseconds wait)
{
    std::this_thread::sleep_for(wait);
    read_target();
    return clicks_us.size();
}

// A bound command as the compositor runs it: the program's action through
// GLib's tool, as the README gives it.
std::string action_command(const char* action)
{
    return std::string("gapplication action " PENDRAVEX_APP_ID " ") + action;
}

// One compositor's session for a suite of tests: a runtime directory and a
// session bus of its own, the compositor, a keyboard that stays, and the
// target; everything is ended, and the target's reports forgotten, after.
class WlrootsSession : public ::testing::Test {
  protected:
    static void open_runtime_dir_and_bus()
    {
        char dir_template[] = "/tmp/pendravex-wlroots-XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        runtime_dir = dir_template;
        passwd* nobody = getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        ASSERT_EQ(chown(runtime_dir.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        // A session bus that the programs the compositor starts (as nobody)
        // and the program under test (as root) can both use; it starts no
        // services (the desktops' own portals are not installed here).
        std::ofstream(runtime_dir / "bus.conf")
            << "<busconfig><type>session</type><listen>" << bus_address()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n";
        session_bus =
            spawn({"dbus-daemon", "--nofork", "--config-file=" + (runtime_dir / "bus.conf").string()});
        ASSERT_TRUE(comes_true([] { return fs::exists(runtime_dir / "bus"); }))
            << "the session bus did not start";
        setenv("DBUS_SESSION_BUS_ADDRESS", bus_address().c_str(), 1);
    }

    static std::string bus_address()
    {
        return "unix:path=" + (runtime_dir / "bus").string();
    }

    // The compositor, headless, as nobody, with nothing of this process's
    // environment but the session's.
    static void start_compositor(const std::vector<std::string>& command)
    {
        compositor = fork();
        if (compositor == 0) {
            int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            std::vector<std::string> words{"env",
                                           "-i",
                                           "PATH=/usr/bin:/bin",
                                           "HOME=" + runtime_dir.string(),
                                           "XDG_RUNTIME_DIR=" + runtime_dir.string(),
                                           "DBUS_SESSION_BUS_ADDRESS=" + bus_address(),
                                           "WLR_BACKENDS=headless",
                                           "WLR_RENDERER=pixman",
                                           "WLR_LIBINPUT_NO_DEVICES=1",
                                           "setpriv",
                                           "--reuid=nobody",
                                           "--regid=nogroup",
                                           "--clear-groups"};
            words.insert(words.end(), command.begin(), command.end());
            std::vector<char*> argv;
            for (std::string& word : words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        ASSERT_TRUE(comes_true([] { return fs::exists(wayland_socket()); }))
            << command[0] << " did not start";

        // The headless seat has no keyboard of its own; each wtype brings one
        // for as long as it runs. One that stays keeps the seat's keyboard,
        // and with it every window's, in place between the keys typed.
        keyboard = spawn({"wtype", "-s", "600000"});
    }

    static void start_target(const std::vector<std::string>& arguments = {})
    {
        std::vector<std::string> command{CLICK_TARGET_BINARY};
        command.insert(command.end(), arguments.begin(), arguments.end());
        spawn(command, &target_output);
        ASSERT_TRUE(comes_true([] { return (read_target(), target_ready); }))
            << "the test's own window did not appear";
    }

    static void TearDownTestSuite()
    {
        for (pid_t* child : {&keyboard, &compositor, &session_bus}) {
            if (*child > 0) {
                kill(*child, SIGTERM);
                waitpid(*child, nullptr, 0);
            }
            *child = -1;
        }
        if (target_output >= 0)
            close(target_output);
        target_output = -1;
        target_pending.clear();
        clicks_us.clear();
        clicks_sent_ms.clear();
        target_keys.clear();
        target_ready = false;
        target_focused = false;
        fs::remove_all(runtime_dir);
    }

    void TearDown() override
    {
        if (program > 0 && waitpid(program, nullptr, WNOHANG) == 0) {
            kill(program, SIGKILL);
            waitpid(program, nullptr, 0);
        }
    }

    bool program_exited_within(std::chrono::milliseconds limit, int& status)
    {
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (waitpid(program, &status, WNOHANG) == program) {
                program = -1;
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    pid_t program = -1;
};

class Sway : public WlrootsSession {
  protected:
    static void SetUpTestSuite()
    {
        open_runtime_dir_and_bus();
        ASSERT_FALSE(HasFatalFailure());
        // Clicks go to the window under the cursor, keys to the window that
        // has the focus: the test moves each on its own. F5 and F9 run the
        // program's actions, as the README has users of sway bind them.
        std::ofstream(runtime_dir / "config") << "output HEADLESS-1 resolution 1280x720\n"
                                                 "focus_follows_mouse no\n"
                                                 "bindsym F5 exec "
                                              << action_command("start-clicking") << "\nbindsym F9 exec "
                                              << action_command("stop-clicking") << "\n";
        chmod((runtime_dir / "config").c_str(), 0644);
        start_compositor({"sway", "-c", (runtime_dir / "config").string()});
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(comes_true([] { return !sway_socket().empty(); })) << "sway's IPC socket did not appear";
        // The target takes the left half of the screen, the program the right.
        start_target();
    }

    void SetUp() override
    {
        program = spawn({PENDRAVEX_BINARY});
        ASSERT_TRUE(comes_true([] {
            return swaymsg_tree().find("\"app_id\": \"" PENDRAVEX_APP_ID "\"") != std::string::npos;
        })) << "the program's window did not appear on sway";
        ASSERT_EQ(swaymsg(program_criteria + " focus"), 0);
        ASSERT_EQ(swaymsg("seat - cursor set 320 360"), 0); // over the target
        std::this_thread::sleep_for(300ms);
    }
};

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

// labwc has no command interface to place windows or the cursor: the
// target, fullscreen, covers the output, so that it lies under the cursor;
// the program's window opens over it and takes the focus, and a click gives
// it back to the target, as labwc focuses what is clicked.
class Labwc : public WlrootsSession {
  protected:
    static void SetUpTestSuite()
    {
        open_runtime_dir_and_bus();
        ASSERT_FALSE(HasFatalFailure());
        fs::create_directories(runtime_dir / "labwc");
        std::ofstream(runtime_dir / "labwc/rc.xml")
            << "<?xml version=\"1.0\"?>\n<labwc_config><keyboard>\n"
               "<keybind key=\"F5\"><action name=\"Execute\" command=\""
            << action_command("start-clicking")
            << "\"/></keybind>\n"
               "<keybind key=\"F9\"><action name=\"Execute\" command=\""
            << action_command("stop-clicking") << "\"/></keybind>\n</keyboard></labwc_config>\n";
        start_compositor({"labwc", "-C", (runtime_dir / "labwc").string()});
        ASSERT_FALSE(HasFatalFailure());
        start_target({"--fullscreen"});
    }

    // Waits until the target has, or has not, the keyboard focus.
    static bool target_comes_to(bool focused)
    {
        return comes_true([&] { return (read_target(), target_focused == focused); }, 5s);
    }
};

// Clicks reach a native window through labwc's virtual pointer, and F5 and
// F9, bound with <keybind> to the program's actions, start and stop them
// while that window has the focus, which does not get the keys.
TEST_F(Labwc, ClicksArriveAndTheBoundF5AndF9StartAndStopThemFromAnotherWindow)
{
    ASSERT_TRUE(target_comes_to(true)) << "the target did not get the focus";
    program = spawn({PENDRAVEX_BINARY});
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

} // namespace

// labwc is not in Debian 12; its suite runs where it is installed (the
// Debian 13 root), so that nothing is skipped and counted as passed.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!fs::exists("/usr/bin/labwc")) {
        std::string filter = GTEST_FLAG_GET(filter);
        GTEST_FLAG_SET(filter, filter + (filter.find('-') == std::string::npos ? "-" : ":") + "Labwc.*");
        std::printf("labwc is not installed: its cases do not run here\n");
    }
    return RUN_ALL_TESTS();
}
