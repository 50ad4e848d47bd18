#pragma once

// The window's fixed sizes, shared by every platform's window: pixels at
// 96 DPI, characters or points.
inline constexpr int window_width = 320;
inline constexpr int window_height = 310;
inline constexpr int entry_width_chars = 20;
inline constexpr int button_width_chars = 15;

// The status lines' font, by its family and each line's size.
inline constexpr char status_font_family[] = "Arial";
inline constexpr int status_font_pt = 10;
inline constexpr int next_delay_font_pt = 9;

// Each row's padding above and below it, in pixels at 96 DPI, from the top
// down; the paddings of neighbouring rows add up.
struct row_padding {
    int above;
    int below;
};
inline constexpr row_padding logo_padding{10, 5};
inline constexpr row_padding notice_padding{0, 5};
inline constexpr row_padding delay_caption_padding{5, 0};
inline constexpr row_padding delay_entry_padding{0, 0};
inline constexpr row_padding variance_caption_padding{10, 0};
inline constexpr row_padding variance_entry_padding{0, 0};
inline constexpr row_padding start_button_padding{10, 5};
inline constexpr row_padding stop_button_padding{0, 5};
inline constexpr row_padding status_padding{10, 0};
inline constexpr row_padding next_delay_padding{5, 0};
