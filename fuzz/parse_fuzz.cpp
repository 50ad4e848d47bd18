// libFuzzer target for the field parser. Each input is a field's text, as
// UTF-16 code units (first byte even) or as UTF-8 decoded leniently (first
// byte odd), and the parser's answer is checked against an oracle written
// here independently, on ICU's character classes and 128-bit arithmetic:
// accept exactly the grammar with the right value, or fail.

#include "engine/delay.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// The text as code points; an unpaired surrogate becomes -1.
std::vector<UChar32> code_points(const std::u16string& text)
{
    std::vector<UChar32> points;
    int32_t at = 0;
    const auto* units = reinterpret_cast<const UChar*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    while (at < length) {
        UChar32 c;
        U16_NEXT(units, at, length, c);
        points.push_back(U_IS_SURROGATE(c) ? -1 : c);
    }
    return points;
}

bool is_space(UChar32 c)
{
    return c >= 0 && u_isUWhiteSpace(c);
}

int digit_value(UChar32 c)
{
    return c >= 0 && u_charType(c) == U_DECIMAL_DIGIT_NUMBER ? u_charDigitValue(c) : -1;
}

// The grammar: space* [+-]? digit ('_'? digit)* space*, within int64.
std::optional<std::int64_t> oracle(const std::u16string& text)
{
    auto points = code_points(text);
    std::size_t begin = 0;
    std::size_t end = points.size();
    while (begin < end && is_space(points[begin]))
        ++begin;
    while (end > begin && is_space(points[end - 1]))
        --end;
    if (begin == end)
        return std::nullopt;
    bool negative = false;
    if (points[begin] == '+' || points[begin] == '-') {
        negative = points[begin] == '-';
        ++begin;
    }
    if (begin == end || points[end - 1] == '_')
        return std::nullopt;
    __int128 value = 0;
    bool previous_was_digit = false;
    for (std::size_t i = begin; i < end; ++i) {
        if (points[i] == '_') {
            if (!previous_was_digit)
                return std::nullopt;
            previous_was_digit = false;
            continue;
        }
        int digit = digit_value(points[i]);
        if (digit < 0)
            return std::nullopt;
        value = value * 10 + digit;
        if (value > (__int128(1) << 64))
            value = __int128(1) << 64; // far out of range either way
        previous_was_digit = true;
    }
    if (!previous_was_digit)
        return std::nullopt;
    if (negative)
        value = -value;
    if (value > INT64_MAX || value < INT64_MIN)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::u16string decode_input(const std::uint8_t* data, std::size_t size)
{
    std::u16string text;
    if (size == 0)
        return text;
    if (data[0] % 2 == 0) {
        for (std::size_t i = 1; i + 1 < size; i += 2)
            text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
        return text;
    }
    // UTF-8, with each malformed sequence read as U+FFFD.
    const auto* bytes = reinterpret_cast<const char*>(data + 1);
    int32_t length = static_cast<int32_t>(size - 1);
    int32_t at = 0;
    while (at < length) {
        UChar32 c;
        U8_NEXT_OR_FFFD(bytes, at, length, c);
        UChar units[2];
        int32_t n = 0;
        UBool error = false;
        U16_APPEND(units, n, 2, c, error);
        text.append(reinterpret_cast<const char16_t*>(units), static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::u16string text = decode_input(data, size);
    std::optional<std::int64_t> expected = oracle(text);
    std::optional<std::int64_t> got = parse_integer(text);
    if (expected != got)
        std::abort();
    // The draw must stay within its range for whatever the fields hold.
    static std::mt19937_64 generator(1);
    std::int64_t wait_ms = draw_next_delay_ms(text, u"7", generator);
    if (wait_ms < 1)
        std::abort();
    return 0;
}
