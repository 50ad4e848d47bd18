/*
 * Checks how the texts of the delay and variance fields become a wait in milliseconds: first the
 * parsing of one integer, against tables of accepted and rejected texts, then the drawing of a
 * wait from both fields. The draw tests run on fixed seeds, while the last test looks at the
 * seeding itself and so makes fresh generators.
 */
#include "engine/delay.h"

#include "field_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct ParseCase {
    std::u16string text;
    std::optional<std::int64_t> value; // nullopt: must fail
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << '"';
    for (char16_t u : c.text) {
        if (u >= 0x20 && u < 0x7F)
            *os << static_cast<char>(u);
        else
            *os << "\\u" << std::hex << static_cast<int>(u) << std::dec;
    }
    *os << '"';
}

class ParseInteger : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseInteger, AcceptsExactlyTheGrammar)
{
    // Comparing optionals checks success and value at once: returning 0 for a bad text would fail,
    // as an optional holding 0 is not equal to an empty one.
    EXPECT_EQ(parse_integer(GetParam().text), GetParam().value);
}

constexpr auto int64_max = std::numeric_limits<std::int64_t>::max();
constexpr auto int64_min = std::numeric_limits<std::int64_t>::min();
constexpr std::nullopt_t fails = std::nullopt;

// A single underscore may stand between digits, and leading zeros do not count towards the range.
// The smallest value has a magnitude one above int64_max, so it cannot be parsed as a positive
// 64-bit number and then negated.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ParseInteger,
    ::testing::Values(
        ParseCase{u"1100", 1100}, ParseCase{u"0", 0}, ParseCase{u"-0", 0}, ParseCase{u"+1100", 1100},
        ParseCase{u"-5", -5}, ParseCase{u"1_100", 1100}, ParseCase{u"1_0_0", 100}, ParseCase{u"0015", 15},
        ParseCase{u"+0_1", 1}, ParseCase{u"  1100  ", 1100}, ParseCase{u"\t\n\v\f\r1100\r\n", 1100},
        ParseCase{u" -12 ", -12},
        // Arabic-Indic, Thai, full-width, Devanagari, and all of them mixed
        ParseCase{u"\u0661\u0661\u0660\u0660", 1100}, ParseCase{u"\u0E51\u0E51\u0E50\u0E50", 1100},
        ParseCase{u"\uFF11\uFF11\uFF10\uFF10", 1100}, ParseCase{u"\u0969\u0966", 30},
        ParseCase{u"1\u0661\u0E51\uFF11", 1111}, ParseCase{u"\uFF11_\u0660\u0660", 100},
        // digits outside the basic plane arrive as surrogate pairs
        ParseCase{u"\U0001D7CF\U0001D7CE", 10}, ParseCase{u"-\U000104A5", -5},
        // non-ASCII white space
        ParseCase{u"\u00A01100\u3000", 1100}, ParseCase{u"\u2003+15\u2029", 15},
        ParseCase{u"\u0085\u1680\u202F\u205F7\u2028", 7}, ParseCase{u"\u20007\u200A", 7},
        // the ends of the 64-bit range
        ParseCase{u"9223372036854775807", int64_max}, ParseCase{u"-9223372036854775808", int64_min},
        ParseCase{u"0009_223_372_036_854_775_807", int64_max}));

// The text with a NUL is built from a character list because a literal would end at the NUL and
// arrive as 1, which is accepted. 0xD835 is the first half of the pair for U+1D7CF, accepted
// above, here followed by an ordinary digit.
INSTANTIATE_TEST_SUITE_P(
    Rejected, ParseInteger,
    ::testing::Values(ParseCase{u"", fails}, ParseCase{u"   ", fails}, ParseCase{u"\u3000", fails},
                      ParseCase{u"+", fails}, ParseCase{u"-", fails}, ParseCase{u"_", fails},
                      ParseCase{u"1100.5", fails}, ParseCase{u"1100.0", fails}, ParseCase{u"0x10", fails},
                      ParseCase{u"1e3", fails}, ParseCase{u"abc", fails}, ParseCase{u"11a", fails},
                      ParseCase{u"1,100", fails}, ParseCase{u"1__100", fails}, ParseCase{u"_1100", fails},
                      ParseCase{u"1100_", fails}, ParseCase{u"+_1", fails}, ParseCase{u"1_ 1", fails},
                      ParseCase{u"+ 1100", fails}, ParseCase{u"- 1", fails}, ParseCase{u"++1", fails},
                      ParseCase{u"+-1", fails}, ParseCase{u"1 100", fails}, ParseCase{u"1-", fails},
                      // separator controls, zero-width space and byte-order mark are not white space
                      ParseCase{u"1\u001C", fails}, ParseCase{u"\u001D1", fails},
                      ParseCase{u"1\u001E", fails}, ParseCase{u"\u001F1", fails},
                      ParseCase{u"\u200B1", fails}, ParseCase{u"1\u200B", fails},
                      ParseCase{u"\uFEFF1", fails}, ParseCase{u"1\uFEFF", fails},
                      ParseCase{u"\u180E1", fails},
                      // numbers that are not decimal digits
                      ParseCase{u"\u00B2", fails}, ParseCase{u"\u2167", fails}, ParseCase{u"\u4E00", fails},
                      ParseCase{u"\u0BF1", fails}, ParseCase{u"1\u00BD", fails},
                      // broken UTF-16 and embedded NUL
                      ParseCase{std::u16string{u'1', char16_t(0xD800)}, fails},
                      ParseCase{std::u16string{char16_t(0xDC00), u'1'}, fails},
                      ParseCase{std::u16string{u'1', char16_t(0xD835), u'2'}, fails},
                      ParseCase{std::u16string{u'1', u'\0'}, fails},
                      // beyond the 64-bit range
                      ParseCase{u"9223372036854775808", fails}, ParseCase{u"-9223372036854775809", fails},
                      ParseCase{u"99999999999999999999999999999999", fails}));

TEST(DrawNextDelay, StaysWithinTheClampedRangeAndReachesBothEnds)
{
    std::mt19937_64 generator(12345);
    std::int64_t lowest = int64_max;
    std::int64_t highest = int64_min;
    // The range holds 250 values, so each is expected about 80 times; missing an end by chance is
    // practically impossible.
    for (int i = 0; i < 20000; ++i) {
        std::int64_t ms = draw_next_delay_ms(u"100", u"150", generator);
        lowest = std::min(lowest, ms);
        highest = std::max(highest, ms);
    }
    // 100 - 150 is -50, which is raised to 1; 100 + 150 gives 250. Equality shows both that the
    // end was drawn and that nothing lay beyond it.
    EXPECT_EQ(lowest, 1);
    EXPECT_EQ(highest, 250);
}

TEST(DrawNextDelay, IsUniformOverTheWholeRange)
{
    // Chi-square with a fixed seed: deterministic, so never flaky.
    std::mt19937_64 generator(2024);
    constexpr int values = 301; // 950..1250
    constexpr int per_value = 1000;
    std::map<std::int64_t, int> counts;
    for (int i = 0; i < values * per_value; ++i)
        ++counts[draw_next_delay_ms(u"1100", u"150", generator)];
    // A value never drawn has no entry in the map and would be left out of the sum below. 301
    // distinct values with 950 the lowest and 1250 the highest leave no gap.
    ASSERT_EQ(counts.size(), static_cast<std::size_t>(values));
    EXPECT_EQ(counts.begin()->first, 950);
    EXPECT_EQ(counts.rbegin()->first, 1250);
    double chi_square = 0;
    for (auto [ms, count] : counts)
        chi_square += double(count - per_value) * (count - per_value) / per_value;
    // 300 degrees of freedom: the 0.1% critical value is about 381.
    EXPECT_LT(chi_square, 381.0);
}

class DrawRange : public ::testing::TestWithParam<FieldCase> {};

TEST_P(DrawRange, FallsBackOrClampsAsTheFieldsRequire)
{
    std::mt19937_64 generator(7);
    // These draws show only that none leaves the range, not that its ends are reached.
    for (int i = 0; i < 200; ++i) {
        std::int64_t ms = draw_next_delay_ms(GetParam().delay, GetParam().variance, generator);
        ASSERT_GE(ms, GetParam().low_ms);
        ASSERT_LE(ms, GetParam().high_ms);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawRange, ::testing::ValuesIn(field_cases));

TEST(SeededGenerator, DiffersFromOneGeneratorToTheNext)
{
    std::vector<std::uint64_t> first_draws;
    for (int i = 0; i < 8; ++i)
        first_draws.push_back(make_seeded_generator()());
    // Sorting brings equal draws together, so adjacent_find catches a repeat between any two of
    // the generators. Equal seeds would give equal first draws.
    std::sort(first_draws.begin(), first_draws.end());
    EXPECT_EQ(std::adjacent_find(first_draws.begin(), first_draws.end()), first_draws.end());
}

} // namespace
