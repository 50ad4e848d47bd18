/*
 * Counts how often each value occurs, sums the squared distance of each bin from an equal share
 * and turns the sum into a p-value.
 */
#include "chi_square.h"

#include <cmath>
#include <map>

std::pair<double, double> chi_square_uniform(const std::vector<long long>& values, long long low,
                                             long long high)
{
    std::map<long long, int> counts;
    for (long long v : values)
        ++counts[v];
    double bins = double(high - low + 1);
    double expected = values.size() / bins;
    double chi = 0;
    // A value never seen reads as 0, so its empty bin adds the full expected count.
    for (long long v = low; v <= high; ++v) {
        double d = counts[v] - expected;
        chi += d * d / expected;
    }
    double k = bins - 1;
    double z = (std::cbrt(chi / k) - (1 - 2 / (9 * k))) / std::sqrt(2 / (9 * k));
    double p = 0.5 * std::erfc(z / std::sqrt(2.0));
    return {chi, p};
}
