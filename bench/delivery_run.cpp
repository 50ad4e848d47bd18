/*
 * Launches the program once with send stamping on, then compares three ways of clicking in each
 * round and gathers a Markdown table in memory. A separate X connection hides and shows the
 * program's window between the runs. The table is written and printed only after the last round,
 * once the program has been killed; a failed launch returns 1 and writes nothing.
 */
#include "delivery_run.h"

#include "procfs.h"
#include "samples.h"
#include "stamps_at_sending.h"
#include "x11_runs.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using std::chrono::steady_clock;
namespace fs = std::filesystem;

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
    pid_t pid = find_process("pendravex");
    if (!app || pid < 0)
        return 1;
    Display* display = XOpenDisplay(nullptr);
    constexpr int rounds = 6;
    // One click more than the 400 intervals named in the report.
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
        // Xlib buffers requests; XSync sends the unmap and waits until the server has handled it.
        // The pause after it gives the program time to react before the measurement starts.
        XSync(display, False);
        std::this_thread::sleep_for(300ms);
        Accuracy unmapped = accuracy_of(run_ours_keeping_fields(pid, 10, count), 10);
        // Mapped again before the faithful sender runs, so that the next round also begins with
        // the window shown.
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
