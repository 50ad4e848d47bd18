// The real program under abuse: storms of starts, stops and edits, closing
// while keys are hammered, and a watch on every file and socket it opens.

#include "program_fixture.h"
#include "wait_checks.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Counts the entries of /proc/<pid>/task, where Linux keeps one directory for each thread of a
// process. Names that begin with a dot are left out, so "." and ".." add nothing. A process that
// has already gone has no such directory, and the result is then 0.
int thread_count(int pid)
{
    int count = 0;
    std::string path = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* tasks = opendir(path.c_str())) {
        while (dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// The rows of the window in which two captures differ.
std::vector<int> rows_that_differ(const std::vector<unsigned>& a, const std::vector<unsigned>& b, int width)
{
    std::vector<int> rows;
    // Pixels lie row after row, so row y begins at y * width. The loop ends with the shorter
    // capture, and rows that only the longer one has are not reported.
    for (std::size_t y = 0; y * width < a.size() && y * width < b.size(); ++y)
        for (int x = 0; x < width; ++x)
            if (a[y * width + x] != b[y * width + x]) {
                // One differing pixel is enough to list a row, and the break keeps each row in the
                // list once.
                rows.push_back(static_cast<int>(y));
                break;
            }
    return rows;
}

// Compares just the listed rows, so changes elsewhere in the window, such as an edited number, do
// not count. The at() calls throw if a capture is too small for a listed row, instead of reading
// past its end. An empty list of rows compares as equal.
bool same_rows(const std::vector<unsigned>& a, const std::vector<unsigned>& b, const std::vector<int>& rows,
               int width)
{
    for (int y : rows)
        for (int x = 0; x < width; ++x)
            if (a.at(std::size_t(y) * width + x) != b.at(std::size_t(y) * width + x))
                return false;
    return true;
}

class Reliability : public Program {};

// How a storm ends: with a start or with a stop, pressed as its last key.
class Storm : public Reliability, public ::testing::WithParamInterface<bool> {};

TEST_P(Storm, OfStartsStopsAndEditsEndsInTheLastCommandsState)
{
    int pid = program_pid();
    ASSERT_GT(pid, 0);
    int width = window_width(window);

    // The focus stays in the program's window; its tab chain is delay,
    // variance, Start, Stop. Settle on 20 ms and learn what the status line
    // looks like in each state.
    replace_field_text("20");
    // Variance 0 leaves the delay as the only wait, which the final check of the intervals relies
    // on. Shift+Tab then returns the focus to the delay field, the place where focus_at starts
    // counting.
    press_key("Tab");
    replace_field_text("0");
    press_key("Tab", {"Shift_L"});
    // Taken before the first start, while no worker runs. The checks at the end compare the thread
    // count with this one.
    int idle_threads = thread_count(pid);
    press_key("F5");
    collect_clicks(300ms);
    // Both looks are captured with the same focus and the same numbers in the fields, so the rows
    // in which they differ are those that tell running from stopped.
    auto running_look = capture_window(window);
    press_key("F9");
    collect_clicks(300ms);
    auto stopped_look = capture_window(window);
    auto status_rows = rows_that_differ(running_look, stopped_look, width);
    // With no differing row, the later calls of same_rows would compare nothing and pass.
    ASSERT_FALSE(status_rows.empty());

    // The seed is fixed and the numbers are used raw, without a library distribution, so each run
    // draws the same actions and sleeps. What still varies is how they fall against the program's
    // own timing.
    std::mt19937 random(20261215);
    set_typing_pause(0ms);
    // The test's own record of the focus, not read back from the window. It holds only as long as
    // nothing but move_focus_to moves the focus, so any new action that presses Tab has to go
    // through it.
    int focus_at = 0; // 0 delay, 1 variance, 2 Start, 3 Stop
    auto move_focus_to = [&](int target) {
        while (focus_at < target) {
            press_key("Tab");
            ++focus_at;
        }
        while (focus_at > target) {
            press_key("Tab", {"Shift_L"});
            --focus_at;
        }
    };
    // Follows what was last typed into the delay field. Its final value is the wait that the
    // clicks are held to after the storm.
    std::string delay = "20";
    int presses = 0;
    for (int action = 0; action < 3000; ++action) {
        switch (random() % 6) {
        case 0:
        case 1:
            press_key("F5");
            break;
        case 2:
        case 3:
            press_key("F9");
            break;
        case 4:
            // 2 + random() % 2 picks Start (2) or Stop (3), and space then presses the focused
            // button. This takes the button's path to the command instead of the hot key's.
            move_focus_to(2 + static_cast<int>(random() % 2));
            press_key("space");
            break;
        case 5:
            move_focus_to(0);
            // random() % 11 is 0 to 10, so the delay lies between 15 and 25 ms. The edit may
            // happen while clicking is on.
            delay = std::to_string(15 + random() % 11);
            replace_field_text(delay);
            break;
        }
        ++presses;
        // Sleeps 0 to 2999 microseconds, about 1.5 ms on average. Over 3000 actions that adds some
        // 4.5 s, and commands often follow each other faster than a single wait of 15 ms or more.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    }
    // The last command decides.
    bool should_run = GetParam();
    // A function key ends the storm because, as in the storm itself, it is sent whatever control
    // has the focus.
    press_key(should_run ? "F5" : "F9");
    set_typing_pause(15ms);
    collect_clicks(500ms); // longer than any wait in the storm

    RecordProperty("presses", presses);
    // collect_clicks gives the running total here, not just the new clicks. After a stop, the size
    // must therefore be the same a second later, and after a start the intervals are counted from
    // this index on.
    std::size_t settled = collect_clicks(0ms).size();
    auto after = collect_clicks(1000ms);
    if (should_run) {
        auto gaps = intervals_from(after, settled);
        // At the longest delay, 25 ms, one second holds about 40 clicks. Asking for 20 intervals
        // leaves room for a slow machine and still rules out clicking that has stalled.
        ASSERT_GE(gaps.size(), 20u) << "the last command was a start";
        // A second worker would put clicks closer together than the wait.
        expect_server_waits_of(gaps, std::stol(delay));
        EXPECT_EQ(thread_count(pid), idle_threads + 1) << "exactly one worker";
        EXPECT_TRUE(same_rows(capture_window(window), running_look, status_rows, width));
    } else {
        EXPECT_EQ(after.size(), settled) << "the last command was a stop";
        EXPECT_EQ(thread_count(pid), idle_threads) << "no worker left";
        EXPECT_TRUE(same_rows(capture_window(window), stopped_look, status_rows, width));
    }

    // Still responsive.
    press_key(should_run ? "F9" : "F5");
    std::size_t before = collect_clicks(300ms).size();
    auto later = collect_clicks(500ms);
    if (should_run)
        EXPECT_EQ(later.size(), before);
    else
        EXPECT_GT(later.size(), before + 5);
}

// Runs the storm twice, since a lost start and a lost stop show up in different checks.
INSTANTIATE_TEST_SUITE_P(Endings, Storm, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "EndingOnAStart" : "EndingOnAStop";
                         });

TEST_F(Reliability, ClosingWhileKeysAreHammeredEndsAtOnceWithoutAnotherClick)
{
    replace_field_text("5");
    press_key("Tab");
    replace_field_text("0");
    press_key("Tab", {"Shift_L"});
    press_key("F5");
    collect_clicks(200ms);
    set_typing_pause(0ms);
    // A fallback value, used only if the program ends before the twentieth key and the close is
    // not requested by the loop.
    auto asked = std::chrono::steady_clock::now();
    for (int i = 0; i < 200 && program_is_running(); ++i) {
        // Even turns press F5 and odd ones F9. At turn 20 a start has just been sent, so the close
        // request arrives on top of a fresh start, and the keys go on after it for as long as the
        // program runs.
        press_key(i % 2 ? "F9" : "F5");
        if (i == 20) {
            asked = std::chrono::steady_clock::now();
            request_close(window);
        }
    }
    set_typing_pause(15ms);
    // The wait is longer than the second allowed below, so that a slow exit is told apart from a
    // hang.
    ASSERT_TRUE(await_program_exit(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    EXPECT_EQ(program_exit_status(), 0);
    // Clicks that were already on their way are counted first. Whatever comes in the next 500 ms
    // would have been sent after the exit.
    std::size_t at_exit = collect_clicks(0ms).size();
    EXPECT_EQ(collect_clicks(500ms).size(), at_exit) << "no click once the process is gone";
}

} // namespace

namespace {

// What a whole session under strace shows the program opening.
class UnderStrace : public ::testing::Test {
  protected:
    // Runs even when an ASSERT has ended the test early. The plain command is put back so that
    // later tests in this process do not launch the program under strace.
    void TearDown() override
    {
        kill_program();
        set_program_command({PENDRAVEX_BINARY});
    }
};

// rfind with position 0 can match only at the start of the path. These are plain string prefixes
// and not whole folder names, so "/lib" also covers "/lib64".
bool starts_with_any(const std::string& path, std::initializer_list<const char*> prefixes)
{
    for (const char* prefix : prefixes)
        if (path.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// "1234  openat(AT_FDCWD, ..." gives "openat".
std::string call_name(const std::string& line)
{
    // With -f, strace puts the process id in front of each call, and the digits and spaces are
    // skipped here. A line without an opening parenthesis, such as one reporting an exit, gives ""
    // and matches none of the branches in the test.
    std::size_t start = line.find_first_not_of("0123456789 ");
    std::size_t paren = line.find('(', start);
    return start == std::string::npos || paren == std::string::npos ? "" : line.substr(start, paren - start);
}

// The first quoted string after marker ("" if none).
std::string quoted_after(const std::string& line, const char* marker)
{
    // A step that finds nothing hands npos on to the next, so any missing piece ends in "". The
    // search for the quote starts at the marker and skips what stands between:
    // sun_path=@"/tmp/.X11-unix/X0" gives the path without the @.
    std::size_t at = line.find(marker);
    std::size_t open = at == std::string::npos ? at : line.find('"', at);
    std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    return close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

TEST_F(UnderStrace, OpensNothingForWritingAndNoSocketButTheDisplay)
{
    open_session();
    std::string log = (std::filesystem::temp_directory_path() / "pendravex-strace.log").string();
    // If strace could not start, the log of an earlier run would otherwise be read as this one's.
    std::filesystem::remove(log);
    // -f is needed for the worker thread's calls, and for the execve of anything the program might
    // start. The trace list must name each call that the loop below judges, since a call missing
    // from it would not reach the log.
    set_program_command(
        {"strace", "-f", "-qq", "-o", log, "-e",
         "trace=open,openat,creat,socket,connect,mkdir,mkdirat,rename,renameat,unlink,unlinkat,execve",
         PENDRAVEX_BINARY});
    x_window window = launch_program(PENDRAVEX_SOURCE_DIR); // where the images are
    ASSERT_NE(window, 0u);
    focus(window);
    replace_field_text("30");
    press_key("Tab");
    replace_field_text("0");
    press_key("F5");
    collect_clicks(500ms);
    press_key("F9");
    collect_clicks(300ms);
    request_close(window);
    // The log is read only after the exit, when it holds the whole session, the shutdown included.
    ASSERT_TRUE(await_program_exit(10s));

    std::ifstream trace(log);
    ASSERT_TRUE(trace.good());
    const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    std::string line;
    int lines = 0;
    int sockets = 0;
    int programs_run = 0;
    bool read_logo = false;
    while (std::getline(trace, line)) {
        ++lines;
        std::string call = call_name(line);
        // strace writes a failed call as ") = -1" followed by the error's name.
        bool failed = line.find(") = -1") != std::string::npos;
        if (call == "open" || call == "openat") {
            std::string path = quoted_after(line, "(");
            // Finds the end of the quoted path and takes what follows up to the next comma or
            // parenthesis. For openat(AT_FDCWD, "/etc/passwd", O_RDONLY|O_CLOEXEC) = 3 that is
            // O_RDONLY|O_CLOEXEC. The 3 added to after_path skips the closing quote, the comma and
            // the space.
            std::size_t after_path = line.find("\", ", line.find('"') + 1);
            std::string flags = after_path == std::string::npos ? "" : line.substr(after_path + 3);
            flags = flags.substr(0, flags.find_first_of(",)"));
            // These three checks come before the list of expected paths and apply to failed opens
            // too, so an attempt to write counts wherever it points.
            EXPECT_EQ(flags.find("O_WRONLY"), std::string::npos) << line;
            EXPECT_EQ(flags.find("O_RDWR"), std::string::npos) << line;
            EXPECT_EQ(flags.find("O_CREAT"), std::string::npos) << line;
            read_logo = read_logo || path.find("images/lgfin.png") != std::string::npos;
            bool expected_read = starts_with_any(path, {"/etc/ld.so",
                                                        "/lib",
                                                        "/usr/lib",
                                                        "/usr/share/fonts",
                                                        "/etc/fonts",
                                                        "/usr/share/fontconfig",
                                                        "/var/cache/fontconfig",
                                                        "/usr/share/X11",
                                                        "/usr/share/locale",
                                                        "/usr/share/icons",
                                                        "/usr/share/mime",
                                                        "/usr/share/qt6",
                                                        "/etc/xdg",
                                                        "/proc/",
                                                        "/sys/",
                                                        "/dev/",
                                                        "/usr/share/zoneinfo",
                                                        "/etc/localtime",
                                                        "/tmp/runtime-",
                                                        "/run/user/",
                                                        "/root/.cache/fontconfig",
                                                        "/root/.config/",
                                                        "/root/.local/share/",
                                                        "/root/.Xauthority",
                                                        "/root/.Xdefaults",
                                                        "/root/.icons",
                                                        "/tmp/xvfb-run",
                                                        "/usr/share/themes",
                                                        "/usr/share/pixmaps",
                                                        "/etc/nsswitch.conf",
                                                        "/usr/local/share/fonts",
                                                        "/var/lib/dbus/machine-id",
                                                        "/etc/machine-id",
                                                        "/etc/passwd",
                                                        "/etc/group"}) ||
                                 path.find("images/lgfin.png") != std::string::npos ||
                                 path.find("images/bond.ico") != std::string::npos ||
                                 path.find(".Xauthority") != std::string::npos;
            // Failed opens are only look-ups (Qt probing for plugins, say).
            EXPECT_TRUE(expected_read || failed) << "unexpected file: " << line;
        } else if (call == "mkdir" && failed && runtime_dir && quoted_after(line, "(") == runtime_dir) {
            // Qt makes sure the session's runtime directory exists.
        } else if (call == "creat" || call.rfind("mkdir", 0) == 0 || call.rfind("rename", 0) == 0 ||
                   call.rfind("unlink", 0) == 0) {
            // A failed attempt counts here too, unlike a failed open for reading. The exception
            // for the runtime directory must stay above this branch, or its mkdir would end up
            // here. The prefix tests also take in mkdirat, renameat and unlinkat.
            ADD_FAILURE() << "changes the file system: " << line;
        } else if (call == "execve") {
            // strace's own launch of the program is the one execve expected, so a second one would
            // be a program that it started.
            ++programs_run;
        } else if (call == "socket") {
            ++sockets;
            EXPECT_NE(line.find("socket(AF_UNIX,"), std::string::npos) << line;
        } else if (call == "connect" && line.find("/nscd/socket") != std::string::npos) {
            // glibc asks its name-service cache about the user first; no
            // connection is made unless that local service runs.
        } else if (call == "connect" && runtime_dir &&
                   quoted_after(line, "sun_path=") == std::string(runtime_dir) + "/bus") {
            // Qt's accessibility bridge asks the session bus whether a screen
            // reader runs; local to the desktop session, not a network.
        } else if (call == "connect" && runtime_dir &&
                   quoted_after(line, "sun_path=") == std::string(runtime_dir) + "/wayland-0") {
            // The mouse looks for a Wayland compositor first, at the
            // session's default display; here there is none.
        } else if (call == "connect") {
            // Gets only the connects that the branches above did not take. What is left must go to
            // an X server's local socket.
            EXPECT_NE(line.find("sa_family=AF_UNIX"), std::string::npos) << line;
            EXPECT_NE(quoted_after(line, "sun_path=").find("/tmp/.X11-unix/X"), std::string::npos)
                << "not the display: " << line;
        }
    }
    // An empty or cut-off log would satisfy the checks in the loop without having tested anything.
    EXPECT_GT(lines, 50) << "strace saw the session";
    EXPECT_TRUE(read_logo);
    EXPECT_GE(sockets, 1);
    EXPECT_EQ(programs_run, 1) << "the program itself, and nothing it starts";
}

} // namespace

namespace {

// The program on a display of the test's choosing, with its standard error.
struct Outcome {
    bool exited;
    // The exit code, or 128 plus the signal's number if a signal ended the program, so 139 stands
    // for SIGSEGV (11). It stays -1 if the program did not exit in time or could not be launched
    // for want of a pipe.
    int status;
    std::string error_output;
};

// Runs the program with its standard error in a pipe and polls for its end until the time allowed
// is up. A null display removes DISPLAY altogether. A program still running at the limit is killed
// and reported with exited false, which one of the tests below counts as success.
Outcome run_on_display(const char* display, std::chrono::seconds allowed)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return {false, -1, ""};
    pid_t child = fork();
    if (child == 0) {
        dup2(pipe_ends[1], STDERR_FILENO);
        close(pipe_ends[0]);
        if (display) {
            setenv("DISPLAY", display, 1);
        } else {
            unsetenv("DISPLAY");
            unsetenv("XDG_RUNTIME_DIR"); // as outside any desktop session
        }
        unsetenv("WAYLAND_DISPLAY"); // an X session, or none at all
        execl(PENDRAVEX_BINARY, "pendravex", static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves out the exit handlers and buffered output that
        // the fork copied from the test process.
        _exit(127);
    }
    // The read loop below sees the end of the output only when no process holds the write end, and
    // this process's copy would keep it open for good.
    close(pipe_ends[1]);
    Outcome outcome{false, -1, ""};
    auto give_up = std::chrono::steady_clock::now() + allowed;
    while (std::chrono::steady_clock::now() < give_up) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            outcome.exited = true;
            outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    // Reaping the killed child also makes sure that its end of the pipe is closed before the
    // reading starts.
    if (!outcome.exited) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    // The output is read only after the program has ended, so it has to fit into the pipe's
    // buffer. The few lines expected here do.
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        outcome.error_output.append(buffer, static_cast<std::size_t>(got));
    close(pipe_ends[0]);
    return outcome;
}

// A private X server without one extension, for as long as the test runs.
class DisplayWithout : public ::testing::Test {
  protected:
    void start_server(const char* extension)
    {
        // Gives a number from 200 to 699, clear of the low numbers that desktops use, and spreads
        // test processes that run side by side. Process 1234 gets 200 + 234 = 434, hence display
        // ":434" and the socket X434.
        number = 200 + getpid() % 500;
        name = ":" + std::to_string(number);
        server = fork();
        if (server == 0) {
            execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                   "-extension", extension, static_cast<char*>(nullptr));
            _exit(127);
        }
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        // Waits up to 200 times 25 ms, 5 s in all, for the socket that clients connect to.
        for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(25ms);
        ASSERT_TRUE(std::filesystem::exists(socket)) << "Xvfb did not start";
    }

    void TearDown() override
    {
        // server is still -1 if no server was started, and kill(-1) would signal every process
        // that the user may signal.
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }

    int number = 0;
    std::string name;
    pid_t server = -1;
};

TEST(DisplayTrouble, WithoutAnyDisplayItSaysSoAndExits)
{
    Outcome outcome = run_on_display(nullptr, 10s);
    ASSERT_TRUE(outcome.exited) << "it must not hang";
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.error_output.find("X display"), std::string::npos) << outcome.error_output;
    EXPECT_NE(outcome.error_output.find("Wayland"), std::string::npos) << outcome.error_output;
    EXPECT_EQ(std::count(outcome.error_output.begin(), outcome.error_output.end(), '\n'), 1)
        << "one line of its own, nothing from the libraries: " << outcome.error_output;
}

TEST_F(DisplayWithout, XTestItSaysSoAndExits)
{
    start_server("XTEST");
    Outcome outcome = run_on_display(name.c_str(), 10s);
    ASSERT_TRUE(outcome.exited) << "it must not hang";
    // Any failure code will do, but 128 and above would mean that a signal ended the program.
    EXPECT_NE(outcome.status, 0);
    EXPECT_LT(outcome.status, 128) << "an exit, not a crash";
    EXPECT_NE(outcome.error_output.find("XTEST"), std::string::npos) << outcome.error_output;
}

// Xvfb cannot drop XInputExtension itself, but XInput 2 events travel as
// generic events; without that extension there is no XInput 2.
TEST_F(DisplayWithout, XInput2ItRunsWithoutHotKeys)
{
    start_server("Generic Event Extension");
    // Here the program is meant to outlast the 3 s. run_on_display then kills it, and exited stays
    // false.
    Outcome outcome = run_on_display(name.c_str(), 3s);
    EXPECT_FALSE(outcome.exited) << "exited with " << outcome.status << ": " << outcome.error_output;
}

} // namespace
