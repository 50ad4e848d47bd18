/*
 * Runs clicks_reach over a table of pairs, the clicking program's own integrity level and the
 * target window's, and compares the answer with the expected one.
 */
#include "mouse/integrity.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct ReachCase {
    const char* what;
    std::uint32_t own;
    // nullopt stands for a target whose level could not be read.
    std::optional<std::uint32_t> target;
    bool reach;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReachCase.
void PrintTo(const ReachCase& c, std::ostream* os)
{
    *os << c.what;
}

class ClicksReach : public ::testing::TestWithParam<ReachCase> {};

TEST_P(ClicksReach, OnlyWindowsOfTheSameLevelOrLower)
{
    EXPECT_EQ(clicks_reach(GetParam().own, GetParam().target), GetParam().reach);
}

// Levels compare as numbers, so one between the named levels already counts as higher than medium.
// An unreadable target is treated like one at system level: medium and high are refused, and only
// system itself reaches it.
INSTANTIATE_TEST_SUITE_P(
    Levels, ClicksReach,
    ::testing::Values(ReachCase{"a user's program", medium_integrity, medium_integrity, true},
                      ReachCase{"a browser's sandbox", medium_integrity, low_integrity, true},
                      ReachCase{"a program run as administrator", medium_integrity, high_integrity, false},
                      ReachCase{"a system process's window", medium_integrity, system_integrity, false},
                      ReachCase{"as administrator, into one", high_integrity, high_integrity, true},
                      ReachCase{"as administrator, into a user's", high_integrity, medium_integrity, true},
                      ReachCase{"as administrator, into the system's", high_integrity, system_integrity,
                                false},
                      ReachCase{"a level between: medium plus", medium_integrity, 0x2100u, false},
                      ReachCase{"unreadable, from a user's program", medium_integrity, std::nullopt, false},
                      ReachCase{"unreadable, from an administrator's", high_integrity, std::nullopt, false},
                      ReachCase{"unreadable, from the system's", system_integrity, std::nullopt, true}));

} // namespace
