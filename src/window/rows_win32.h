#pragma once

// The Win32 window's one column of rows, laid out by hand: each row keeps
// its natural size, centred, from the top down, so extra space stays empty
// below the last row and a window too small for its rows clips the lowest
// ones. Text lines span the whole width with centred text, which looks the
// same as a centred line of its natural width and needs no new layout when
// the text changes. Sizes are given at 96 DPI and scaled to the window's.
// UI thread only.

#include "layout.h"

#include <windows.h>

#include <string>
#include <string_view>

enum class font_role { message, status, next_delay };
inline constexpr COLORREF default_text_colour = CLR_INVALID;
// The colour of the lines that tell the user what is missing.
inline constexpr COLORREF notice_colour = RGB(255, 0, 0);

// The window the rows are in and its DPI, set once it exists; the DPI again
// whenever it changes, before the fonts are made anew.
void place_rows_in(HWND window, UINT dpi);
HWND rows_window();
void set_rows_dpi(UINT dpi);
UINT rows_dpi();
// Pixels at the window's DPI for px pixels at 96 DPI.
int scale_to_dpi(int px);

// text as Win32 takes it, kept in storage.
const wchar_t* wide(std::u16string_view text, std::wstring& storage);

// The rows' fonts at the window's DPI: made with the window, and again
// whenever its DPI changes; then apply_row_fonts and lay_out_rows.
void create_row_fonts();
HFONT row_font(font_role role);
void apply_row_fonts();
void lay_out_rows();

// A child control of the window, not yet a row.
HWND create_control(const wchar_t* window_class, std::u16string_view text, DWORD style, DWORD ex_style = 0,
                    int id = 0);

// Adds a full-width line of centred text below the last row, in the default
// font, with its padding above and below.
HWND add_text_row(std::u16string_view text, COLORREF colour, row_padding padding);

// Adds a control of a fixed size in pixels at 96 DPI, centred.
void add_fixed_row(HWND control, int width, int height, row_padding padding);

// A field, created empty with its initial text then inserted at its start.
HWND add_entry_row(std::u16string_view initial_text, int id, row_padding padding);
HWND add_button_row(std::u16string_view text, int id, row_padding padding);
// A line that draws itself (status_line_win32.cpp), in the status font.
HWND add_drawn_row(std::u16string_view text, row_padding padding);
HWND add_next_delay_row(std::u16string_view text, row_padding padding);

// Shows or hides a row: hidden, it and its padding take no room.
void show_row(HWND control, bool shown);
void set_row_colour(HWND control, COLORREF colour);

// WM_CTLCOLORSTATIC: the rows' text colours on the window's background.
LRESULT on_ctl_colour_static(HDC dc, HWND control);
