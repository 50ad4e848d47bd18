// The generated tables checked against ICU, an independent source, for every
// code point that both describe: ICU may know a newer version of Unicode than
// the tables (Debian 13's does), or an older one.

#include "engine/delay.h"
#include "engine/unicode_tables.h"

#include <unicode/uchar.h>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

bool earlier(const UVersionInfo a, const UVersionInfo b)
{
    return std::lexicographical_compare(a, a + 3, b, b + 3);
}

// Whether the tables' and ICU's versions of Unicode agree on what the code
// point is: it was assigned in both, or is unassigned in both.
bool both_describe(UChar32 c)
{
    UVersionInfo tables{};
    std::copy(unicode_tables_version, unicode_tables_version + 3, tables);
    UVersionInfo icu{};
    u_getUnicodeVersion(icu);
    UVersionInfo age{};
    u_charAge(c, age);
    if (u_charType(c) == U_UNASSIGNED)
        return !earlier(icu, tables); // unless the tables are newer
    return !earlier(tables, age);     // unless it came after the tables
}

TEST(UnicodeTables, DigitValuesMatchIcuForEveryCodePoint)
{
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        if (!both_describe(c))
            continue;
        int expected = u_charType(c) == U_DECIMAL_DIGIT_NUMBER ? u_charDigitValue(c) : -1;
        ASSERT_EQ(decimal_digit_value(static_cast<char32_t>(c)), expected) << std::hex << "U+" << c;
    }
}

TEST(UnicodeTables, WhiteSpaceMatchesIcuForEveryCodePoint)
{
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        if (!both_describe(c))
            continue;
        ASSERT_EQ(is_unicode_white_space(static_cast<char32_t>(c)), static_cast<bool>(u_isUWhiteSpace(c)))
            << std::hex << "U+" << c;
    }
}

std::u16string encode(UChar32 c)
{
    if (c < 0x10000)
        return std::u16string(1, static_cast<char16_t>(c));
    c -= 0x10000;
    return {static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
}

TEST(UnicodeTables, EveryDigitAndSpaceParsesInContext)
{
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || !both_describe(c))
            continue;
        auto around = parse_integer(u"4" + encode(c) + u"2");
        auto before = parse_integer(encode(c) + u"42");
        if (u_charType(c) == U_DECIMAL_DIGIT_NUMBER) {
            ASSERT_EQ(around, 400 + u_charDigitValue(c) * 10 + 2) << std::hex << "U+" << c;
        } else if (u_isUWhiteSpace(c)) {
            ASSERT_FALSE(around) << std::hex << "U+" << c;
            ASSERT_EQ(before, 42) << std::hex << "U+" << c;
        } else if (c == u'_') {
            ASSERT_EQ(around, 42);
            ASSERT_FALSE(before);
        } else if (c == u'+' || c == u'-') {
            ASSERT_FALSE(around) << std::hex << "U+" << c;
            ASSERT_EQ(before, c == u'+' ? 42 : -42);
        } else {
            ASSERT_FALSE(around) << std::hex << "U+" << c;
            ASSERT_FALSE(before) << std::hex << "U+" << c;
        }
    }
}

} // namespace
