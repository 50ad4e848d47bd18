#pragma once

// What one sender's run at one set wait measured, and its accuracy.

#include "interval_stats.h"

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <vector>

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

// From the stamps on arrival, at the server and at sending.
Samples samples_of(const std::vector<long long>& arrived_us, const std::vector<unsigned long>& server_ms,
                   const std::vector<long long>& sent_ns, double set_ms);

struct Accuracy {
    Errors sending;
    Errors arrival;
    std::size_t shorter_at_server = 0;
    double rate_per_s = NAN;
    double cpu_share = NAN; // of one core
    double ui_cpu_share = NAN;
};

Accuracy accuracy_of(const Samples& samples, double set_ms);

// One value a line, for the plot.
void write_column(const std::filesystem::path& file, const std::vector<double>& values);
