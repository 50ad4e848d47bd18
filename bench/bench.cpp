// Measures the real program under Xvfb, as a user drives it, against a click
// receiver of our own that timestamps every button press with a monotonic
// microsecond clock as it arrives; and xdotool's repeated click as a peer.
// Writes bench/results/report.md and the data for the plot.
//
//   pendravex_bench RESULTS_DIR [--quick]

#include "engine/delay.h"
#include "x_session.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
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

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5))];
}

std::vector<double> intervals_ms(const std::vector<long long>& stamps)
{
    std::vector<double> gaps;
    for (std::size_t i = 1; i < stamps.size(); ++i)
        gaps.push_back((stamps[i] - stamps[i - 1]) / 1000.0);
    return gaps;
}

struct Accuracy {
    std::size_t samples;
    double median_error_ms;
    double p99_error_ms;
    double drift_ms; // last click's lateness against first + n * set
};

Accuracy accuracy_of(const std::vector<long long>& stamps, double set_ms)
{
    auto gaps = intervals_ms(stamps);
    std::vector<double> errors;
    for (double g : gaps)
        errors.push_back(std::abs(g - set_ms));
    double drift = stamps.size() < 2 ? NAN : (stamps.back() - stamps.front()) / 1000.0 - set_ms * gaps.size();
    return {gaps.size(), percentile(errors, 0.5), percentile(errors, 0.99), drift};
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

// The peer ---------------------------------------------------------------------

std::vector<long long> run_xdotool(int repeat, int delay_ms)
{
    std::size_t first = clicks_so_far();
    std::string command =
        "xdotool click --repeat " + std::to_string(repeat) + " --delay " + std::to_string(delay_ms) + " 1";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "bench: xdotool failed\n");
    std::this_thread::sleep_for(200ms);
    return clicks_since(first);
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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: pendravex_bench RESULTS_DIR [--quick | --long]\n");
        return 2;
    }
    fs::path results = argv[1];
    quick = argc > 2 && std::strcmp(argv[2], "--quick") == 0;
    bool long_run = argc > 2 && std::strcmp(argv[2], "--long") == 0;
    fs::create_directories(results);
    auto scaled = [](std::chrono::milliseconds full) { return quick ? full / 10 : full; };

    open_session();
    x_window receiver = open_receiver();
    put_pointer_on(receiver);
    if (long_run)
        return run_long(results, receiver);
    std::ostringstream report;
    report << "# Pendravex benchmark\n\nReal Linux release build on Xvfb; clicks timestamped on arrival by a "
              "receiver window of the benchmark's own (monotonic clock, microseconds). Machine: "
           << std::thread::hardware_concurrency() << " cores.\n\n";

    // Start-up time, before anything else runs.
    std::vector<double> startups;
    for (int i = 0; i < (quick ? 2 : 10); ++i)
        startups.push_back(seconds_to_window(PENDRAVEX_BINARY) * 1000);

    app = launch_program(fs::temp_directory_path());
    pid_t pid = find_program_pid();
    if (!app || pid < 0) {
        std::fprintf(stderr, "bench: the program did not start\n");
        return 1;
    }

    // 5. Cost while stopped, with the focus elsewhere.
    focus(receiver);
    Cost idle = cost_over(pid, quick ? 5s : 60s);

    // 1. Interval accuracy.
    report << "## 1. Interval accuracy (variance 0)\n\n| set wait | intervals | median error | p99 error | "
              "drift over "
              "the run |\n|---|---|---|---|---|\n";
    struct Setting {
        int delay_ms;
        std::chrono::milliseconds run;
    };
    std::map<int, std::vector<double>> errors_by_delay;
    double our_rate = NAN;
    for (Setting s : {Setting{1, 10s}, Setting{10, 15s}, Setting{100, 30s}, Setting{1100, 60s}}) {
        set_fields(std::to_string(s.delay_ms), "0", receiver);
        auto stamps = run_for(scaled(s.run));
        std::this_thread::sleep_for(std::chrono::milliseconds(s.delay_ms) + 200ms);
        Accuracy a = accuracy_of(stamps, s.delay_ms);
        for (double g : intervals_ms(stamps))
            errors_by_delay[s.delay_ms].push_back(g - s.delay_ms);
        char row[256];
        std::snprintf(row, sizeof row, "| %d ms | %zu | %.3f ms | %.3f ms | %+.3f ms |\n", s.delay_ms,
                      a.samples, a.median_error_ms, a.p99_error_ms, a.drift_ms);
        report << row;
        if (s.delay_ms == 1 && stamps.size() > 1) // 3. Top rate, from the same run at delay 1.
            our_rate = (stamps.size() - 1) / ((stamps.back() - stamps.front()) / 1e6);
    }
    for (auto& [delay, errors] : errors_by_delay)
        write_column(results / ("errors_" + std::to_string(delay) + "ms.dat"), errors);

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

    // 4. Hot-key latency.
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
                  "\n## 4. Hot-key latency (delay 1 ms)\n\n| | trials | median | p99 |\n|---|---|---|---|\n"
                  "| F5 press to first click | %zu | %.3f ms | %.3f ms |\n"
                  "| F9 press to the last click | %zu | %.3f ms | %.3f ms |\n\n"
                  "Clicks that arrived after an F9 press was sent, over all trials: %lld.\n",
                  f5_ms.size(), percentile(f5_ms, 0.5), percentile(f5_ms, 0.99), f9_ms.size(),
                  percentile(f9_ms, 0.5), percentile(f9_ms, 0.99), late_clicks);
    report << latency;

    // 5. Cost while running.
    set_fields("1100", "150", receiver);
    press_key("F5");
    Cost at_defaults = cost_over(pid, quick ? 5s : 60s);
    press_key("F9");
    std::this_thread::sleep_for(1400ms);
    set_fields("1", "0", receiver);
    press_key("F5");
    Cost at_1ms = cost_over(pid, quick ? 3s : 10s);
    press_key("F9");
    long long peak_rss_kb = status_kb(pid, "VmHWM:");
    char cost[1024];
    std::snprintf(
        cost, sizeof cost,
        "\n## 5. Cost\n\n| state | CPU time per minute | share of one core | context switches per minute "
        "|\n|---|---|---|---|\n"
        "| stopped | %.1f ms | %.4f %% | %.0f |\n"
        "| running at the defaults | %.1f ms | %.4f %% | %.0f |\n"
        "| running at 1 ms | %.1f ms | %.2f %% | %.0f |\n\n"
        "Peak resident memory: %lld KiB. Start to window mapped: median %.0f ms over %zu starts.\n",
        idle.cpu_ms_per_min, idle.cpu_ms_per_min / 600.0, idle.switches_per_min, at_defaults.cpu_ms_per_min,
        at_defaults.cpu_ms_per_min / 600.0, at_defaults.switches_per_min, at_1ms.cpu_ms_per_min,
        at_1ms.cpu_ms_per_min / 600.0, at_1ms.switches_per_min, peak_rss_kb, percentile(startups, 0.5),
        startups.size());
    report << cost;
    kill_program();

    // 6. The peer: xdotool's repeated click, same receiver.
    report << "\n## 6. Peer: `xdotool click --repeat N --delay D 1`\n\n| set wait | intervals | median error "
              "| p99 "
              "error | ours / peer (median error) |\n|---|---|---|---|---|\n";
    std::map<int, Accuracy> ours;
    for (auto& [delay, errors] : errors_by_delay) {
        std::vector<double> absolute;
        for (double e : errors)
            absolute.push_back(std::abs(e));
        ours[delay] = {errors.size(), percentile(absolute, 0.5), percentile(absolute, 0.99), 0};
    }
    double peer_rate = NAN;
    for (int delay : {1, 10, 100}) {
        int repeat = quick ? 50 : (delay == 1 ? 5000 : delay == 10 ? 1000 : 200);
        auto stamps = run_xdotool(repeat, delay);
        Accuracy a = accuracy_of(stamps, delay);
        if (delay == 1 && stamps.size() > 1)
            peer_rate = (stamps.size() - 1) / ((stamps.back() - stamps.front()) / 1e6);
        char row[256];
        std::snprintf(row, sizeof row, "| %d ms | %zu | %.3f ms | %.3f ms | %.3f |\n", delay, a.samples,
                      a.median_error_ms, a.p99_error_ms, ours[delay].median_error_ms / a.median_error_ms);
        report << row;
    }
    char rate[512];
    std::snprintf(
        rate, sizeof rate,
        "\n## 3. Top rate at delay 1 ms\n\n| | clicks per second |\n|---|---|\n| Pendravex | %.1f |\n"
        "| xdotool | %.1f |\n| ours / peer | %.3f |\n",
        our_rate, peer_rate, our_rate / peer_rate);
    report << rate;

    std::ofstream(results / "report.md") << report.str();
    std::printf("%s", report.str().c_str());
    receiving.store(false);
    return 0;
}
