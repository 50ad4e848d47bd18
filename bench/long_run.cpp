/*
 * Launches the program, sets it going with F5 and polls the receiver's count until enough clicks
 * have come or time is up, then stops it with F9 and writes a Markdown report. The receiver's own
 * thread gathers the stamps meanwhile, so the loop here only samples memory.
 */
#include "long_run.h"

#include "interval_stats.h"
#include "procfs.h"
#include "receiver.h"
#include "x11_runs.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using std::chrono::steady_clock;
namespace fs = std::filesystem;

// At 1 ms for 200,000 clicks: resident memory sampled every five seconds,
// every interval kept. Writes long-run.md.
int run_long(const fs::path& results, x_window receiver)
{
    app = launch_program(fs::temp_directory_path());
    pid_t pid = find_process("pendravex");
    if (!app || pid < 0)
        return 1;
    set_fields("1", "0", receiver);
    // Counted before F5, so that clicks the receiver already holds are left out of this run.
    std::size_t first = clicks_so_far();
    press_key("F5");
    auto started = steady_clock::now();
    std::vector<std::pair<double, long long>> rss; // seconds, KiB
    constexpr std::size_t wanted = 200000;
    // Both limits are checked only between sleeps, so the run can pass either by about five
    // seconds' worth.
    while (clicks_so_far() - first < wanted && steady_clock::now() - started < 600s) {
        rss.emplace_back(std::chrono::duration<double>(steady_clock::now() - started).count(),
                         status_kb(pid, "VmRSS:"));
        std::this_thread::sleep_for(5s);
    }
    press_key("F9");
    // Clicks still on their way get half a second to arrive before the stamps are copied.
    std::this_thread::sleep_for(500ms);
    auto stamps = clicks_since(first);
    auto gaps = intervals_ms(stamps);
    // Stamps at 0, 1000 and 2000 µs span 0.002 s; the two intervals in that make 1000 clicks per
    // second below.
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
    // The kernel's own high-water mark also catches peaks between samples; it must be read while
    // the process still exists.
    out << "\nPeak resident memory: " << status_kb(pid, "VmHWM:") << " KiB.\n";
    kill_program();
    std::ofstream(results / "long-run.md") << out.str();
    std::printf("%s", out.str().c_str());
    return 0;
}
