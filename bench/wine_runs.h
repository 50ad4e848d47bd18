#pragma once

// The Windows build under Wine, beside the benchmark's faithful Win32
// sender, each into a Win32 window that stamps the clicks it gets.

#include <chrono>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct WineRun {
    double median_ms = NAN;
    std::size_t intervals = 0;
    double cpu_share = NAN;
    double rate_per_s = NAN;
};

// At wait_ms, count clicks each: Pendravex's Windows build, driven by its
// hot keys, then the faithful sender.
std::pair<WineRun, WineRun> run_under_wine(int wait_ms, std::size_t count);

// This build's pendravex.exe and another, in turns (ABBA), each driven as
// above: this one's run first in each pair.
std::vector<std::pair<WineRun, WineRun>> compare_windows_builds(const std::filesystem::path& other_exe,
                                                                int wait_ms, std::size_t count, int turns);

// From F5 to the first click's arrival, in milliseconds, after each of
// the pauses without a key, samples times each: the Windows build at 1 ms,
// and the faithful key-to-click program (a hook alone on its thread that
// clicks at F5), timed alike.
struct KeyLatencies {
    std::vector<std::vector<double>> pendravex_ms;
    std::vector<std::vector<double>> faithful_ms;
};
KeyLatencies f5_to_first_click_under_wine(const std::vector<std::chrono::seconds>& pauses, int samples);

// What `wine --version` says of the Wine the benchmark runs ("wine-8.0").
std::string wine_version();
