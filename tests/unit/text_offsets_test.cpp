// Offsets as screen readers count them, in characters, over texts held in
// UTF-16: a character outside the Basic Multilingual Plane is one, not two,
// and no caller's number, however large or negative, reaches past the text.

#include "window/text_offsets.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Mathematical bold digits (two units each), a thumbs-up with a skin tone
// (two characters of two units each), and a lone high surrogate.
const std::u16string bold_1100 = u"\U0001D7CF\U0001D7CF\U0001D7CE\U0001D7CE";
const std::u16string thumbs_12 = u"\U0001F44D\U0001F3FD 12";
const std::u16string lone = u"1\xD800"
                            u"2";

TEST(TextOffsets, CountsCharactersNotUnits)
{
    struct row {
        std::u16string text;
        std::vector<int> starts;
    };
    const row rows[] = {
        {u"", {0}},
        {u"1100", {0, 1, 2, 3, 4}},
        {bold_1100, {0, 2, 4, 6, 8}},
        {thumbs_12, {0, 2, 4, 5, 6, 7}},
        {lone, {0, 1, 2, 3}},
    };
    for (const row& r : rows)
        EXPECT_EQ(character_starts(r.text), r.starts) << r.text.size() << " units";
}

TEST(TextOffsets, AUnitInsideAPairBelongsToItsCharacter)
{
    std::vector<int> starts = character_starts(bold_1100);
    struct row {
        long long unit;
        int at;   // rounding down
        int from; // rounding up
    };
    const row rows[] = {
        {0, 0, 0}, {1, 0, 1},  {2, 1, 1}, {3, 1, 2},         {7, 3, 4},
        {8, 4, 4}, {-1, 0, 0}, {9, 4, 4}, {LLONG_MIN, 0, 0}, {LLONG_MAX, 4, 4},
    };
    for (const row& r : rows) {
        EXPECT_EQ(character_at_unit(starts, r.unit), r.at) << r.unit;
        EXPECT_EQ(character_from_unit(starts, r.unit), r.from) << r.unit;
    }
}

TEST(TextOffsets, ACallersRangeStaysInTheText)
{
    struct row {
        long long start;
        long long end;
        character_range named;   // GetText's reading
        character_range ordered; // a selection's
    };
    const row rows[] = {
        {0, 4, {0, 4}, {0, 4}},
        {1, 3, {1, 3}, {1, 3}},
        {0, -1, {0, 4}, {0, 0}},
        {2, INT_MAX, {2, 4}, {2, 4}},
        {INT_MIN, INT_MAX, {0, 4}, {0, 4}},
        {-1000, INT_MAX, {0, 4}, {0, 4}},
        {3, 1, {3, 3}, {1, 3}},
        {INT_MAX, INT_MIN, {4, 4}, {0, 4}},
        {5, 9, {4, 4}, {4, 4}},
    };
    for (const row& r : rows) {
        character_range named = named_range(r.start, r.end, 4);
        character_range ordered = ordered_range(r.start, r.end, 4);
        EXPECT_EQ(named.start, r.named.start) << r.start << ", " << r.end;
        EXPECT_EQ(named.end, r.named.end) << r.start << ", " << r.end;
        EXPECT_EQ(ordered.start, r.ordered.start) << r.start << ", " << r.end;
        EXPECT_EQ(ordered.end, r.ordered.end) << r.start << ", " << r.end;
    }
    EXPECT_EQ(clamp_offset(LLONG_MIN, 4), 0);
    EXPECT_EQ(clamp_offset(LLONG_MAX, 4), 4);
}

TEST(TextOffsets, AnInsertedTextsLengthInBytesTakesWholeCharacters)
{
    struct row {
        std::u16string text;
        long long bytes;
        std::size_t units;
    };
    const row rows[] = {
        {u"1100", 4, 4},   {u"1100", 2, 2},          {u"1100", 0, 0},
        {u"1100", -1, 4},  {u"1100", INT_MAX, 4},    {bold_1100, 16, 8}, // four characters of four bytes
        {bold_1100, 8, 4}, {bold_1100, 7, 2},                            // never half a character
        {bold_1100, 3, 0}, {u"\u00E9t\u00E9", 3, 2},                     // two bytes, then one
        {u"\u3000", 2, 0},                                               // three bytes
    };
    for (const row& r : rows)
        EXPECT_EQ(units_within_bytes(r.text, r.bytes), r.units)
            << r.text.size() << " units, " << r.bytes << " bytes";
}

} // namespace
