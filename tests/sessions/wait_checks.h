#pragma once

// Judging the waits between clicks as they arrived somewhere outside the
// program. A click is never sent before its wait is over, but a busy machine
// delays some clicks on their way, which makes the interval before a delayed
// click look longer and the one after it shorter, by as much as the delay:
// single intervals stamped on arrival are no lower bound. A run as a whole
// is, within what its first and last click may be delayed: from the first to
// the last, at least the set wait for every interval went by. A busy machine
// makes intervals longer, never shorter, since a late click is never made up
// for; so the median is held, loosely, to the neighbourhood of the set wait.
// Single waits are judged where they are stamped as they are sent, and
// their precision is the benchmark's to measure.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

inline void expect_waits_of(std::vector<long long> gaps_us, long long wait_us)
{
    constexpr long long ends_delayed_us = 20'000;
    ASSERT_FALSE(gaps_us.empty());
    long long total_us = 0;
    for (long long gap : gaps_us)
        total_us += gap;
    auto count = static_cast<long long>(gaps_us.size());
    EXPECT_GE(total_us, count * wait_us - ends_delayed_us)
        << count << " intervals took " << total_us << " us, less than " << count << " waits of " << wait_us
        << " us";
    std::nth_element(gaps_us.begin(), gaps_us.begin() + count / 2, gaps_us.end());
    EXPECT_LE(gaps_us[static_cast<std::size_t>(count / 2)], 2 * wait_us + 20'000)
        << "the median interval is far beyond the set wait of " << wait_us << " us";
}

// Intervals stamped by the X server, in whole milliseconds, as it takes each
// click in.
inline void expect_server_waits_of(const std::vector<long>& gaps_ms, long wait_ms)
{
    std::vector<long long> gaps_us;
    for (long gap : gaps_ms)
        gaps_us.push_back(gap * 1000LL);
    expect_waits_of(gaps_us, wait_ms * 1000LL);
}
