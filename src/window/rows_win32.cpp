#include "rows_win32.h"
#include "status_line_win32.h"

#include <commctrl.h>

#include <iterator>
#include <vector>

namespace {

enum class row_kind { text, entry, button, fixed };

struct row {
    HWND control;
    row_kind kind;
    row_padding padding;
    int width_chars = 0; // entries and buttons
    SIZE fixed_size{};   // fixed rows, at 96 DPI
    font_role font = font_role::message;
    COLORREF colour = default_text_colour;
    bool shown = true;
};

HWND parent = nullptr;
UINT dpi = 96;
std::vector<row> rows;
HFONT default_font = nullptr;
HFONT status_font = nullptr;
HFONT next_delay_font = nullptr;

row* find_row(HWND control)
{
    for (row& r : rows)
        if (r.control == control)
            return &r;
    return nullptr;
}

// Width of one "0" and the line height of a font, in pixels.
SIZE measure_font(HFONT font)
{
    HDC dc = GetDC(parent);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE zero{};
    GetTextExtentPoint32W(dc, L"0", 1, &zero);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(parent, dc);
    return {zero.cx, metrics.tmHeight};
}

SIZE natural_size(const row& r, int client_width)
{
    SIZE font = measure_font(row_font(r.font));
    switch (r.kind) {
    case row_kind::text:
        return {client_width, font.cy};
    case row_kind::entry: {
        int frame = 2 * GetSystemMetricsForDpi(SM_CXEDGE, dpi) + scale_to_dpi(4);
        return {r.width_chars * font.cx + frame,
                font.cy + 2 * GetSystemMetricsForDpi(SM_CYEDGE, dpi) + scale_to_dpi(4)};
    }
    case row_kind::button:
        return {r.width_chars * font.cx + scale_to_dpi(12), font.cy + scale_to_dpi(10)};
    case row_kind::fixed:
        return {scale_to_dpi(r.fixed_size.cx), scale_to_dpi(r.fixed_size.cy)};
    }
    return {0, 0};
}

} // namespace

void place_rows_in(HWND window, UINT window_dpi)
{
    parent = window;
    dpi = window_dpi;
}

void set_rows_dpi(UINT window_dpi)
{
    dpi = window_dpi;
}

HWND rows_window()
{
    return parent;
}

UINT rows_dpi()
{
    return dpi;
}

int scale_to_dpi(int px)
{
    return MulDiv(px, static_cast<int>(dpi), 96);
}

const wchar_t* wide(std::u16string_view text, std::wstring& storage)
{
    storage.assign(text.begin(), text.end());
    return storage.c_str();
}

void create_row_fonts()
{
    for (HFONT font : {default_font, status_font, next_delay_font})
        if (font)
            DeleteObject(font);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
        default_font = CreateFontIndirectW(&metrics.lfMessageFont);
    else
        default_font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    std::wstring family(std::begin(status_font_family), std::end(status_font_family) - 1);
    auto arial = [&](int pt) {
        return CreateFontW(-MulDiv(pt, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                           DEFAULT_PITCH | FF_SWISS, family.c_str());
    };
    status_font = arial(status_font_pt);
    next_delay_font = arial(next_delay_font_pt);
    HDC dc = GetDC(parent);
    create_status_symbol_fonts(dc, MulDiv(status_font_pt, static_cast<int>(dpi), 72));
    ReleaseDC(parent, dc);
}

HFONT row_font(font_role role)
{
    switch (role) {
    case font_role::status:
        return status_font;
    case font_role::next_delay:
        return next_delay_font;
    case font_role::message:
        break;
    }
    return default_font;
}

void apply_row_fonts()
{
    for (const row& r : rows)
        SendMessageW(r.control, WM_SETFONT, reinterpret_cast<WPARAM>(row_font(r.font)), FALSE);
}

void lay_out_rows()
{
    RECT client{};
    GetClientRect(parent, &client);
    int client_width = client.right - client.left;
    int y = 0;
    HDWP positions = BeginDeferWindowPos(static_cast<int>(rows.size()));
    for (const row& r : rows) {
        if (!r.shown)
            continue;
        SIZE size = natural_size(r, client_width);
        y += scale_to_dpi(r.padding.above);
        int x = (client_width - size.cx) / 2;
        if (positions)
            positions = DeferWindowPos(positions, r.control, nullptr, x, y, size.cx, size.cy,
                                       SWP_NOZORDER | SWP_NOACTIVATE);
        y += size.cy + scale_to_dpi(r.padding.below);
    }
    if (positions)
        EndDeferWindowPos(positions);
    InvalidateRect(parent, nullptr, TRUE);
}

HWND create_control(const wchar_t* window_class, std::u16string_view text, DWORD style, DWORD ex_style,
                    int id)
{
    std::wstring storage;
    return CreateWindowExW(ex_style, window_class, wide(text, storage), WS_CHILD | WS_VISIBLE | style, 0, 0,
                           0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

HWND add_text_row(std::u16string_view text, COLORREF colour, row_padding padding)
{
    HWND label = create_control(WC_STATICW, text, SS_CENTER | SS_NOPREFIX);
    rows.push_back({label, row_kind::text, padding, 0, {}, font_role::message, colour});
    return label;
}

void add_fixed_row(HWND control, int width, int height, row_padding padding)
{
    rows.push_back({control, row_kind::fixed, padding, 0, {width, height}});
}

HWND add_entry_row(std::u16string_view initial_text, int id, row_padding padding)
{
    HWND entry = create_control(WC_EDITW, u"", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, id);
    rows.push_back({entry, row_kind::entry, padding, entry_width_chars});
    std::wstring storage;
    SendMessageW(entry, EM_SETSEL, 0, 0);
    SendMessageW(entry, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide(initial_text, storage)));
    return entry;
}

HWND add_button_row(std::u16string_view text, int id, row_padding padding)
{
    HWND button = create_control(WC_BUTTONW, text, WS_TABSTOP | BS_PUSHBUTTON, 0, id);
    rows.push_back({button, row_kind::button, padding, button_width_chars});
    return button;
}

// Its text is still set as usual, for assistive technology to read.
HWND add_drawn_row(std::u16string_view text, row_padding padding)
{
    HWND label = create_control(WC_STATICW, text, SS_OWNERDRAW);
    rows.push_back({label, row_kind::text, padding, 0, {}, font_role::status});
    return label;
}

HWND add_next_delay_row(std::u16string_view text, row_padding padding)
{
    HWND label = add_text_row(text, default_text_colour, padding);
    rows.back().font = font_role::next_delay;
    return label;
}

void show_row(HWND control, bool shown)
{
    if (row* r = find_row(control)) {
        r->shown = shown;
        ShowWindow(control, shown ? SW_SHOWNA : SW_HIDE);
    }
}

void set_row_colour(HWND control, COLORREF colour)
{
    if (row* r = find_row(control)) {
        r->colour = colour;
        InvalidateRect(control, nullptr, TRUE);
    }
}

LRESULT on_ctl_colour_static(HDC dc, HWND control)
{
    if (const row* r = find_row(control); r && r->colour != default_text_colour)
        SetTextColor(dc, r->colour);
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}
