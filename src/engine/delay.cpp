#include "delay.h"

#include "unicode_tables.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace {

// Neither is a digit or white space, so the grammar accepts neither.
constexpr char32_t end_of_text = 0xFFFFFFFF;
constexpr char32_t lone_surrogate = 0xFFFFFFFE;

// Decodes the code point at text[at] and advances at past it.
char32_t next_code_point(std::u16string_view text, std::size_t& at)
{
    char16_t unit = text[at++];
    if (unit < 0xD800 || unit > 0xDFFF)
        return unit;
    if (unit > 0xDBFF || at == text.size() || text[at] < 0xDC00 || text[at] > 0xDFFF)
        return lone_surrogate;
    char16_t low = text[at++];
    return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
}

// Sets low and high to the draw range of a pair, saturating instead of
// overflowing. A negative variance, or delay + variance below 1, leaves no
// range, and the result is false.
bool find_draw_range(std::int64_t delay_ms, std::int64_t variance_ms, std::int64_t& low, std::int64_t& high)
{
    if (variance_ms < 0)
        return false;
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    high = delay_ms > max - variance_ms ? max : delay_ms + variance_ms;
    low = std::max<std::int64_t>(1, delay_ms < min + variance_ms ? min : delay_ms - variance_ms);
    return high >= low;
}

} // namespace

std::optional<std::int64_t> parse_integer(std::u16string_view text)
{
    std::size_t at = 0;
    char32_t c = end_of_text;
    auto advance = [&] { c = at < text.size() ? next_code_point(text, at) : end_of_text; };
    advance();

    while (is_unicode_white_space(c))
        advance();

    bool negative = false;
    if (c == U'+' || c == U'-') {
        negative = c == U'-';
        advance();
    }

    // Accumulate towards the sign so that the most negative value fits too.
    std::int64_t value = 0;
    int digits = 0;
    for (;;) {
        int digit = decimal_digit_value(c);
        if (digit < 0)
            break;
        constexpr auto min = std::numeric_limits<std::int64_t>::min();
        constexpr auto max = std::numeric_limits<std::int64_t>::max();
        if (negative ? value < (min + digit) / 10 : value > (max - digit) / 10)
            return std::nullopt;
        value = value * 10 + (negative ? -digit : digit);
        ++digits;
        advance();
        if (c == U'_') {
            advance();
            if (decimal_digit_value(c) < 0)
                return std::nullopt;
        }
    }
    if (digits == 0)
        return std::nullopt;

    while (is_unicode_white_space(c))
        advance();
    if (c != end_of_text)
        return std::nullopt;
    return value;
}

std::mt19937_64 make_seeded_generator()
{
    // random_device alone is not trusted to differ between runs on every
    // toolchain, so the clock and a stack address go into the seed as well.
    std::random_device device;
    int on_stack = 0;
    auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    auto address = reinterpret_cast<std::uintptr_t>(&on_stack);
    std::seed_seq seed{device(),
                       device(),
                       device(),
                       device(),
                       static_cast<unsigned>(now),
                       static_cast<unsigned>(static_cast<std::uint64_t>(now) >> 32),
                       static_cast<unsigned>(address),
                       static_cast<unsigned>(static_cast<std::uint64_t>(address) >> 32)};
    return std::mt19937_64(seed);
}

std::int64_t draw_next_delay_ms(std::u16string_view delay_text, std::u16string_view variance_text,
                                std::mt19937_64& generator)
{
    auto delay_ms = parse_integer(delay_text);
    auto variance_ms = parse_integer(variance_text);
    std::int64_t low = 0;
    std::int64_t high = 0;
    if (!delay_ms || !variance_ms || !find_draw_range(*delay_ms, *variance_ms, low, high))
        find_draw_range(fallback_delay_ms, fallback_variance_ms, low, high);
    return std::uniform_int_distribution<std::int64_t>(low, high)(generator);
}
