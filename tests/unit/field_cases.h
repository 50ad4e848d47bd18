#pragma once

// What the two fields may hold and the range the waits are then drawn from,
// for the draw itself and for the engine that reads the fields.

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

struct FieldCase {
    std::u16string delay;
    std::u16string variance;
    std::int64_t low_ms;
    std::int64_t high_ms;
};

inline void PrintTo(const FieldCase& c, std::ostream* os)
{
    auto printable = [](const std::u16string& text) {
        std::string out;
        for (char16_t u : text)
            out += u >= 0x20 && u < 0x7F ? std::string(1, static_cast<char>(u)) : "\\u" + std::to_string(u);
        return out;
    };
    *os << "delay \"" << printable(c.delay) << "\", variance \"" << printable(c.variance)
        << "\": " << c.low_ms << " to " << c.high_ms << " ms";
}

inline const std::vector<FieldCase> field_cases = {
    {u"1", u"0", 1, 1},
    {u"100", u"150", 1, 250}, // only the lower end is clamped
    {u"5", u"10", 1, 15},
    {u" 1100 ", u"+0", 1100, 1100},
    {u"1100", u"abc", 1000, 1000}, // a field that does not parse: the fallback pair
    {u"abc", u"150", 1000, 1000},
    {u"", u"150", 1000, 1000},
    {u"", u"", 1000, 1000},
    {u"1100.0", u"0", 1000, 1000},
    {u"99999999999999999999", u"0", 1000, 1000},
    {u"1100", u"-1", 1000, 1000}, // pairs that leave no range: the fallback pair
    {u"0", u"0", 1000, 1000},
    {u"-5", u"3", 1000, 1000},
    {u"-10", u"10", 1000, 1000},
    {u"-10", u"11", 1, 1},
    {u"-9223372036854775808", u"9223372036854775807", 1000, 1000},
    {u"-9223372036854775808", u"1", 1000, 1000},
    {u"9223372036854775807", u"9223372036854775807", 1, std::numeric_limits<std::int64_t>::max()},
};
