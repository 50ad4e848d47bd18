#pragma once

// Judging the waits between clicks as they arrived somewhere outside the
// program. A click is never sent before its wait is over, but a busy machine
// delays some clicks on their way, which makes the interval before a delayed
// click look longer and the one after it shorter; and it makes every
// interval longer, never shorter, since a late click is never made up for.
// So each interval is held to the set wait less the slack of where it was
// stamped, the run as a whole to the set wait for every interval, and the
// median, loosely, to the neighbourhood of the set wait; the precision is
// the benchmark's to measure.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

inline void expect_waits_of(std::vector<long long> gaps_us, long long wait_us, long long stamp_slack_us)
{
    ASSERT_FALSE(gaps_us.empty());
    long long total_us = 0;
    for (std::size_t i = 0; i < gaps_us.size(); ++i) {
        EXPECT_GE(gaps_us[i], wait_us - stamp_slack_us) << "interval " << i << " shorter than the set wait";
        total_us += gaps_us[i];
    }
    auto count = static_cast<long long>(gaps_us.size());
    EXPECT_GE(total_us, count * wait_us - std::max(wait_us, stamp_slack_us))
        << count << " intervals took " << total_us << " us, less than " << count << " waits of " << wait_us
        << " us";
    std::nth_element(gaps_us.begin(), gaps_us.begin() + count / 2, gaps_us.end());
    EXPECT_LE(gaps_us[static_cast<std::size_t>(count / 2)], 2 * wait_us + 20'000)
        << "the median interval is far beyond the set wait of " << wait_us << " us";
}

// Intervals stamped by the X server, which stamps each click in whole
// milliseconds as it takes it in, a little after the program sent it.
inline void expect_server_waits_of(const std::vector<long>& gaps_ms, long wait_ms)
{
    constexpr long long server_slack_us = 5'000;
    std::vector<long long> gaps_us;
    for (long gap : gaps_ms)
        gaps_us.push_back(gap * 1000LL);
    expect_waits_of(gaps_us, wait_ms * 1000LL, server_slack_us);
}
