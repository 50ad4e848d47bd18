/*
 * Converts between UTF-16 units and characters through one sorted table. character_starts builds
 * it and the two lookups binary-search it, so a table must be rebuilt when its text changes. The
 * range functions need only the character count, the table's size less one. units_within_bytes
 * walks the text itself.
 */
#include "text_offsets.h"

#include <algorithm>

namespace {

bool is_high_surrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The UTF-16 units of the character beginning at index.
std::size_t character_units(std::u16string_view text, std::size_t index)
{
    // The size check guards the read of the next unit when a high surrogate ends the text.
    return is_high_surrogate(text[index]) && index + 1 < text.size() && is_low_surrogate(text[index + 1]) ? 2
                                                                                                          : 1;
}

// The bytes the character beginning at index takes in UTF-8.
long long utf8_bytes(std::u16string_view text, std::size_t index)
{
    char16_t unit = text[index];
    if (character_units(text, index) == 2)
        return 4;
    // A lone surrogate counts as 3, the size of U+FFFD too.
    return unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
}

} // namespace

std::vector<int> character_starts(std::u16string_view text)
{
    std::vector<int> starts;
    starts.reserve(text.size() + 1);
    for (std::size_t index = 0; index < text.size(); index += character_units(text, index))
        starts.push_back(static_cast<int>(index));
    // One unit, a pair and one unit give 0, 1, 3, 4.
    starts.push_back(static_cast<int>(text.size()));
    return starts;
}

int character_at_unit(const std::vector<int>& starts, long long unit)
{
    // The last character that begins at or before the unit.
    auto after = std::upper_bound(starts.begin(), starts.end(), unit,
                                  [](long long u, int start) { return u < static_cast<long long>(start); });
    // With starts 0, 1, 3, 4, unit 2 gives 2 - 1 = 1; a negative unit gives -1, raised to 0.
    int character = static_cast<int>(after - starts.begin()) - 1;
    return std::clamp(character, 0, static_cast<int>(starts.size()) - 1);
}

int character_from_unit(const std::vector<int>& starts, long long unit)
{
    auto at = std::lower_bound(starts.begin(), starts.end(), unit,
                               [](int start, long long u) { return static_cast<long long>(start) < u; });
    // With the same starts, unit 2 gives 2; past the last start, the min brings the index back to
    // the count.
    return std::min(static_cast<int>(at - starts.begin()), static_cast<int>(starts.size()) - 1);
}

int clamp_offset(long long offset, int count)
{
    // Clamped before narrowing, so the cast cannot truncate.
    return static_cast<int>(std::clamp(offset, 0LL, static_cast<long long>(count)));
}

character_range named_range(long long start, long long end, int count)
{
    int first = clamp_offset(start, count);
    int last = end < 0 || end > count ? count : static_cast<int>(end);
    return {first, std::max(first, last)};
}

character_range ordered_range(long long one_end, long long other_end, int count)
{
    int a = clamp_offset(one_end, count);
    int b = clamp_offset(other_end, count);
    return {std::min(a, b), std::max(a, b)};
}

std::size_t units_within_bytes(std::u16string_view text, long long bytes)
{
    if (bytes < 0)
        return text.size();
    std::size_t index = 0;
    for (long long used = 0; index < text.size();) {
        used += utf8_bytes(text, index);
        // Leaves before index moves, so a character that fits only partly is excluded.
        if (used > bytes)
            break;
        index += character_units(text, index);
    }
    return index;
}
