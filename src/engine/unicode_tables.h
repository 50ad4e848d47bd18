#pragma once

// Character tables generated from Unicode's data by scripts/generate-unicode-tables.

// The version of Unicode the tables come from: major, minor, update.
extern const int unicode_tables_version[3];

// The decimal value 0 to 9 of a character of category Nd, or -1 for any other.
int decimal_digit_value(char32_t code_point);

// True for a character with Unicode's White_Space property.
bool is_unicode_white_space(char32_t code_point);
