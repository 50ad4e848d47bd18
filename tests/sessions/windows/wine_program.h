#pragma once

// The real Windows build under Wine on a virtual X server, for the Windows
// cases (tests/e2e/windows/): a Win32 target window of the tests' own
// (wine_target.exe) under the pointer reports the clicks and keys it
// receives; the probes read the window as Windows shows it; the program is
// the one that ships (WindowsBuild), or the tests' second program with its
// door (WindowsAsUsersMeetIt), where a case does to it what Windows does
// and Wine does not.

#include "line_reader.h"
#include "x_session.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

inline const fs::path windows_build = PENDRAVEX_WINDOWS_BUILD_DIR;
// The tests' second program: the program itself with the tests' door and
// its reports written out (tests/sessions/windows/test_door.cpp), for the
// cases that do to it what Windows does and Wine does not.
inline const fs::path program_for_tests = windows_build / "tests" / "pendravex_for_tests.exe";
// Makes the prefix WINEPREFIX names ready for the tests (a crash ends at once).
inline const std::string make_prefix = PENDRAVEX_SOURCE_DIR "/tests/sessions/windows/make-prefix";

// A prefix beside the tests' own, for a case that changes what the whole
// prefix sees (the screen's DPI, the fonts). Named after the tests' own, as
// a prefix belongs to the Wine that made it; one per purpose, not per case,
// as each holds a whole Windows (the better part of a gigabyte).
inline std::string prefix_beside_the_tests(const std::string& purpose)
{
    const char* own = std::getenv("WINEPREFIX");
    return (own && *own ? std::string(own) : (windows_build / "wineprefix").string()) + "-" + purpose;
}

// Makes PREFIX ready and has its screen report DPI from the next program on.
inline int make_prefix_at_dpi(const std::string& prefix, int dpi)
{
    std::string command = "WINEPREFIX=" + prefix + " " + make_prefix + " && WINEPREFIX=" + prefix +
                          " wine reg add 'HKCU\\Control Panel\\Desktop' /v LogPixels /t REG_DWORD /d " +
                          std::to_string(dpi) + " /f >/dev/null 2>&1 && WINEPREFIX=" + prefix +
                          " wineserver -w";
    return std::system(command.c_str());
}

// The target program and what it has reported so far.
inline pid_t target_pid = -1;
inline int target_output = -1;
inline std::string target_pending;
inline std::vector<long long> target_clicks_us;
inline std::vector<long> target_click_sent_ms; // the input's own time stamps
inline std::vector<unsigned> target_keys;

inline void read_target_reports()
{
    for (const std::string& text : read_complete_lines(target_output, target_pending)) {
        std::istringstream line(text);
        std::string kind;
        long long value = 0;
        long sent_ms = 0;
        line >> kind >> value >> sent_ms;
        if (kind == "click") {
            target_clicks_us.push_back(value);
            target_click_sent_ms.push_back(sent_ms);
        } else if (kind == "key") {
            target_keys.push_back(static_cast<unsigned>(value));
        }
    }
}

inline std::size_t target_clicks_after(std::chrono::milliseconds wait)
{
    std::this_thread::sleep_for(wait);
    read_target_reports();
    return target_clicks_us.size();
}

inline void start_target()
{
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    target_pid = fork();
    if (target_pid == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        std::string exe = (windows_build / "tests" / "wine_target.exe").string();
        execlp("wine", "wine", exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_ends[1]);
    target_output = pipe_ends[0];
    fcntl(target_output, F_SETFL, O_NONBLOCK);
}

inline std::vector<long long> intervals_us_from(std::size_t first)
{
    std::vector<long long> gaps;
    for (std::size_t i = first + 1; i < target_clicks_us.size(); ++i)
        gaps.push_back(target_clicks_us[i] - target_clicks_us[i - 1]);
    return gaps;
}

// F5, clicks for the given time, F9: the intervals between the clicks that
// arrived meanwhile.
inline std::vector<long long> intervals_us_clicking_for(std::chrono::milliseconds duration)
{
    std::size_t before = target_clicks_after(std::chrono::milliseconds(0));
    press_key("F5");
    target_clicks_after(duration);
    press_key("F9");
    return intervals_us_from(before);
}

// The vertical centres of the white boxes (the fields) down the middle of a window.
inline std::vector<int> white_boxes_down_the_middle(x_window window)
{
    int width = window_width(window);
    auto pixels = capture_window(window);
    std::vector<int> centres;
    int run_start = -1;
    for (int y = 0; y * width < static_cast<int>(pixels.size()); ++y) {
        bool white = pixels[static_cast<std::size_t>(y) * width + width / 2] == 0xFFFFFF;
        if (white && run_start < 0)
            run_start = y;
        if (!white && run_start >= 0) {
            if (y - run_start >= 8)
                centres.push_back((run_start + y) / 2);
            run_start = -1;
        }
    }
    return centres;
}

// Rows of the window that hold dark (text) pixels, as runs from top to bottom.
struct band {
    int top;
    int bottom; // inclusive
};

inline bool is_ink(unsigned rgb)
{
    int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return r + g + b < 3 * 110;
}

inline std::vector<band> ink_bands(const std::vector<unsigned>& pixels, int width)
{
    std::vector<band> bands;
    int height = static_cast<int>(pixels.size()) / width;
    for (int y = 0; y < height; ++y) {
        bool ink = false;
        for (int x = 0; x < width && !ink; ++x)
            ink = is_ink(pixels[static_cast<std::size_t>(y) * width + x]);
        if (ink && (bands.empty() || bands.back().bottom != y - 1))
            bands.push_back({y, y});
        else if (ink)
            bands.back().bottom = y;
    }
    return bands;
}

// The inked column ranges of a band, split where at least min_gap blank
// columns lie between: the words of a line of text, and the symbol between them.
inline std::vector<std::pair<int, int>> ink_groups(const std::vector<unsigned>& pixels, int width, band b,
                                                   int min_gap)
{
    std::vector<std::pair<int, int>> groups;
    for (int x = 0; x < width; ++x) {
        bool ink = false;
        for (int y = b.top; y <= b.bottom && !ink; ++y)
            ink = is_ink(pixels[static_cast<std::size_t>(y) * width + x]);
        if (!ink)
            continue;
        if (groups.empty() || x - groups.back().second > min_gap)
            groups.push_back({x, x});
        else
            groups.back().second = x;
    }
    return groups;
}

// The status line's ink: the second-lowest line of text in the window.
struct status_line_ink {
    band rows;
    std::vector<std::pair<int, int>> groups;
};

inline status_line_ink read_status_line(x_window window)
{
    int width = window_width(window);
    auto pixels = capture_window(window);
    auto bands = ink_bands(pixels, width);
    if (bands.size() < 2)
        return {};
    band status = bands[bands.size() - 2];
    return {status, ink_groups(pixels, width, status, 5)};
}

inline std::string describe(const status_line_ink& line)
{
    std::string text =
        "rows " + std::to_string(line.rows.top) + "-" + std::to_string(line.rows.bottom) + ", ink at";
    for (auto [from, to] : line.groups)
        text += " " + std::to_string(from) + "-" + std::to_string(to);
    return text;
}

// An empty box (what a font draws for a character it lacks) has no ink
// inside its outline; a real cross or check mark has.
inline bool has_ink_inside(x_window window, band rows, std::pair<int, int> columns)
{
    int width = window_width(window);
    auto pixels = capture_window(window);
    for (int y = rows.top + 2; y <= rows.bottom - 2; ++y)
        for (int x = columns.first + 2; x <= columns.second - 2; ++x)
            if (is_ink(pixels.at(static_cast<std::size_t>(y) * width + x)))
                return true;
    return false;
}

// Pixels of the whole window that pass the test; -1 if it is not shown.
template <typename Test> int count_in_window(x_window window, Test test)
{
    auto pixels = capture_window(window);
    return pixels.empty() ? -1 : static_cast<int>(std::count_if(pixels.begin(), pixels.end(), test));
}

// Runs one of the tests' Windows probes under Wine: the lines it printed,
// without their line ends.
inline std::vector<std::string> run_probe(const char* name)
{
    std::string probe = (windows_build / "tests" / name).string();
    FILE* out = popen(("wine " + probe).c_str(), "r");
    std::vector<std::string> lines;
    if (!out)
        return lines;
    char line[512];
    while (std::fgets(line, sizeof line, out)) {
        std::string text = line;
        lines.push_back(text.substr(0, text.find_last_not_of("\r\n") + 1));
    }
    pclose(out);
    return lines;
}

// What MSAA tells a screen reader about each control: role and name; and
// the value of each field, in the window's order.
inline std::vector<std::pair<long, std::string>>
read_accessible_controls(std::vector<std::string>* field_values = nullptr)
{
    constexpr long role_text = 42; // ROLE_SYSTEM_TEXT: an edit field
    std::vector<std::pair<long, std::string>> controls;
    for (const std::string& line : run_probe("msaa_probe.exe")) {
        auto tab = line.find('\t');
        auto second_tab = line.find('\t', tab + 1);
        if (tab == std::string::npos || second_tab == std::string::npos)
            continue;
        long role = std::stol(line.substr(0, tab));
        controls.push_back({role, line.substr(tab + 1, second_tab - tab - 1)});
        if (field_values && role == role_text)
            field_values->push_back(line.substr(second_tab + 1));
    }
    return controls;
}

// The text in each of the program's fields, in the window's order, as the
// program itself reads it.
inline std::vector<std::string> read_field_texts()
{
    return run_probe("field_probe.exe");
}

// The foreground window's class and title, as Windows has it.
inline std::string foreground_window()
{
    auto lines = run_probe("foreground_probe.exe");
    return lines.empty() ? std::string() : lines.front();
}

class WindowsBuild : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        if (!fs::exists(windows_build / "pendravex.exe"))
            return;
        open_session();
        start_target();
    }

    static void TearDownTestSuite()
    {
        if (target_pid > 0) {
            kill(target_pid, SIGKILL);
            waitpid(target_pid, nullptr, 0);
        }
    }

    void SetUp() override
    {
        // A missing build fails, loudly: skipped tests would count as passed.
        ASSERT_TRUE(fs::exists(windows_build / "pendravex.exe"))
            << "no Windows build in " << windows_build << "; build it first: cmake --preset windows && "
            << "cmake --build --preset windows";
        set_program_command({"wine", (windows_build / "pendravex.exe").string()});
    }

    void TearDown() override
    {
        kill_program();
    }

    // Starts the program in dir and gives it a 'delay'/'variance' setting,
    // then gives the focus to the target window under the pointer.
    x_window launch(const fs::path& dir, const std::string& delay = "50", const std::string& variance = "0")
    {
        x_window window = launch_program(dir);
        if (window == 0) {
            ADD_FAILURE() << describe_missing_window();
            return 0;
        }
        // Wine activates a window, keyboard and all, when it is clicked; so
        // click into each field, found on the screen as the white boxes of
        // the window's middle column, and type there.
        focus(window);
        auto fields = white_boxes_down_the_middle(window);
        if (fields.size() < 2) {
            ADD_FAILURE() << "the window's two fields were not found on the screen";
            return 0;
        }
        // On a busy machine Wine may not yet have made the field the focus
        // when the keys come; what the fields hold is read back, and typed
        // again where it is not what was meant.
        const std::vector<std::string> meant{delay, variance};
        std::vector<std::string> texts;
        for (int attempt = 0; attempt < 4 && texts != meant; ++attempt) {
            for (std::size_t i = 0; i < 2; ++i) {
                if (i < texts.size() && texts[i] == meant[i])
                    continue;
                put_pointer_at(window, window_width(window) / 2, fields[i]);
                click_pointer();
                std::this_thread::sleep_for(200ms);
                clear_field_and_type(meant[i]);
            }
            texts = read_field_texts();
        }
        if (texts != meant) {
            ADD_FAILURE() << "the fields do not take what was typed: " << testing::PrintToString(texts);
            return 0;
        }
        focus_target_window();
        return window;
    }

    void focus_target_window()
    {
        x_window target = find_window("Pendravex test target");
        ASSERT_NE(target, 0u);
        focus(target);
        put_pointer_on(target);
        // Wine makes a window the active one, with the keyboard, when it is
        // clicked, as a user would do.
        click_pointer();
        target_clicks_after(300ms);
    }
};

// What Windows does to a program and Wine does not, done through the
// tests' second program's door, which also reports, on its standard error,
// what the program did.
class WindowsAsUsersMeetIt : public WindowsBuild {
  protected:
    void SetUp() override
    {
        WindowsBuild::SetUp();
        reports = fs::temp_directory_path() / ("pendravex-reports-" + std::to_string(getpid()));
        fs::remove(reports);
        set_program_command(
            {"sh", "-c", "exec wine \"$0\" 2>>\"$1\"", program_for_tests.string(), reports.string()});
    }

    void TearDown() override
    {
        WindowsBuild::TearDown();
        fs::remove(reports);
    }

    // The seam probe's answer: how often the program installed its hook.
    int ask(const char* request)
    {
        std::string probe = (windows_build / "tests" / "seam_probe.exe").string();
        std::string in_prefix = probe_prefix.empty() ? "" : "WINEPREFIX='" + probe_prefix + "' ";
        FILE* out = popen((in_prefix + "wine " + probe + " " + request).c_str(), "r");
        int installs = -1;
        if (out) {
            if (std::fscanf(out, "%d", &installs) != 1)
                installs = -1;
            pclose(out);
        }
        return installs;
    }

    // The program's reports, in order.
    std::vector<std::string> reported()
    {
        std::ifstream in(reports);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') // written in text mode
                line.pop_back();
            if (line.rfind(report_prefix, 0) == 0)
                lines.push_back(line.substr(report_prefix.size()));
        }
        return lines;
    }

    // Whether a click came within the limit of the moment a press was typed
    // (clicking may have ended since: F9 follows).
    bool a_click_within(std::size_t clicks_before, std::chrono::steady_clock::time_point typed,
                        std::chrono::milliseconds limit)
    {
        while (std::chrono::steady_clock::now() < typed + limit)
            if (target_clicks_after(20ms) > clicks_before)
                return true;
        return false;
    }

    // How many of the program's reports hold that text.
    std::size_t count_reported(const std::string& text)
    {
        auto lines = reported();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    // Whether more than that many reports hold the text by then.
    bool reported_more_within(const std::string& text, std::size_t than,
                              std::chrono::steady_clock::time_point until)
    {
        for (;;) {
            if (count_reported(text) > than)
                return true;
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(20ms);
        }
    }

    // Waits until the program has reported that line.
    bool reported_within(const std::string& line, std::chrono::milliseconds limit)
    {
        for (auto until = std::chrono::steady_clock::now() + limit;
             std::chrono::steady_clock::now() < until;) {
            auto lines = reported();
            if (std::find(lines.begin(), lines.end(), line) != lines.end())
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    bool clicking_starts_within(std::chrono::milliseconds limit)
    {
        std::size_t before = target_clicks_after(0ms);
        for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;)
            if (target_clicks_after(50ms) > before + 2)
                return true;
        return false;
    }

    const std::string report_prefix = "pendravex test seam: ";
    // The prefix the program runs in, where it is not the tests' own.
    std::string probe_prefix;
    // How long the witness waits for the hook to report a press it heard.
    static constexpr std::chrono::milliseconds hook_grace{1500};
    fs::path reports;
};
