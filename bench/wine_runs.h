#pragma once

// The Windows build under Wine, beside the benchmark's faithful Win32
// sender, each into a Win32 window that stamps the clicks it gets.

#include <cmath>
#include <cstddef>
#include <utility>

struct WineRun {
    double median_ms = NAN;
    std::size_t intervals = 0;
    double cpu_share = NAN;
};

// At 10 ms, count clicks each: Pendravex's Windows build, driven by its hot
// keys, then the faithful sender.
std::pair<WineRun, WineRun> run_under_wine(std::size_t count);
