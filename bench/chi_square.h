#pragma once

#include <utility>
#include <vector>

// Pearson's chi-square over the whole numbers low..high and its p-value
// (Wilson-Hilferty approximation).
std::pair<double, double> chi_square_uniform(const std::vector<long long>& values, long long low,
                                             long long high);
