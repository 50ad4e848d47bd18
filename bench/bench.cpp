// Measures the real program under Xvfb, as a user drives it, against a click
// receiver of our own that timestamps every button press with a monotonic
// microsecond clock as it arrives. Beside it, in the same run and into the
// same receiver: xdotool's repeated click as a peer, and a faithful sender of
// the benchmark's own that clicks, then waits exactly the set wait from the
// moment the click was handed over (the best a faithful clicker can do on
// this display). Writes bench/results/report.md and the data for the plot.
//
//   pendravex_bench RESULTS_DIR [--quick]

#include "engine/delay.h"
#include "interval_stats.h"
#include "line_reader.h"
#include "send_stamps.h"
#include "x_session.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

bool quick = false;

long long now_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(steady_clock::now().time_since_epoch())
        .count();
}

// The receiver: a window of its own on top, under the pointer, read by a
// thread of its own so that arrivals are stamped at once.
std::mutex clicks_mutex;
std::vector<long long> click_us;
std::vector<unsigned long> click_server_ms; // the X server's stamp: when it took the click in
std::atomic<bool> receiving{true};

void receive_clicks(Display* display, Window window)
{
    while (receiving.load()) {
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 100);
        long long stamp = now_us();
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ButtonPress && event.xbutton.window == window &&
                event.xbutton.button == Button1) {
                std::lock_guard lock(clicks_mutex);
                click_us.push_back(stamp);
                click_server_ms.push_back(event.xbutton.time);
            }
        }
    }
}

Window open_receiver()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench: no display\n");
        std::exit(1);
    }
    int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 500, 100, 600, 600, 0,
                                        BlackPixel(display, screen), WhitePixel(display, screen));
    XSelectInput(display, window, ButtonPressMask);
    XStoreName(display, window, "bench receiver");
    XMapRaised(display, window);
    XSync(display, False);
    std::thread(receive_clicks, display, window).detach();
    return window;
}

// Press stamps from the senders themselves (see send_stamps.cpp), in
// nanoseconds on the same monotonic clock, in memory shared with them.
int stamps_fd = -1;
send_stamps* stamps = nullptr;

void open_send_stamps()
{
    stamps = create_send_stamps(stamps_fd);
    if (!stamps) {
        std::fprintf(stderr, "bench: no shared memory\n");
        std::exit(1);
    }
}

void write_send_stamp()
{
    record_send_stamp(stamps, monotonic_ns());
}

// Makes the next program started stamp its presses into the pipe.
void preload_send_stamps(bool on)
{
    if (on) {
        setenv("LD_PRELOAD", SEND_STAMPS_LIBRARY, 1);
        setenv("PENDRAVEX_BENCH_STAMPS_FD", std::to_string(stamps_fd).c_str(), 1);
    } else {
        unsetenv("LD_PRELOAD");
        unsetenv("PENDRAVEX_BENCH_STAMPS_FD");
    }
}

std::size_t sent_so_far()
{
    return std::min<std::size_t>(stamps->count.load(), std::size(stamps->ns));
}

std::vector<long long> sent_since(std::size_t first, std::size_t count)
{
    std::size_t end = std::min(first + count, sent_so_far());
    return {stamps->ns + std::min(first, end), stamps->ns + end};
}

std::size_t clicks_so_far()
{
    std::lock_guard lock(clicks_mutex);
    return click_us.size();
}

std::vector<long long> clicks_since(std::size_t first)
{
    std::lock_guard lock(clicks_mutex);
    return {click_us.begin() + static_cast<long>(first), click_us.end()};
}

std::vector<unsigned long> server_stamps_since(std::size_t first)
{
    std::lock_guard lock(clicks_mutex);
    return {click_server_ms.begin() + static_cast<long>(first), click_server_ms.end()};
}

// One sender at one set wait: the intervals as it made its presses and as
// they arrived, kept whole so that rounds can be pooled.
struct Samples {
    std::vector<double> sent_gaps_ms;    // stamped inside the sender as it hands each press over
    std::vector<double> arrival_gaps_ms; // stamped by the receiver as each click arrives
    std::size_t shorter_at_server = 0;   // by the X server's own millisecond stamps
    double cpu_seconds = 0;              // of the sending thread (or process)
    double ui_cpu_seconds = 0;           // Pendravex only: its UI thread, which shows each wait
    double busy_seconds = 0;             // while it sent

    void add(const Samples& more)
    {
        sent_gaps_ms.insert(sent_gaps_ms.end(), more.sent_gaps_ms.begin(), more.sent_gaps_ms.end());
        arrival_gaps_ms.insert(arrival_gaps_ms.end(), more.arrival_gaps_ms.begin(),
                               more.arrival_gaps_ms.end());
        shorter_at_server += more.shorter_at_server;
        cpu_seconds += more.cpu_seconds;
        ui_cpu_seconds += more.ui_cpu_seconds;
        busy_seconds += more.busy_seconds;
    }
};

Samples samples_of(const std::vector<long long>& arrived_us, const std::vector<unsigned long>& server_ms,
                   const std::vector<long long>& sent_ns, double set_ms)
{
    Samples samples;
    samples.arrival_gaps_ms = intervals_ms(arrived_us);
    for (std::size_t i = 1; i < sent_ns.size(); ++i)
        samples.sent_gaps_ms.push_back((sent_ns[i] - sent_ns[i - 1]) / 1e6);
    // Server stamps are whole milliseconds, truncated: an interval of at
    // least the set wait can never show as less.
    for (std::size_t i = 1; i < server_ms.size(); ++i)
        if (static_cast<double>(server_ms[i] - server_ms[i - 1]) < set_ms)
            ++samples.shorter_at_server;
    return samples;
}

struct Accuracy {
    Errors sending;
    Errors arrival;
    std::size_t shorter_at_server = 0;
    double rate_per_s = NAN;
    double cpu_share = NAN; // of one core
    double ui_cpu_share = NAN;
};

Accuracy accuracy_of(const Samples& samples, double set_ms)
{
    Accuracy a;
    a.sending = errors_of(samples.sent_gaps_ms, set_ms);
    a.arrival = errors_of(samples.arrival_gaps_ms, set_ms);
    a.shorter_at_server = samples.shorter_at_server;
    double arrival_ms = std::accumulate(samples.arrival_gaps_ms.begin(), samples.arrival_gaps_ms.end(), 0.0);
    a.rate_per_s = samples.arrival_gaps_ms.size() / (arrival_ms / 1000);
    a.cpu_share = samples.cpu_seconds / samples.busy_seconds;
    a.ui_cpu_share = samples.ui_cpu_seconds / samples.busy_seconds;
    return a;
}

void write_column(const fs::path& file, const std::vector<double>& values)
{
    std::ofstream out(file);
    for (double v : values)
        out << v << '\n';
}

// Our program ----------------------------------------------------------------

x_window app = 0;

// The program's focus rests in the delay field: where it starts, and where
// this leaves it.
void set_fields(const std::string& delay, const std::string& variance, x_window receiver)
{
    focus(app);
    replace_field_text(delay);
    press_key("Tab");
    replace_field_text(variance);
    press_key("Tab", {"Shift_L"});
    focus(receiver);
}

std::vector<long long> run_for(std::chrono::milliseconds duration)
{
    std::size_t first = clicks_so_far();
    press_key("F5");
    std::this_thread::sleep_for(duration);
    press_key("F9");
    return clicks_since(first);
}

long long process_cpu_us(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15)
            stime = std::stoll(field);
    }
    return (utime + stime) * 1000000 / sysconf(_SC_CLK_TCK);
}

long long context_switches(pid_t pid)
{
    long long total = 0;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stoll(line.substr(line.find(':') + 1));
    }
    return total;
}

long long status_kb(pid_t pid, const char* key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(line.find(':') + 1));
    return -1;
}

pid_t find_program_pid()
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (comm >> name && name == "pendravex")
            return std::stoi(entry.path().filename());
    }
    return -1;
}

struct Cost {
    double cpu_ms_per_min;
    double switches_per_min;
};

Cost cost_over(pid_t pid, std::chrono::seconds span)
{
    long long cpu0 = process_cpu_us(pid);
    long long sw0 = context_switches(pid);
    std::this_thread::sleep_for(span);
    double scale = 60.0 / span.count();
    return {(process_cpu_us(pid) - cpu0) / 1000.0 * scale, (context_switches(pid) - sw0) * scale};
}

double seconds_to_window(const std::string& binary)
{
    auto started = steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        execl(binary.c_str(), "pendravex", static_cast<char*>(nullptr));
        _exit(127);
    }
    double seconds = NAN;
    while (steady_clock::now() - started < 20s) {
        x_window window = find_window("Pendravex");
        if (window && window_width(window) > 0) {
            seconds = std::chrono::duration<double>(steady_clock::now() - started).count();
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::this_thread::sleep_for(200ms);
    return seconds;
}

long long thread_cpu_us(pid_t pid, const std::string& tid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + tid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    if (text.empty())
        return 0;
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::stoll(field);
    return ticks * 1000000 / sysconf(_SC_CLK_TCK);
}

std::map<std::string, long long> threads_cpu_us(pid_t pid)
{
    std::map<std::string, long long> cpu;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
        cpu[task.path().filename()] = thread_cpu_us(pid, task.path().filename());
    return cpu;
}

// The busiest thread's share of a core between two snapshots: the worker,
// while clicking runs.
double busiest_thread_share(const std::map<std::string, long long>& before,
                            const std::map<std::string, long long>& after, double seconds)
{
    long long most = 0;
    for (auto& [tid, us] : after) {
        auto was = before.find(tid);
        most = std::max(most, us - (was == before.end() ? 0 : was->second));
    }
    return most / 1e6 / seconds;
}

Samples run_ours_keeping_fields(pid_t pid, int delay_ms, std::size_t count);

// Pendravex, started and stopped with its hot keys once count clicks arrived.
Samples run_ours(pid_t pid, int delay_ms, std::size_t count, x_window receiver)
{
    set_fields(std::to_string(delay_ms), "0", receiver);
    return run_ours_keeping_fields(pid, delay_ms, count);
}

// The same, with the fields as they are.
Samples run_ours_keeping_fields(pid_t pid, int delay_ms, std::size_t count)
{
    std::size_t first = clicks_so_far();
    std::size_t first_sent = sent_so_far();
    auto threads_before = threads_cpu_us(pid);
    auto started = steady_clock::now();
    press_key("F5");
    auto limit = std::chrono::milliseconds(static_cast<long long>(delay_ms) * count * 2) + 5s;
    while (clicks_so_far() - first < count && steady_clock::now() - started < limit)
        std::this_thread::sleep_for(1ms);
    double seconds = std::chrono::duration<double>(steady_clock::now() - started).count();
    auto threads_after = threads_cpu_us(pid);
    press_key("F9");
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms) + 200ms);
    auto stamps = clicks_since(first);
    auto server = server_stamps_since(first);
    stamps.resize(std::min(stamps.size(), count));
    server.resize(std::min(server.size(), count));
    Samples samples = samples_of(stamps, server, sent_since(first_sent, count), delay_ms);
    samples.busy_seconds = seconds;
    samples.cpu_seconds = busiest_thread_share(threads_before, threads_after, seconds) * seconds;
    std::string ui_thread = std::to_string(pid);
    samples.ui_cpu_seconds = (threads_after[ui_thread] - threads_before[ui_thread]) / 1e6;
    return samples;
}

// The faithful sender: its own X connection; it clicks (press, release,
// flush), then waits exactly the set wait from the moment the click was
// handed over, by a sleep that ends 0.3 ms early and a spin on the clock for
// the rest.
Samples run_faithful_sender(int delay_ms, std::size_t count)
{
    std::size_t first = clicks_so_far();
    std::size_t first_sent = sent_so_far();
    double cpu_seconds = 0;
    double seconds = 0;
    std::thread sender([&] {
        Display* display = XOpenDisplay(nullptr);
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        timespec cpu0{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
        auto started = steady_clock::now();
        auto sent = started;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) {
                auto due = sent + std::chrono::milliseconds(delay_ms);
                auto wake = due - 300us;
                if (wake > steady_clock::now())
                    std::this_thread::sleep_until(wake);
                while (steady_clock::now() < due) {
                }
            }
            write_send_stamp(); // as the preloaded senders pay for theirs
            XTestFakeButtonEvent(display, Button1, True, CurrentTime);
            XTestFakeButtonEvent(display, Button1, False, CurrentTime);
            XFlush(display);
            sent = steady_clock::now();
        }
        timespec cpu1{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
        seconds = std::chrono::duration<double>(steady_clock::now() - started).count();
        cpu_seconds = (cpu1.tv_sec - cpu0.tv_sec) + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e9;
        XCloseDisplay(display);
    });
    sender.join();
    std::this_thread::sleep_for(300ms);
    Samples samples =
        samples_of(clicks_since(first), server_stamps_since(first), sent_since(first_sent, count), delay_ms);
    samples.busy_seconds = seconds;
    samples.cpu_seconds = cpu_seconds;
    return samples;
}

// The peer: xdotool's repeated click, its CPU taken from the child's usage.
Samples run_xdotool(int delay_ms, std::size_t count)
{
    std::size_t first = clicks_so_far();
    std::size_t first_sent = sent_so_far();
    auto started = steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        preload_send_stamps(true);
        std::string repeat = std::to_string(count);
        std::string delay = std::to_string(delay_ms);
        execlp("xdotool", "xdotool", "click", "--repeat", repeat.c_str(), "--delay", delay.c_str(), "1",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    double seconds = std::chrono::duration<double>(steady_clock::now() - started).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "bench: xdotool failed\n");
    std::this_thread::sleep_for(300ms);
    Samples samples =
        samples_of(clicks_since(first), server_stamps_since(first), sent_since(first_sent, count), delay_ms);
    samples.busy_seconds = seconds;
    samples.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                          (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return samples;
}

// Under Wine ---------------------------------------------------------------------

// The Windows build and the benchmark's faithful Win32 sender, each into a
// Win32 window that stamps the clicks it gets (the tests' own target).
const fs::path windows_bench = WINDOWS_BENCH_DIR;

struct WineTarget {
    pid_t pid = -1;
    int output = -1;
    std::string pending;
    std::vector<long long> clicks_us;

    void read()
    {
        for (const std::string& line : read_complete_lines(output, pending)) {
            long long us = 0;
            if (std::sscanf(line.c_str(), "click %lld", &us) == 1)
                clicks_us.push_back(us);
        }
    }
};

std::vector<std::string> in_wine(const std::vector<std::string>& command)
{
    std::vector<std::string> full{"env", "WINEPREFIX=" + (windows_bench / "wineprefix").string(),
                                  "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=", "wine"};
    full.insert(full.end(), command.begin(), command.end());
    return full;
}

WineTarget start_wine_target()
{
    WineTarget target;
    int ends[2];
    if (pipe(ends) != 0)
        return target;
    target.pid = fork();
    if (target.pid == 0) {
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        auto command = in_wine({(windows_bench / "tests" / "wine_target.exe").string()});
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
    for (int i = 0; i < 300 && !find_window("Pendravex test target"); ++i)
        std::this_thread::sleep_for(100ms);
    return target;
}

pid_t find_process(const std::string& comm_name)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == comm_name)
            return std::stoi(entry.path().filename());
    }
    return -1;
}

struct WineRun {
    double median_ms = NAN;
    std::size_t intervals = 0;
    double cpu_share = NAN;
};

WineRun wine_run_of(std::vector<long long> stamps_us, double cpu_share)
{
    std::vector<double> gaps = intervals_ms(stamps_us);
    return {percentile(gaps, 0.5), gaps.size(), cpu_share};
}

// At 10 ms: Pendravex's Windows build, started, set and driven by its hot
// keys as on Windows, then the faithful sender, into the same window.
std::pair<WineRun, WineRun> run_under_wine(std::size_t count)
{
    WineTarget target = start_wine_target();
    x_window target_window = find_window("Pendravex test target");
    std::pair<WineRun, WineRun> runs;
    if (!target_window)
        return runs;
    set_program_command(in_wine({(windows_bench / "pendravex.exe").string()}));
    x_window window = launch_program(fs::temp_directory_path());
    pid_t pid = find_process("pendravex.exe");
    if (window && pid > 0) {
        // Wine gives the window the keyboard when it is clicked; the focus
        // then rests in the delay field.
        focus(window);
        put_pointer_at(window, 3, 3);
        click_pointer();
        std::this_thread::sleep_for(300ms);
        clear_field_and_type("10");
        press_key("Tab");
        clear_field_and_type("0");
        put_pointer_on(target_window);
        click_pointer(); // the target takes the keyboard, as a user's click gives it
        std::this_thread::sleep_for(500ms);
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
        runs.first = wine_run_of(ours, cpu);
    }
    kill_program();
    std::this_thread::sleep_for(500ms);
    target.read();
    std::size_t first = target.clicks_us.size();
    std::string command;
    for (const auto& word :
         in_wine({(windows_bench / "bench" / "win32_sender.exe").string(), "10", std::to_string(count)}))
        command += "'" + word + "' ";
    double cpu = NAN;
    if (FILE* out = popen(command.c_str(), "r")) {
        std::fscanf(out, "cpu %lf", &cpu);
        pclose(out);
    }
    std::this_thread::sleep_for(500ms);
    target.read();
    runs.second =
        wine_run_of({target.clicks_us.begin() + static_cast<long>(first), target.clicks_us.end()}, cpu);
    kill(target.pid, SIGKILL);
    waitpid(target.pid, nullptr, 0);
    set_program_command({PENDRAVEX_BINARY});
    return runs;
}

// Uniformity -------------------------------------------------------------------

// Pearson's chi-square over the whole numbers low..high and its p-value
// (Wilson-Hilferty approximation).
std::pair<double, double> chi_square_uniform(const std::vector<long long>& values, long long low,
                                             long long high)
{
    std::map<long long, int> counts;
    for (long long v : values)
        ++counts[v];
    double bins = double(high - low + 1);
    double expected = values.size() / bins;
    double chi = 0;
    for (long long v = low; v <= high; ++v) {
        double d = counts[v] - expected;
        chi += d * d / expected;
    }
    double k = bins - 1;
    double z = (std::cbrt(chi / k) - (1 - 2 / (9 * k))) / std::sqrt(2 / (9 * k));
    double p = 0.5 * std::erfc(z / std::sqrt(2.0));
    return {chi, p};
}

// At 1 ms for 200,000 clicks: resident memory sampled every five seconds,
// every interval kept. Writes long-run.md.
int run_long(const fs::path& results, x_window receiver)
{
    app = launch_program(fs::temp_directory_path());
    pid_t pid = find_program_pid();
    if (!app || pid < 0)
        return 1;
    set_fields("1", "0", receiver);
    std::size_t first = clicks_so_far();
    press_key("F5");
    auto started = steady_clock::now();
    std::vector<std::pair<double, long long>> rss; // seconds, KiB
    constexpr std::size_t wanted = 200000;
    while (clicks_so_far() - first < wanted && steady_clock::now() - started < 600s) {
        rss.emplace_back(std::chrono::duration<double>(steady_clock::now() - started).count(),
                         status_kb(pid, "VmRSS:"));
        std::this_thread::sleep_for(5s);
    }
    press_key("F9");
    std::this_thread::sleep_for(500ms);
    auto stamps = clicks_since(first);
    auto gaps = intervals_ms(stamps);
    double seconds = stamps.size() > 1 ? (stamps.back() - stamps.front()) / 1e6 : NAN;
    std::ostringstream out;
    out << "# Long run at 1 ms\n\n";
    char summary[512];
    std::snprintf(summary, sizeof summary,
                  "%zu clicks received in %.1f s (%.1f per second); longest interval %.3f ms; p99 interval "
                  "%.3f ms.\n\nResident memory (KiB) over the run:\n\n| seconds | VmRSS |\n|---|---|\n",
                  stamps.size(), seconds, (stamps.size() - 1) / seconds,
                  gaps.empty() ? NAN : *std::max_element(gaps.begin(), gaps.end()), percentile(gaps, 0.99));
    out << summary;
    for (auto [at, kb] : rss)
        out << "| " << static_cast<int>(at) << " | " << kb << " |\n";
    out << "\nPeak resident memory: " << status_kb(pid, "VmHWM:") << " KiB.\n";
    kill_program();
    std::ofstream(results / "long-run.md") << out.str();
    std::printf("%s", out.str().c_str());
    return 0;
}

// At 10 ms, in several rounds: Pendravex with its window shown, Pendravex
// with its window unmapped (nothing of it is drawn), and the faithful sender,
// one after the other into the same receiver: what the program adds between
// a send and its arrival. Writes delivery.md.
int run_delivery(const fs::path& results, x_window receiver)
{
    open_send_stamps();
    preload_send_stamps(true);
    app = launch_program(fs::temp_directory_path());
    preload_send_stamps(false);
    pid_t pid = find_program_pid();
    if (!app || pid < 0)
        return 1;
    Display* display = XOpenDisplay(nullptr);
    constexpr int rounds = 6;
    constexpr std::size_t count = 401;
    std::ostringstream out;
    out << "# Delivery at 10 ms\n\nIn each round, 400 intervals each: Pendravex with its window shown, "
           "Pendravex with its window unmapped (the program draws nothing), and the faithful sender, one "
           "after the other into the same receiver. Signed error p50 at sending and on arrival, and the "
           "intervals that arrived shorter than the set wait.\n\n"
           "| round | Pendravex, shown | Pendravex, unmapped | faithful sender |\n|---|---|---|---|\n";
    auto cell = [](const Accuracy& a) {
        char text[128];
        std::snprintf(text, sizeof text, "%+.3f / %+.3f ms, %zu shorter", a.sending.p50_ms, a.arrival.p50_ms,
                      a.arrival.shorter);
        return std::string(text);
    };
    std::size_t totals[3] = {};
    for (int round = 1; round <= rounds; ++round) {
        Accuracy shown = accuracy_of(run_ours(pid, 10, count, receiver), 10);
        XUnmapWindow(display, app);
        XSync(display, False);
        std::this_thread::sleep_for(300ms);
        Accuracy unmapped = accuracy_of(run_ours_keeping_fields(pid, 10, count), 10);
        XMapWindow(display, app);
        XSync(display, False);
        std::this_thread::sleep_for(300ms);
        Accuracy faithful = accuracy_of(run_faithful_sender(10, count), 10);
        totals[0] += shown.arrival.shorter;
        totals[1] += unmapped.arrival.shorter;
        totals[2] += faithful.arrival.shorter;
        out << "| " << round << " | " << cell(shown) << " | " << cell(unmapped) << " | " << cell(faithful)
            << " |\n";
        std::fflush(stdout);
    }
    out << "| all | " << totals[0] << " shorter | " << totals[1] << " shorter | " << totals[2]
        << " shorter |\n";
    XCloseDisplay(display);
    kill_program();
    std::ofstream(results / "delivery.md") << out.str();
    std::printf("%s", out.str().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: pendravex_bench RESULTS_DIR [--quick | --long | --delivery]\n");
        return 2;
    }
    fs::path results = argv[1];
    quick = argc > 2 && std::strcmp(argv[2], "--quick") == 0;
    bool long_run = argc > 2 && std::strcmp(argv[2], "--long") == 0;
    bool delivery = argc > 2 && std::strcmp(argv[2], "--delivery") == 0;
    fs::create_directories(results);
    auto scaled = [](std::chrono::milliseconds full) { return quick ? full / 10 : full; };

    open_session();
    x_window receiver = open_receiver();
    put_pointer_on(receiver);
    if (long_run)
        return run_long(results, receiver);
    if (delivery)
        return run_delivery(results, receiver);
    std::ostringstream report;
    report << "# Pendravex benchmark\n\nReal Linux release build on Xvfb; clicks timestamped on arrival by a "
              "receiver window of the benchmark's own (monotonic clock, microseconds). Machine: "
           << std::thread::hardware_concurrency() << " cores.\n\n";

    // Start-up time, before anything else runs.
    std::vector<double> startups;
    for (int i = 0; i < (quick ? 2 : 10); ++i)
        startups.push_back(seconds_to_window(PENDRAVEX_BINARY) * 1000);

    open_send_stamps();
    preload_send_stamps(true);
    app = launch_program(fs::temp_directory_path());
    preload_send_stamps(false);
    pid_t pid = find_program_pid();
    if (!app || pid < 0) {
        std::fprintf(stderr, "bench: the program did not start\n");
        return 1;
    }

    // Cost while stopped, with the focus elsewhere.
    focus(receiver);
    Cost idle = cost_over(pid, quick ? 5s : 30s);

    // 1. Interval accuracy, the three senders one after the other at each
    // set wait, into the same receiver.
    report << "## 1. Interval accuracy, side by side (variance 0)\n\n"
              "Each sender in four rounds, the three taking turns; the intervals of the rounds pooled. "
              "Error = measured interval minus set wait, signed: negative means early; given as p1 / p50 / "
              "p99. *At sending*: each press stamped inside the sender as it hands it to Xlib (for Pendravex "
              "and xdotool by a library preloaded by the benchmark, which they do not know of). *On "
              "arrival*: stamped by the receiver as the click arrives, which adds the display's own "
              "delivery jitter. *Shorter*: intervals shorter than the set wait; at the server, by the X "
              "server's millisecond stamps, taken as it takes each click in. CPU: the sending thread's share "
              "of one core while it sends (Pendravex: its click worker; xdotool: the whole process).\n\n"
              "| set wait | sender | intervals | at sending: error | shorter | on arrival: error | shorter | "
              "shorter at the server | clicks/s | CPU |\n|---|---|---|---|---|---|---|---|---|---|\n";
    struct Setting {
        int delay_ms;
        std::size_t clicks;
    };
    // In rounds, the senders taking turns, so that a change in the machine's
    // state over the minutes falls on all three alike.
    constexpr int rounds = 4;
    std::map<int, std::map<std::string, Accuracy>> results_by_delay;
    for (Setting s : {Setting{1, 5000}, Setting{10, 1000}, Setting{100, 250}, Setting{1100, 52}}) {
        std::size_t count = (quick ? std::max<std::size_t>(s.clicks / 10, 10) : s.clicks) / rounds + 1;
        std::map<std::string, Samples> pooled;
        for (int round = 0; round < rounds; ++round) {
            pooled["Pendravex"].add(run_ours(pid, s.delay_ms, count, receiver));
            pooled["faithful sender"].add(run_faithful_sender(s.delay_ms, count));
            pooled["xdotool"].add(run_xdotool(s.delay_ms, count));
        }
        auto signed_errors = [&](const Samples& samples) {
            std::vector<double> errors;
            for (double g : samples.arrival_gaps_ms)
                errors.push_back(g - s.delay_ms);
            return errors;
        };
        write_column(results / ("errors_ours_" + std::to_string(s.delay_ms) + "ms.dat"),
                     signed_errors(pooled["Pendravex"]));
        write_column(results / ("errors_faithful_" + std::to_string(s.delay_ms) + "ms.dat"),
                     signed_errors(pooled["faithful sender"]));
        auto& row = results_by_delay[s.delay_ms];
        for (auto& [sender, samples] : pooled)
            row[sender] = accuracy_of(samples, s.delay_ms);
        for (const char* sender : {"Pendravex", "faithful sender", "xdotool"}) {
            const Accuracy& a = row[sender];
            char line[512];
            std::snprintf(
                line, sizeof line,
                "| %d ms | %s | %zu | %+.3f / %+.3f / %+.3f ms | %zu | %+.3f / %+.3f / %+.3f ms | %zu | "
                "%zu | %.1f | %.2f %% |\n",
                s.delay_ms, sender, a.arrival.intervals, a.sending.p1_ms, a.sending.p50_ms, a.sending.p99_ms,
                a.sending.shorter, a.arrival.p1_ms, a.arrival.p50_ms, a.arrival.p99_ms, a.arrival.shorter,
                a.shorter_at_server, a.rate_per_s, a.cpu_share * 100);
            report << line;
        }
    }
    {
        auto& at1 = results_by_delay[1];
        char rate[512];
        std::snprintf(
            rate, sizeof rate,
            "\nTop rate at delay 1 ms: Pendravex %.1f clicks/s, faithful sender %.1f, xdotool %.1f; "
            "Pendravex reaches %.1f %% of the faithful sender. Pendravex's UI thread, which shows "
            "the next wait, used %.2f %% of a core meanwhile.\n",
            at1["Pendravex"].rate_per_s, at1["faithful sender"].rate_per_s, at1["xdotool"].rate_per_s,
            100 * at1["Pendravex"].rate_per_s / at1["faithful sender"].rate_per_s,
            100 * at1["Pendravex"].ui_cpu_share);
        report << rate;
    }

    // 2. Distribution.
    set_fields("100", "50", receiver);
    auto spread = run_for(scaled(120s));
    std::vector<long long> observed;
    for (double g : intervals_ms(spread))
        observed.push_back(std::llround(g));
    auto [chi_real, p_real] = chi_square_uniform(observed, 50, 150);
    std::vector<double> observed_d(observed.begin(), observed.end());
    write_column(results / "waits_100pm50.dat", observed_d);
    std::mt19937_64 generator = make_seeded_generator();
    std::vector<long long> drawn;
    for (int i = 0; i < 301 * 200; ++i)
        drawn.push_back(draw_next_delay_ms(u"1100", u"150", generator));
    auto [chi_default, p_default] = chi_square_uniform(drawn, 950, 1250);
    long long lowest = *std::min_element(observed.begin(), observed.end());
    long long highest = *std::max_element(observed.begin(), observed.end());
    char dist[1024];
    std::snprintf(
        dist, sizeof dist,
        "\n## 2. Distribution of waits\n\n| setting | samples | range seen | chi-square | df | p |\n"
        "|---|---|---|---|---|---|\n"
        "| 100 ± 50, measured clicks (rounded to ms) | %zu | %lld to %lld | %.1f | 100 | %.3f |\n"
        "| 1100 ± 150 (defaults), the program's draw function | %zu | 950 to 1250 | %.1f | 300 | %.3f |\n"
        "\nA day of clicks at the defaults would be needed for a measured test at 301 bins; the draw "
        "at the defaults is therefore tested directly.\n",
        observed.size(), lowest, highest, chi_real, p_real, drawn.size(), chi_default, p_default);
    report << dist;

    // 3. Hot-key latency.
    set_fields("1", "0", receiver);
    std::vector<double> f5_ms;
    std::vector<double> f9_ms;
    long long late_clicks = 0;
    for (int trial = 0; trial < (quick ? 10 : 60); ++trial) {
        std::size_t before = clicks_so_far();
        long long sent = now_us();
        press_key("F5");
        while (clicks_so_far() == before && now_us() - sent < 2000000)
            std::this_thread::sleep_for(100us);
        auto first = clicks_since(before);
        if (!first.empty())
            f5_ms.push_back((first.front() - sent) / 1000.0);
        std::this_thread::sleep_for(30ms);
        long long stop_sent = now_us();
        press_key("F9");
        std::this_thread::sleep_for(100ms);
        auto all = clicks_since(before);
        // How long clicks went on after F9 left (0 when none followed it).
        if (!all.empty())
            f9_ms.push_back(std::max(0.0, (all.back() - stop_sent) / 1000.0));
        late_clicks += std::count_if(all.begin(), all.end(), [&](long long t) { return t > stop_sent; });
        std::this_thread::sleep_for(50ms);
    }
    char latency[512];
    std::snprintf(latency, sizeof latency,
                  "\n## 3. Hot-key latency (delay 1 ms)\n\n| | trials | median | p99 |\n|---|---|---|---|\n"
                  "| F5 press to first click | %zu | %.3f ms | %.3f ms |\n"
                  "| F9 press to the last click | %zu | %.3f ms | %.3f ms |\n\n"
                  "Clicks that arrived after an F9 press was sent, over all trials: %lld.\n",
                  f5_ms.size(), percentile(f5_ms, 0.5), percentile(f5_ms, 0.99), f9_ms.size(),
                  percentile(f9_ms, 0.5), percentile(f9_ms, 0.99), late_clicks);
    report << latency;

    long long peak_rss_kb = status_kb(pid, "VmHWM:");
    kill_program();

    char cost[1024];
    std::snprintf(
        cost, sizeof cost,
        "\n## 4. Cost while stopped, and memory\n\n| state | CPU time per minute | context switches "
        "per minute |\n|---|---|---|\n| stopped | %.1f ms | %.0f |\n\n"
        "Peak resident memory: %lld KiB. Start to window mapped: median %.0f ms over %zu starts. "
        "CPU while running is in section 1.\n",
        idle.cpu_ms_per_min, idle.switches_per_min, peak_rss_kb, percentile(startups, 0.5), startups.size());
    report << cost;

    // 5. The Windows build under Wine.
    auto [wine_ours, wine_faithful] = run_under_wine(quick ? 100 : 1000);
    char wine[1024];
    std::snprintf(
        wine, sizeof wine,
        "\n## 5. The Windows build under Wine, at 10 ms\n\nThe Windows build (pendravex.exe) and the "
        "benchmark's faithful Win32 sender (SendInput, then a high-resolution waitable timer until "
        "0.3 ms before the wait is over, and a spin), each into a Win32 window that stamps the clicks "
        "it receives.\n\n| sender | intervals | median interval | CPU |\n|---|---|---|---|\n"
        "| Pendravex (Windows build) | %zu | %.3f ms | %.2f %% |\n"
        "| faithful Win32 sender | %zu | %.3f ms | %.2f %% |\n\n"
        "Pendravex's median lies %+.3f ms from the faithful sender's.\n",
        wine_ours.intervals, wine_ours.median_ms, wine_ours.cpu_share * 100, wine_faithful.intervals,
        wine_faithful.median_ms, wine_faithful.cpu_share * 100,
        wine_ours.median_ms - wine_faithful.median_ms);
    report << wine;

    std::ofstream(results / "report.md") << report.str();
    std::printf("%s", report.str().c_str());
    receiving.store(false);
    return 0;
}
