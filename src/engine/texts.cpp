/*
 * Assembles the next-delay line as UTF-16.
 */
#include "texts.h"

std::u16string format_next_delay_text(std::int64_t next_delay_ms)
{
    std::u16string text(next_delay_prefix);
    // Digits and minus are ASCII, so widening suffices.
    for (char c : std::to_string(next_delay_ms))
        text += static_cast<char16_t>(c);
    text += next_delay_suffix;
    return text;
}
