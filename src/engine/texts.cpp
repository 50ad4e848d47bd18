/*
 * Builds UTF-16 text: a delay set between a fixed prefix and suffix, and UTF-8 decoded by hand,
 * with malformed input replaced piecemeal rather than failing the whole string.
 */
#include "texts.h"

std::u16string format_next_delay_text(std::int64_t next_delay_ms)
{
    std::u16string text(next_delay_prefix);
    // Digits and a minus sign are ASCII, so each char widens to one UTF-16 unit.
    for (char c : std::to_string(next_delay_ms))
        text += static_cast<char16_t>(c);
    text += next_delay_suffix;
    return text;
}

// By hand: the standard library's converters are deprecated, and a path
// needs decoding only here.
std::u16string utf16_of(std::string_view utf8)
{
    std::u16string text;
    for (std::size_t i = 0; i < utf8.size();) {
        auto byte = [&](std::size_t at) { return static_cast<unsigned char>(utf8[at]); };
        unsigned lead = byte(i);
        // 0 marks a byte that cannot lead: a stray continuation byte, C0, C1, or F5 and up.
        std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
        char32_t code = length == 1   ? lead
                        : length == 2 ? lead & 0x1F
                        : length == 3 ? lead & 0x0F
                                      : lead & 0x07;
        // The length is checked first, so the loop never reads past the end of a truncated
        // sequence.
        bool well_formed = length != 0 && i + length <= utf8.size();
        for (std::size_t k = 1; well_formed && k < length; ++k) {
            well_formed = (byte(i + k) & 0xC0) == 0x80;
            code = code << 6 | (byte(i + k) & 0x3F);
        }
        // No overlong forms, surrogates or code points past U+10FFFF.
        well_formed = well_formed && !(length == 3 && code < 0x800) && !(length == 4 && code < 0x10000) &&
                      !(code >= 0xD800 && code <= 0xDFFF) && code <= 0x10FFFF;
        if (!well_formed) {
            text += u'\uFFFD';
            // Skips one byte only, so what follows is still decoded: E2 41 gives U+FFFD, then "A".
            ++i;
            continue;
        }
        // Needs a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving D83D and DE00.
        if (code >= 0x10000) {
            text += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            text += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            text += static_cast<char16_t>(code);
        }
        i += length;
    }
    return text;
}
