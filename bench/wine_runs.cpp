#include "wine_runs.h"

#include "interval_stats.h"
#include "line_reader.h"
#include "procfs.h"
#include "x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace std::chrono_literals;
using std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// The Windows build and the benchmark's faithful Win32 sender, each into a
// Win32 window that stamps the clicks it gets (the tests' own target).
const fs::path windows_bench = WINDOWS_BENCH_DIR;

// pid and output stay -1 until start_wine_target fills them. clicks_us only grows, so its size
// before a run is the index of that run's first click.
struct WineTarget {
    pid_t pid = -1;
    int output = -1;
    std::string pending;
    std::vector<long long> clicks_us;

    // Takes what the pipe holds now and returns, as the pipe does not block. pending is kept
    // between calls, for a line that came in part. A line such as "click 1500" adds 1500; lines of
    // another form are passed over.
    void read()
    {
        for (const std::string& line : read_complete_lines(output, pending)) {
            long long us = 0;
            if (std::sscanf(line.c_str(), "click %lld", &us) == 1)
                clicks_us.push_back(us);
        }
    }
};

// The prefix the benchmark runs in: its own, or, for a second Wine (in a
// root of a newer Debian), PENDRAVEX_BENCH_WINEPREFIX, as one prefix is
// not shared between Wines.
std::string bench_prefix()
{
    const char* other = std::getenv("PENDRAVEX_BENCH_WINEPREFIX");
    return other && *other ? other : (windows_bench / "wineprefix").string();
}

std::vector<std::string> in_wine(const std::vector<std::string>& command)
{
    std::vector<std::string> full{"env", "WINEPREFIX=" + bench_prefix(), "WINEDEBUG=-all",
                                  "WINEDLLOVERRIDES=mscoree,mshtml=", "wine"};
    full.insert(full.end(), command.begin(), command.end());
    return full;
}

// A Win32 program under Wine, its standard output read as it comes.
WineTarget start_in_wine(const fs::path& exe)
{
    WineTarget target;
    int ends[2];
    if (pipe(ends) != 0)
        return target;
    target.pid = fork();
    if (target.pid == 0) {
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        auto command = in_wine({exe.string()});
        std::vector<char*> argv;
        for (auto& word : command)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(ends[1]);
    target.output = ends[0];
    fcntl(target.output, F_SETFL, O_NONBLOCK);
    return target;
}

WineTarget start_wine_target()
{
    WineTarget target = start_in_wine(windows_bench / "tests" / "wine_target.exe");
    for (int i = 0; i < 300 && !find_window("Pendravex test target"); ++i)
        std::this_thread::sleep_for(100ms);
    return target;
}

// The rate is intervals over the span from first to last stamp. Stamps of 0, 10000 and 20000 us
// span 0.02 s, and their 2 intervals give 100 per second.
WineRun wine_run_of(std::vector<long long> stamps_us, double cpu_share)
{
    std::vector<double> gaps = intervals_ms(stamps_us);
    // Fewer than two stamps have no span; NAN then carries into the rate.
    double seconds = stamps_us.size() > 1 ? (stamps_us.back() - stamps_us.front()) / 1e6 : NAN;
    return {percentile(gaps, 0.5), gaps.size(), cpu_share, gaps.size() / seconds};
}

// Sets the started program's wait, with no variance, and gives the
// target the keyboard and the pointer.
void set_wait_and_focus_target(x_window window, x_window target_window, int wait_ms)
{
    // Wine gives the window the keyboard when it is clicked; the focus
    // then rests in the delay field.
    focus(window);
    put_pointer_at(window, 3, 3);
    click_pointer();
    std::this_thread::sleep_for(300ms);
    clear_field_and_type(std::to_string(wait_ms));
    press_key("Tab");
    clear_field_and_type("0");
    put_pointer_on(target_window);
    click_pointer(); // the target takes the keyboard, as a user's click gives it
    std::this_thread::sleep_for(500ms);
}

// A Windows build of Pendravex, started, set to wait_ms and driven by its
// hot keys as on Windows, into the target until count clicks arrived.
WineRun run_windows_build(const fs::path& exe, WineTarget& target, x_window target_window, int wait_ms,
                          std::size_t count)
{
    WineRun run;
    set_program_command(in_wine({exe.string()}));
    x_window window = launch_program(fs::temp_directory_path());
    pid_t pid = find_process("pendravex.exe");
    if (window && pid > 0) {
        set_wait_and_focus_target(window, target_window, wait_ms);
        target.read();
        std::size_t first = target.clicks_us.size();
        auto threads_before = threads_cpu_us(pid);
        auto started = steady_clock::now();
        press_key("F5");
        while (target.clicks_us.size() < first + count && steady_clock::now() - started < 60s) {
            std::this_thread::sleep_for(10ms);
            target.read();
        }
        double seconds = std::chrono::duration<double>(steady_clock::now() - started).count();
        double cpu = busiest_thread_share(threads_before, threads_cpu_us(pid), seconds);
        press_key("F9");
        std::vector<long long> ours(target.clicks_us.begin() + static_cast<long>(first),
                                    target.clicks_us.begin() +
                                        static_cast<long>(std::min(first + count, target.clicks_us.size())));
        run = wine_run_of(ours, cpu);
    }
    kill_program();
    std::this_thread::sleep_for(500ms);
    return run;
}

void end_in_wine(WineTarget& program)
{
    if (program.pid > 0) {
        kill(program.pid, SIGKILL);
        waitpid(program.pid, nullptr, 0);
    }
    if (program.output >= 0)
        close(program.output);
}

void end_wine_target(WineTarget& target)
{
    end_in_wine(target);
    set_program_command({PENDRAVEX_BINARY});
}

// The time from F5 to the first click that arrives, polled as it comes.
double ms_to_first_click(WineTarget& target)
{
    target.read();
    std::size_t before = target.clicks_us.size();
    auto sent = steady_clock::now();
    press_key("F5");
    while (target.clicks_us.size() == before && steady_clock::now() - sent < 10s) {
        std::this_thread::sleep_for(200us);
        target.read();
    }
    if (target.clicks_us.size() == before)
        return NAN; // none came
    return std::chrono::duration<double, std::milli>(steady_clock::now() - sent).count();
}

} // namespace

KeyLatencies f5_to_first_click_under_wine(const std::vector<std::chrono::seconds>& pauses, int samples)
{
    KeyLatencies latencies{std::vector<std::vector<double>>(pauses.size()),
                           std::vector<std::vector<double>>(pauses.size())};
    WineTarget target = start_wine_target();
    x_window target_window = find_window("Pendravex test target");
    if (!target_window)
        return latencies;
    // F5 after each pause, F9 after the first click: the same keys, at the
    // same moments, for both programs.
    auto time_each_pause = [&](std::vector<std::vector<double>>& into) {
        set_typing_pause(0ms); // nothing but the key between the clock's two readings
        for (int sample = 0; sample < samples; ++sample) {
            for (std::size_t i = 0; i < pauses.size(); ++i) {
                std::this_thread::sleep_for(pauses[i]);
                into[i].push_back(ms_to_first_click(target));
                std::this_thread::sleep_for(50ms);
                press_key("F9");
                std::this_thread::sleep_for(100ms);
            }
        }
        set_typing_pause(15ms);
    };

    set_program_command(in_wine({(windows_bench / "pendravex.exe").string()}));
    x_window window = launch_program(fs::temp_directory_path());
    if (window) {
        set_wait_and_focus_target(window, target_window, 1);
        time_each_pause(latencies.pendravex_ms);
    }
    kill_program();
    std::this_thread::sleep_for(500ms);

    // The faithful program, once its hook is in; the target takes the
    // keyboard and the pointer as for Pendravex.
    WineTarget clicker = start_in_wine(windows_bench / "bench" / "win32_key_clicker.exe");
    bool ready = false;
    for (auto until = steady_clock::now() + 60s; !ready && steady_clock::now() < until;) {
        std::this_thread::sleep_for(20ms);
        for (const std::string& line : read_complete_lines(clicker.output, clicker.pending))
            ready = ready || line.rfind("ready", 0) == 0;
    }
    if (ready) {
        put_pointer_on(target_window);
        click_pointer();
        std::this_thread::sleep_for(500ms);
        time_each_pause(latencies.faithful_ms);
    }
    end_in_wine(clicker);
    end_wine_target(target);
    return latencies;
}

std::string wine_version()
{
    std::string version;
    if (FILE* out = popen("wine --version 2>/dev/null", "r")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, out))
            version = line;
        pclose(out);
    }
    // "wine-8.0 (Debian 8.0~repack-4)": the version alone.
    version = version.substr(0, version.find_first_of(" \n"));
    return version.empty() ? "wine" : version;
}

// Pendravex's Windows build, then the faithful sender, into the same window.
std::pair<WineRun, WineRun> run_under_wine(int wait_ms, std::size_t count)
{
    WineTarget target = start_wine_target();
    x_window target_window = find_window("Pendravex test target");
    std::pair<WineRun, WineRun> runs;
    if (!target_window)
        return runs;
    // Goes first for a reason: it puts the pointer on the target window, and the Win32 sender
    // clicks wherever the pointer is.
    runs.first = run_windows_build(windows_bench / "pendravex.exe", target, target_window, wait_ms, count);
    // Clicks that arrived after the last read are still in the pipe; they must be taken in before
    // first is set, or they would count as the sender's.
    target.read();
    std::size_t first = target.clicks_us.size();
    std::string command;
    // popen hands the line to a shell, so each word is quoted to keep spaces in paths together.
    for (const auto& word : in_wine({(windows_bench / "bench" / "win32_sender.exe").string(),
                                     std::to_string(wait_ms), std::to_string(count)}))
        command += "'" + word + "' ";
    // Stays NAN if the sender cannot be run or prints no share.
    double cpu = NAN;
    if (FILE* out = popen(command.c_str(), "r")) {
        std::fscanf(out, "cpu %lf", &cpu);
        pclose(out);
    }
    std::this_thread::sleep_for(500ms);
    target.read();
    runs.second =
        wine_run_of({target.clicks_us.begin() + static_cast<long>(first), target.clicks_us.end()}, cpu);
    end_wine_target(target);
    return runs;
}

// Returns an empty list if the target window never appeared. Two turns run this, other, other,
// this.
std::vector<std::pair<WineRun, WineRun>> compare_windows_builds(const fs::path& other_exe, int wait_ms,
                                                                std::size_t count, int turns)
{
    WineTarget target = start_wine_target();
    x_window target_window = find_window("Pendravex test target");
    std::vector<std::pair<WineRun, WineRun>> runs;
    if (!target_window)
        return runs;
    const fs::path this_exe = windows_bench / "pendravex.exe";
    for (int turn = 0; turn < turns; ++turn) {
        // ABBA: a drift of the machine over the minutes falls on both alike.
        bool this_first = turn % 2 == 0;
        WineRun a =
            run_windows_build(this_first ? this_exe : other_exe, target, target_window, wait_ms, count);
        WineRun b =
            run_windows_build(this_first ? other_exe : this_exe, target, target_window, wait_ms, count);
        // Puts the pair back in build order, this one's run first, whichever ran first.
        runs.push_back(this_first ? std::pair{a, b} : std::pair{b, a});
    }
    end_wine_target(target);
    return runs;
}
