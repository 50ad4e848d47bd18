#pragma once

// What the Win32 window offers the other Win32 parts of the program.

#include "layout.h"

#include <windows.h>

#include <string_view>

// The top-level window's class, by which a second launch finds it.
inline constexpr wchar_t window_class_name[] = L"" PENDRAVEX_DISPLAY_NAME;
// Held by the running Pendravex (and looked for by the installer).
inline constexpr wchar_t single_instance_mutex_name[] = L"Local\\" PENDRAVEX_APP_ID;
// Posted by a second launch: the window comes forward.
inline constexpr UINT come_forward_message = WM_APP + 2;

// The top-level window, once create_window has made it.
HWND window_root();

// The window's current scale: pixels at its DPI for px pixels at 96 DPI.
int scale_to_dpi(int px);

// The colour of the lines that tell the user what is missing.
inline constexpr COLORREF notice_colour = RGB(255, 0, 0);

// Adds a full-width line of centred text below the last row, in the default
// font, with its padding above and below.
HWND add_text_row(std::u16string_view text, COLORREF colour, row_padding padding);

// Adds a control of a fixed size in pixels at 96 DPI, centred.
void add_fixed_row(HWND control, int width, int height, row_padding padding);
