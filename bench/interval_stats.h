#pragma once

// Intervals between stamps, and their signed errors against a set wait.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5))];
}

inline std::vector<double> intervals_ms(const std::vector<long long>& stamps)
{
    std::vector<double> gaps;
    for (std::size_t i = 1; i < stamps.size(); ++i)
        gaps.push_back((stamps[i] - stamps[i - 1]) / 1000.0);
    return gaps;
}

// Signed errors of a run of intervals against the set wait: interval minus
// wait, so that negative means early.
struct Errors {
    std::size_t intervals = 0;
    double p1_ms = NAN;
    double p50_ms = NAN;
    double p99_ms = NAN;
    std::size_t shorter = 0; // intervals shorter than the set wait
};

inline Errors errors_of(const std::vector<double>& intervals_ms, double set_ms)
{
    Errors e;
    std::vector<double> errors;
    for (double g : intervals_ms)
        errors.push_back(g - set_ms);
    e.intervals = errors.size();
    e.p1_ms = percentile(errors, 0.01);
    e.p50_ms = percentile(errors, 0.5);
    e.p99_ms = percentile(errors, 0.99);
    e.shorter = std::count_if(errors.begin(), errors.end(), [](double x) { return x < 0; });
    return e;
}
