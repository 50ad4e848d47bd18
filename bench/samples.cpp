/*
 * Turns one run's raw stamps into intervals, and intervals into errors, rates and processor
 * shares. Runs are pooled as intervals, not stamps, so the pause between two runs never counts as
 * a wait. samples_of leaves the processor and busy times at zero; they must be filled in before
 * accuracy_of divides by them.
 */
#include "samples.h"

#include "interval_stats.h"

#include <fstream>
#include <numeric>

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

Accuracy accuracy_of(const Samples& samples, double set_ms)
{
    Accuracy a;
    a.sending = errors_of(samples.sent_gaps_ms, set_ms);
    a.arrival = errors_of(samples.arrival_gaps_ms, set_ms);
    a.shorter_at_server = samples.shorter_at_server;
    // The rate comes from the intervals' total length: 1, 2 and 3 ms make 3 / 0.006 = 500 per
    // second.
    double arrival_ms = std::accumulate(samples.arrival_gaps_ms.begin(), samples.arrival_gaps_ms.end(), 0.0);
    a.rate_per_s = samples.arrival_gaps_ms.size() / (arrival_ms / 1000);
    a.cpu_share = samples.cpu_seconds / samples.busy_seconds;
    a.ui_cpu_share = samples.ui_cpu_seconds / samples.busy_seconds;
    return a;
}

void write_column(const std::filesystem::path& file, const std::vector<double>& values)
{
    // Replaces whatever the file held before.
    std::ofstream out(file);
    for (double v : values)
        out << v << '\n';
}
