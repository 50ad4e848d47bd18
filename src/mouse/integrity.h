#pragma once

// Windows' mandatory integrity levels, by their relative ids, and whether
// synthetic input may cross from one level to another: User Interface
// Privilege Isolation (UIPI) drops input that a process sends into a
// window of a process of a higher level, with no error to the sender.
// Portable, so that the rule is tested on every platform.

#include <cstdint>
#include <optional>

inline constexpr std::uint32_t untrusted_integrity = 0x0000;
inline constexpr std::uint32_t low_integrity = 0x1000;
inline constexpr std::uint32_t medium_integrity = 0x2000;
inline constexpr std::uint32_t high_integrity = 0x3000; // "Run as administrator"
inline constexpr std::uint32_t system_integrity = 0x4000;

// Whether clicks sent from a process of own_level reach a window whose
// process runs at target_level. A level that could not be read (nullopt) is
// taken for one above own_level, unless own_level is the system's: a
// process that hides its level from this one is an elevated or protected
// one.
bool clicks_reach(std::uint32_t own_level, std::optional<std::uint32_t> target_level);
