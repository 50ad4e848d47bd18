#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string_view>

// The base delay and variance used for a cycle whose fields do not parse.
inline constexpr std::int64_t fallback_delay_ms = 1000;
inline constexpr std::int64_t fallback_variance_ms = 0;

// Parses a field's text as a base-10 integer: optional white space, an
// optional sign, digits of any Unicode script with single underscores between
// them, optional white space. Fails on anything else and on values outside
// the 64-bit range.
std::optional<std::int64_t> parse_integer(std::u16string_view text);

// A generator seeded differently on every run.
std::mt19937_64 make_seeded_generator();

// Draws the next wait in milliseconds, uniformly from max(1, delay - variance)
// to delay + variance, both included. Texts that do not parse, or a pair that
// leaves no range, give the fallback pair.
std::int64_t draw_next_delay_ms(std::u16string_view delay_text, std::u16string_view variance_text,
                                std::mt19937_64& generator);
