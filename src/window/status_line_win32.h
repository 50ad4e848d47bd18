#pragma once

// The Win32 status line, drawn by the program: GDI's font linking cannot be
// relied on for the cross and the check mark, so each symbol is drawn in the
// first installed font that really has it. The control's own text stays the
// exact status text, which is what assistive technology reads.

#include <windows.h>

#include <string_view>

// Finds, once, a font for each status symbol, and makes the fonts at the
// given size; again whenever the DPI changes.
void create_status_symbol_fonts(HDC dc, int height_px);

// Draws text, the status line's own, centred in its control: the words in
// text_font and each symbol in its own font; a symbol that no installed font
// has is left out, with its space, so the line still reads in words.
void draw_status_line(const DRAWITEMSTRUCT& item, std::u16string_view text, HFONT text_font,
                      COLORREF background);
