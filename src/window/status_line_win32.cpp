#include "status_line_win32.h"

#include <string>
#include <vector>

namespace {

// Where the status texts' symbols are looked for first: stock Windows 8.1,
// 10 and 11 ship both fonts. Then every installed font, in the system's order.
constexpr const wchar_t* preferred_symbol_faces[] = {L"Segoe UI Symbol", L"Segoe UI Emoji"};
constexpr wchar_t status_symbols[] = {0x274C, 0x2714};
// Asks for colour emoji presentation, which GDI cannot draw; the symbol is
// drawn in its text form instead.
constexpr wchar_t emoji_presentation = 0xFE0F;

struct symbol_font {
    wchar_t symbol;
    std::wstring face; // empty: no installed font has it
    HFONT font;
};

symbol_font symbol_fonts[std::size(status_symbols)] = {};

HFONT create_font(const wchar_t* face, int height_px)
{
    return CreateFontW(-height_px, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, face);
}

// True if face is installed under that name (CreateFont quietly substitutes
// another font for a missing one) and has a glyph of its own for symbol.
bool face_has_glyph(HDC dc, const wchar_t* face, wchar_t symbol)
{
    HFONT font = create_font(face, 32);
    if (!font)
        return false;
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t selected[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, selected);
    WORD glyph = 0xFFFF;
    bool has = lstrcmpiW(selected, face) == 0 &&
               GetGlyphIndicesW(dc, &symbol, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 && glyph != 0xFFFF;
    SelectObject(dc, old);
    DeleteObject(font);
    return has;
}

int CALLBACK collect_face(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM faces)
{
    // Vertical fonts ("@name") and bitmap fonts cannot draw the symbols at
    // the status line's size.
    if (font->lfFaceName[0] != L'@' && (type & (TRUETYPE_FONTTYPE | DEVICE_FONTTYPE)))
        reinterpret_cast<std::vector<std::wstring>*>(faces)->push_back(font->lfFaceName);
    return 1;
}

std::vector<std::wstring> installed_faces(HDC dc)
{
    std::vector<std::wstring> faces;
    LOGFONTW any{};
    any.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(dc, &any, collect_face, reinterpret_cast<LPARAM>(&faces), 0);
    return faces;
}

// others is filled with every installed face the first time the preferred
// faces fall short, and kept for the next symbol.
std::wstring find_face_for(HDC dc, wchar_t symbol, std::vector<std::wstring>& others)
{
    for (const wchar_t* face : preferred_symbol_faces)
        if (face_has_glyph(dc, face, symbol))
            return face;
    if (others.empty())
        others = installed_faces(dc);
    for (const std::wstring& face : others)
        if (face_has_glyph(dc, face.c_str(), symbol))
            return face;
    return {};
}

const symbol_font* font_for_symbol(wchar_t c)
{
    for (const symbol_font& entry : symbol_fonts)
        if (entry.symbol == c)
            return &entry;
    return nullptr;
}

// One stretch of the line drawn in one font.
struct run {
    std::wstring text;
    HFONT font;
};

std::vector<run> split_into_runs(const std::wstring& text, HFONT text_font)
{
    std::vector<run> runs;
    for (std::size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == emoji_presentation)
            continue;
        HFONT font = text_font;
        if (const symbol_font* symbol = font_for_symbol(c)) {
            if (!symbol->font) {
                if (i + 1 < text.size() && text[i + 1] == emoji_presentation)
                    ++i;
                if (i + 1 < text.size() && text[i + 1] == L' ')
                    ++i;
                continue;
            }
            font = symbol->font;
        }
        if (runs.empty() || runs.back().font != font)
            runs.push_back({{}, font});
        runs.back().text += c;
    }
    return runs;
}

} // namespace

void create_status_symbol_fonts(HDC dc, int height_px)
{
    bool looked_up = symbol_fonts[0].symbol != 0;
    std::vector<std::wstring> others;
    for (std::size_t i = 0; i < std::size(status_symbols); ++i) {
        symbol_font& entry = symbol_fonts[i];
        if (entry.font)
            DeleteObject(entry.font);
        entry.font = nullptr;
        if (!looked_up) {
            entry.symbol = status_symbols[i];
            entry.face = find_face_for(dc, entry.symbol, others);
        }
        if (!entry.face.empty())
            entry.font = create_font(entry.face.c_str(), height_px);
    }
}

void draw_status_line(const DRAWITEMSTRUCT& item, std::u16string_view text, HFONT text_font,
                      COLORREF background)
{
    HDC dc = item.hDC;
    RECT box = item.rcItem;
    HBRUSH fill = CreateSolidBrush(background);
    FillRect(dc, &box, fill);
    DeleteObject(fill);

    auto runs = split_into_runs(std::wstring(text.begin(), text.end()), text_font);

    // Measure every run, then draw them side by side on one baseline,
    // centred as a whole.
    int total_width = 0;
    int ascent = 0;
    std::vector<int> widths;
    HGDIOBJ old = SelectObject(dc, text_font);
    for (const run& r : runs) {
        SelectObject(dc, r.font);
        SIZE size{};
        GetTextExtentPoint32W(dc, r.text.c_str(), static_cast<int>(r.text.size()), &size);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        widths.push_back(size.cx);
        total_width += size.cx;
        if (r.font == text_font)
            ascent = metrics.tmAscent;
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    int x = box.left + (box.right - box.left - total_width) / 2;
    int baseline = box.top + ascent;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SelectObject(dc, runs[i].font);
        ExtTextOutW(dc, x, baseline, ETO_CLIPPED, &box, runs[i].text.c_str(),
                    static_cast<UINT>(runs[i].text.size()), nullptr);
        x += widths[i];
    }
    SelectObject(dc, old);
}
