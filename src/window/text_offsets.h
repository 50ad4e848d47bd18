#pragma once

// Offsets into a text as screen readers count them: in characters (code
// points), whatever arguments a caller sends. The window's texts are held in
// UTF-16, where a character outside the Basic Multilingual Plane takes two
// units; every offset a screen reader sends or is sent passes through here,
// so that none splits a character and no arithmetic on a caller's numbers
// can overflow.

#include <cstddef>
#include <string_view>
#include <vector>

// Where each character of the text begins, in UTF-16 units, and last the
// text's length: one entry more than the text has characters. A surrogate
// pair is one character; a lone surrogate counts as one too.
std::vector<int> character_starts(std::u16string_view text);

// The character that UTF-16 unit lies in (rounding down inside a pair), or,
// rounding up, the first that begins at or after it; either clamped to the
// text, so at most its count.
int character_at_unit(const std::vector<int>& starts, long long unit);
int character_from_unit(const std::vector<int>& starts, long long unit);

// A caller's offset clamped into a text of count characters: 0 to count.
int clamp_offset(long long offset, int count);

struct character_range {
    int start;
    int end; // one past the last
};

// The characters from start to end that a caller names: an end before 0,
// or past the text, is the text's end; a range that ends before it starts
// is empty where it starts.
character_range named_range(long long start, long long end, int count);

// The two ends in order, each clamped into the text.
character_range ordered_range(long long one_end, long long other_end, int count);

// How many UTF-16 units of an inserted text a length in UTF-8 bytes covers,
// in whole characters: a negative length, or one past the text's own, takes
// all of it. (Screen readers count an inserted text's length in bytes.)
std::size_t units_within_bytes(std::u16string_view text, long long bytes);
