#pragma once

// The window's fixed sizes, in pixels at 96 DPI, characters or points, shared
// by every platform's window.
inline constexpr int window_width = 320;
inline constexpr int window_height = 310;
inline constexpr int entry_width_chars = 20;
inline constexpr int button_width_chars = 15;
inline constexpr int status_font_pt = 10;
inline constexpr int next_delay_font_pt = 9;
inline constexpr int logo_pad_above = 10;
inline constexpr int logo_pad_below = 5;
