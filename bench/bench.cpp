// Measures the real program under Xvfb, as a user drives it, against a click
// receiver of our own that timestamps every button press with a monotonic
// microsecond clock as it arrives. Beside it, in the same run and into the
// same receiver: xdotool's repeated click as a peer, and a faithful sender of
// the benchmark's own that clicks, then waits exactly the set wait from the
// moment the click was handed over (the best a faithful clicker can do on
// this display). Writes bench/results/report.md and the data for the plot.
// Each section of the report has a function of its own here; the senders'
// runs are in x11_runs.cpp and wine_runs.cpp, the receiver in receiver.cpp.
//
//   pendravex_bench RESULTS_DIR [--quick | --long | --delivery | --wine-keys |
//                                --wine-compare OTHER_PENDRAVEX_EXE]

#include "chi_square.h"
#include "delivery_run.h"
#include "interval_stats.h"
#include "long_run.h"
#include "procfs.h"
#include "receiver.h"
#include "samples.h"
#include "stamps_at_sending.h"
#include "wine_runs.h"
#include "x11_runs.h"
#include "x_session.h"

#include "engine/delay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Set once in main, before any section runs; the sections read it to cut their counts and
// durations.
bool quick = false;

// A tenth of the full length in quick mode, so 120 s becomes 12 s. The division is in whole
// milliseconds: anything under 10 ms would come out as 0.
std::chrono::milliseconds scaled(std::chrono::milliseconds full)
{
    return quick ? full / 10 : full;
}

// 1. Interval accuracy, the three senders one after the other at each set
// wait, into the same receiver.
void write_accuracy_section(std::ostringstream& report, const fs::path& results, pid_t pid, x_window receiver)
{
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
    // Keyed by set wait, then by sender name. It outlives the loop because the top-rate line below
    // reads the 1 ms results back.
    std::map<int, std::map<std::string, Accuracy>> results_by_delay;
    for (Setting s : {Setting{1, 5000}, Setting{10, 1000}, Setting{100, 250}, Setting{1100, 52}}) {
        // The clicks of a setting are split over the rounds; the one added is there because n
        // clicks enclose only n - 1 intervals. At 1 ms that is 5000 / 4 + 1 = 1251 clicks a round,
        // so 5000 intervals pooled. Quick mode at 1100 ms takes the floor of 10, giving 10 / 4 + 1
        // = 3 clicks a round.
        std::size_t count = (quick ? std::max<std::size_t>(s.clicks / 10, 10) : s.clicks) / rounds + 1;
        std::map<std::string, Samples> pooled;
        for (int round = 0; round < rounds; ++round) {
            pooled["Pendravex"].add(run_ours(pid, s.delay_ms, count, receiver));
            pooled["faithful sender"].add(run_faithful_sender(s.delay_ms, count));
            pooled["xdotool"].add(run_xdotool(s.delay_ms, count));
        }
        // Works on the arrival gaps, not the stamps at sending, and keeps the sign: a gap of 9.7
        // ms at a set wait of 10 gives -0.3.
        auto signed_errors = [&](const Samples& samples) {
            std::vector<double> errors;
            for (double g : samples.arrival_gaps_ms)
                errors.push_back(g - s.delay_ms);
            return errors;
        };
        // The error columns for the plot are written for Pendravex and the faithful sender alone;
        // xdotool appears only in the table.
        write_column(results / ("errors_ours_" + std::to_string(s.delay_ms) + "ms.dat"),
                     signed_errors(pooled["Pendravex"]));
        write_column(results / ("errors_faithful_" + std::to_string(s.delay_ms) + "ms.dat"),
                     signed_errors(pooled["faithful sender"]));
        auto& row = results_by_delay[s.delay_ms];
        for (auto& [sender, samples] : pooled)
            row[sender] = accuracy_of(samples, s.delay_ms);
        // This list fixes the order of the table rows. The names must match the keys used for
        // pooling exactly, since looking up an unknown key in the map inserts an empty Accuracy
        // and would print it as a result.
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
        // Relies on 1 ms being among the settings above; without it the lookup would create an
        // empty row. The shares are fractions of a core, hence the factor of 100.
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
}

// 2. The distribution of the waits, measured and drawn.
void write_distribution_section(std::ostringstream& report, const fs::path& results, x_window receiver)
{
    // With 100 ± 50 the waits should spread evenly over 50 to 150 ms, which is 101 whole values.
    set_fields("100", "50", receiver);
    // At a mean wait near 100 ms, 120 s yields roughly 1200 intervals, about 12 for each of the
    // 101 bins. Quick mode leaves about one per bin, so its p-value says little.
    auto spread = run_for(scaled(120s));
    std::vector<long long> observed;
    // The test counts whole milliseconds, so each measured gap goes to the nearest one: 99.6
    // counts as 100.
    for (double g : intervals_ms(spread))
        observed.push_back(std::llround(g));
    auto [chi_real, p_real] = chi_square_uniform(observed, 50, 150);
    std::vector<double> observed_d(observed.begin(), observed.end());
    write_column(results / "waits_100pm50.dat", observed_d);
    std::mt19937_64 generator = make_seeded_generator();
    std::vector<long long> drawn;
    // The bins run from 950 to 1250, which is 301 values, so 301 * 200 = 60200 draws give an
    // expected 200 in each.
    for (int i = 0; i < 301 * 200; ++i)
        drawn.push_back(draw_next_delay_ms(u"1100", u"150", generator));
    auto [chi_default, p_default] = chi_square_uniform(drawn, 950, 1250);
    long long lowest = *std::min_element(observed.begin(), observed.end());
    long long highest = *std::max_element(observed.begin(), observed.end());
    char dist[1024];
    // The degrees of freedom are written into the text as one less than the number of bins: 100
    // for 50 to 150, 300 for 950 to 1250. They have to be changed together with the settings
    // above.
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
}

// 3. From a hot key to the first click, and to the last.
void write_latency_section(std::ostringstream& report, x_window receiver)
{
    // The shortest delay with no variance keeps the clicks dense, so the last click before a stop
    // lies close to the key press.
    set_fields("1", "0", receiver);
    std::vector<double> f5_ms;
    std::vector<double> f9_ms;
    long long late_clicks = 0;
    for (int trial = 0; trial < (quick ? 10 : 60); ++trial) {
        // Taken before the key goes out, so that clicks_since(before) returns the clicks of this
        // trial and none of an earlier one.
        std::size_t before = clicks_so_far();
        // Read before press_key, so the time needed to send the key counts as part of the latency.
        long long sent = now_us();
        press_key("F5");
        // Gives up after 2 s, so a start that brings no click cannot hang the run. The 100 µs poll
        // does not blur the result, because the latency comes from the receiver's own stamp of the
        // click.
        while (clicks_so_far() == before && now_us() - sent < 2000000)
            std::this_thread::sleep_for(100us);
        auto first = clicks_since(before);
        // A trial that timed out adds no sample, so the trials column can show fewer than were
        // run.
        if (!first.empty())
            f5_ms.push_back((first.front() - sent) / 1000.0);
        // Lets the clicking get under way before the stop is timed.
        std::this_thread::sleep_for(30ms);
        long long stop_sent = now_us();
        press_key("F9");
        // Leaves time for clicks still on their way to arrive, so that they are counted as late
        // ones.
        std::this_thread::sleep_for(100ms);
        auto all = clicks_since(before);
        // How long clicks went on after F9 left (0 when none followed it).
        if (!all.empty())
            f9_ms.push_back(std::max(0.0, (all.back() - stop_sent) / 1000.0));
        // Counts each late click, not each trial with one: three clicks after a single F9 add 3.
        // For the same trial f9_ms gets one value, the delay of the last of them.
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
}

// 4. Cost while stopped, and memory.
void write_cost_section(std::ostringstream& report, const Cost& idle, long long peak_rss_kb,
                        const std::vector<double>& startups)
{
    char cost[1024];
    std::snprintf(
        cost, sizeof cost,
        "\n## 4. Cost while stopped, and memory\n\n| state | CPU time per minute | context switches "
        "per minute |\n|---|---|---|\n| stopped | %.1f ms | %.0f |\n\n"
        "Peak resident memory: %lld KiB. Start to window mapped: median %.0f ms over %zu starts. "
        "CPU while running is in section 1.\n",
        idle.cpu_ms_per_min, idle.switches_per_min, peak_rss_kb, percentile(startups, 0.5), startups.size());
    report << cost;
}

// 5. The Windows build under Wine.
void write_wine_section(std::ostringstream& report)
{
    report << "\n## 5. The Windows build under Wine\n\nThe Windows build (pendravex.exe) and the "
              "benchmark's faithful Win32 sender (SendInput, then a high-resolution waitable timer until "
              "0.3 ms before the wait is over, and a spin), each into a Win32 window that stamps the clicks "
              "it receives.\n\n| set wait | sender | intervals | median interval | clicks/s | CPU |\n"
              "|---|---|---|---|---|---|\n";
    for (int wait_ms : {10, 1}) {
        // More clicks at the shorter wait: 3000 at 1 ms take at least 3 s, 1000 at 10 ms at least
        // 10 s.
        std::size_t count = quick ? 100 : static_cast<std::size_t>(wait_ms == 1 ? 3000 : 1000);
        auto [ours, faithful] = run_under_wine(wait_ms, count);
        // Pairs each run with its label so that one loop prints both rows; the labels decay to
        // const char*, which gives both pairs the same type.
        for (auto [sender, run] :
             {std::pair{"Pendravex (Windows build)", ours}, std::pair{"faithful Win32 sender", faithful}}) {
            char row[256];
            std::snprintf(row, sizeof row, "| %d ms | %s | %zu | %.3f ms | %.1f | %.2f %% |\n", wait_ms,
                          sender, run.intervals, run.median_ms, run.rate_per_s, run.cpu_share * 100);
            report << row;
        }
    }
}

// F5 to the first click under Wine after a pause without a key: the hot
// keys must act at once however long no key came. Beside Pendravex, the
// faithful key-to-click program, timed alike: what the path through Wine
// itself costs, and the ratio of the two medians.
void write_wine_keys_section(std::ostringstream& report)
{
    const std::vector<std::chrono::seconds> pauses{0s, 5s, 30s};
    KeyLatencies latencies = f5_to_first_click_under_wine(pauses, quick ? 3 : 10);
    report << "\n### F5 to the first click, at 1 ms, after a pause without a key (" << wine_version()
           << ")\n\n"
              "| pause | samples | Pendravex p50 | p90 | late (over 100 ms) | faithful hook p50 | p90 | "
              "ratio of the p50s |\n|---|---|---|---|---|---|---|---|\n";
    for (std::size_t i = 0; i < pauses.size(); ++i) {
        std::vector<double>& ours = latencies.pendravex_ms[i];
        std::vector<double>& faithful = latencies.faithful_ms[i];
        std::size_t late = static_cast<std::size_t>(
            std::count_if(ours.begin(), ours.end(), [](double v) { return !(v <= 100); }));
        char row[240];
        std::snprintf(row, sizeof row,
                      "| %lld s | %zu | %.1f ms | %.1f ms | %zu | %.1f ms | %.1f ms | %.2f |\n",
                      static_cast<long long>(pauses[i].count()), ours.size(), percentile(ours, 0.5),
                      percentile(ours, 0.9), late, percentile(faithful, 0.5), percentile(faithful, 0.9),
                      percentile(ours, 0.5) / percentile(faithful, 0.5));
        report << row;
    }
}

// Another Windows build beside this one at 1 ms, in turns: what a change
// costs per click. Writes wine-compare.md.
int run_wine_comparison(const fs::path& results, const fs::path& other_exe)
{
    // The heading below says 1 ms in fixed text, so it has to change along with the wait passed
    // here.
    auto runs = compare_windows_builds(other_exe, 1, 3000, 6);
    std::ostringstream out;
    out << "# This Windows build beside another, at 1 ms under Wine\n\nOther build: " << other_exe.string()
        << "\n\n| turn | this build, clicks/s | other build, clicks/s | ratio |\n|---|---|---|---|\n";
    double this_sum = 0;
    double other_sum = 0;
    int turn = 0;
    for (auto& [mine, other] : runs) {
        char row[160];
        std::snprintf(row, sizeof row, "| %d | %.1f | %.1f | %.4f |\n", ++turn, mine.rate_per_s,
                      other.rate_per_s, mine.rate_per_s / other.rate_per_s);
        out << row;
        this_sum += mine.rate_per_s;
        other_sum += other.rate_per_s;
    }
    char total[160];
    // After the loop turn holds the number of turns, so the first two figures are means. The last
    // is the ratio of the sums, not the mean of the ratios: turns of 900 against 1000 and 1000
    // against 900 give 1.0000, where averaging 0.9 and 1.111 would give about 1.006.
    std::snprintf(total, sizeof total, "| all | %.1f | %.1f | %.4f |\n", this_sum / turn, other_sum / turn,
                  this_sum / other_sum);
    out << total;
    std::ofstream(results / "wine-compare.md") << out.str();
    std::printf("%s", out.str().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: pendravex_bench RESULTS_DIR [--quick | --long | --delivery | "
                             "--wine-compare OTHER.exe | --wine-keys]\n");
        return 2;
    }
    fs::path results = argv[1];
    quick = argc > 2 && std::strcmp(argv[2], "--quick") == 0;
    bool long_run = argc > 2 && std::strcmp(argv[2], "--long") == 0;
    bool delivery = argc > 2 && std::strcmp(argv[2], "--delivery") == 0;
    bool wine_comparison = argc > 3 && std::strcmp(argv[2], "--wine-compare") == 0;
    bool wine_keys = argc > 2 && std::strcmp(argv[2], "--wine-keys") == 0;
    fs::create_directories(results);

    open_session();
    x_window receiver = open_receiver();
    put_pointer_on(receiver);
    if (long_run)
        return run_long(results, receiver);
    if (delivery)
        return run_delivery(results, receiver);
    if (wine_comparison)
        return run_wine_comparison(results, argv[3]);
    if (wine_keys) {
        std::ostringstream keys;
        keys << "# The Windows build's hot keys under Wine\n";
        write_wine_keys_section(keys);
        // One file per Wine: the benchmark runs under Debian 12's and, in
        // a root of Debian 13, under Wine 10.
        std::ofstream(results / ("wine-keys-" + wine_version() + ".md")) << keys.str();
        std::printf("%s", keys.str().c_str());
        return 0;
    }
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
    pid_t pid = find_process("pendravex");
    if (!app || pid < 0) {
        std::fprintf(stderr, "bench: the program did not start\n");
        return 1;
    }

    // Cost while stopped, with the focus elsewhere.
    focus(receiver);
    Cost idle = cost_over(pid, quick ? 5s : 30s);

    write_accuracy_section(report, results, pid, receiver);
    write_distribution_section(report, results, receiver);
    write_latency_section(report, receiver);
    long long peak_rss_kb = status_kb(pid, "VmHWM:");
    kill_program();
    write_cost_section(report, idle, peak_rss_kb, startups);
    write_wine_section(report);
    write_wine_keys_section(report);

    std::ofstream(results / "report.md") << report.str();
    std::printf("%s", report.str().c_str());
    stop_receiving();
    return 0;
}
