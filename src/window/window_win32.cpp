// The control window in plain Win32. Start reading at create_window.
//
// The rows are laid out by hand: each keeps its natural size, centred, from
// the top down, so extra space stays empty below the last row and a window
// too small for its rows clips the lowest ones. Text lines span the whole
// width with centred text, which looks the same as a centred line of its
// natural width and needs no new layout when the text changes.
// The window is per-monitor DPI aware: sizes are given at 96 DPI and scaled.

#include "window_win32.h"
#include "layout.h"
#include "status_line_win32.h"
#include "window.h"

#include "engine/engine.h"
#include "engine/field_texts.h"
#include "engine/mouse.h"
#include "engine/system_library_win32.h"
#include "engine/texts.h"
#include "engine/ui.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <vector>

namespace {

constexpr UINT run_posted_message = WM_APP + 1;
constexpr COLORREF default_text_colour = CLR_INVALID;

// The controls that send WM_COMMAND, by their ids.
enum control_id : int { no_id, delay_entry_id, variance_entry_id, start_button_id, stop_button_id };

enum class row_kind { text, entry, button, fixed };
enum class font_role { message, status, next_delay };

struct row {
    HWND control;
    row_kind kind;
    row_padding padding;
    int width_chars = 0; // entries and buttons
    SIZE fixed_size{};   // fixed rows, at 96 DPI
    font_role font = font_role::message;
    COLORREF colour = default_text_colour;
};

HINSTANCE instance = nullptr;
HWND root = nullptr;
HWND delay_entry = nullptr;
HWND variance_entry = nullptr;
HWND delay_caption_label = nullptr;
HWND focused_control = nullptr; // restored when the window is activated again
HWND status_label = nullptr;
HWND current_delay_label = nullptr;
std::vector<row> rows;
UINT dpi = 96;
HFONT default_font = nullptr;
HFONT status_font = nullptr;
HFONT next_delay_font = nullptr;

// Set once root exists, cleared when it goes; other threads read it to post.
std::atomic<HWND> post_target{nullptr};

const wchar_t* wide(std::u16string_view text, std::wstring& storage)
{
    storage.assign(text.begin(), text.end());
    return storage.c_str();
}

HFONT font_for(font_role role)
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

void create_fonts()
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
    HDC dc = GetDC(root);
    create_status_symbol_fonts(dc, MulDiv(status_font_pt, static_cast<int>(dpi), 72));
    ReleaseDC(root, dc);
}

// Width of one "0" and the line height of a font, in pixels.
SIZE measure_font(HFONT font)
{
    HDC dc = GetDC(root);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE zero{};
    GetTextExtentPoint32W(dc, L"0", 1, &zero);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(root, dc);
    return {zero.cx, metrics.tmHeight};
}

SIZE natural_size(const row& r, int client_width)
{
    SIZE font = measure_font(font_for(r.font));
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

// Once the rows exist and whenever the DPI, and with it the fonts, change.
void apply_fonts()
{
    for (const row& r : rows)
        SendMessageW(r.control, WM_SETFONT, reinterpret_cast<WPARAM>(font_for(r.font)), FALSE);
}

void lay_out_rows()
{
    RECT client{};
    GetClientRect(root, &client);
    int client_width = client.right - client.left;
    int y = 0;
    HDWP positions = BeginDeferWindowPos(static_cast<int>(rows.size()));
    for (const row& r : rows) {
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
    InvalidateRect(root, nullptr, TRUE);
}

HWND create_control(const wchar_t* window_class, std::u16string_view text, DWORD style, DWORD ex_style = 0,
                    control_id id = no_id)
{
    std::wstring storage;
    return CreateWindowExW(ex_style, window_class, wide(text, storage), WS_CHILD | WS_VISIBLE | style, 0, 0,
                           0, 0, root, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

// Each field is created empty and its initial text then inserted at its
// start; every edit publishes a copy for the worker.
HWND add_entry_row(std::u16string_view initial_text, control_id id, row_padding padding)
{
    HWND entry = create_control(WC_EDITW, u"", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, id);
    rows.push_back({entry, row_kind::entry, padding, entry_width_chars});
    std::wstring storage;
    SendMessageW(entry, EM_SETSEL, 0, 0);
    SendMessageW(entry, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide(initial_text, storage)));
    return entry;
}

HWND add_button_row(std::u16string_view text, control_id id, row_padding padding)
{
    HWND button = create_control(WC_BUTTONW, text, WS_TABSTOP | BS_PUSHBUTTON, 0, id);
    rows.push_back({button, row_kind::button, padding, button_width_chars});
    return button;
}

HWND add_next_delay_row(std::u16string_view text, row_padding padding)
{
    HWND label = add_text_row(text, default_text_colour, padding);
    rows.back().font = font_role::next_delay;
    return label;
}

// The status line draws itself (see status_line_win32.cpp); its text is
// still set as usual, for assistive technology to read.
HWND add_drawn_status_row(std::u16string_view text, row_padding padding)
{
    HWND label = create_control(WC_STATICW, text, SS_OWNERDRAW);
    rows.push_back({label, row_kind::text, padding, 0, {}, font_role::status});
    return label;
}

std::u16string text_of(HWND control)
{
    int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), length + 1)));
    return std::u16string(text.begin(), text.end());
}

void on_command(int id, HWND control, UINT notification)
{
    switch (id) {
    case delay_entry_id:
        if (notification == EN_CHANGE)
            publish_delay_text(text_of(control));
        break;
    case variance_entry_id:
        if (notification == EN_CHANGE)
            publish_variance_text(text_of(control));
        break;
    case start_button_id:
        if (notification == BN_CLICKED)
            start_clicking();
        break;
    case stop_button_id:
        if (notification == BN_CLICKED)
            stop_clicking();
        break;
    }
}

LRESULT on_ctl_colour_static(HDC dc, HWND control)
{
    for (const row& r : rows)
        if (r.control == control && r.colour != default_text_colour)
            SetTextColor(dc, r.colour);
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

// As a dialog does: the keyboard focus returns to the control that had it
// when the window was last active, rather than to the bare window.
void on_activate(bool active)
{
    if (!active) {
        HWND focus = GetFocus();
        if (focus && IsChild(root, focus))
            focused_control = focus;
    } else {
        SetFocus(focused_control ? focused_control : delay_entry);
    }
}

// Restored if minimised, and given the foreground, which the launch that
// asked has allowed.
void on_come_forward()
{
    if (IsIconic(root))
        ShowWindow(root, SW_RESTORE);
    SetForegroundWindow(root);
}

void on_dpi_changed(UINT new_dpi, const RECT* suggested)
{
    dpi = new_dpi;
    create_fonts();
    apply_fonts();
    SetWindowPos(root, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    lay_out_rows();
}

LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case run_posted_message: {
        std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()>*>(l));
        (*fn)();
        return 0;
    }
    case come_forward_message:
        on_come_forward();
        return 0;
    case WM_COMMAND:
        on_command(LOWORD(w), reinterpret_cast<HWND>(l), HIWORD(w));
        return 0;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
        if (item->hwndItem != status_label)
            break;
        draw_status_line(*item, text_of(status_label), status_font, GetSysColor(COLOR_BTNFACE));
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
        return on_ctl_colour_static(reinterpret_cast<HDC>(w), reinterpret_cast<HWND>(l));
    case WM_SIZE:
        lay_out_rows();
        return 0;
    case WM_ACTIVATE:
        on_activate(LOWORD(w) != WA_INACTIVE);
        return 0;
    case WM_DPICHANGED:
        on_dpi_changed(HIWORD(w), reinterpret_cast<const RECT*>(l));
        return 0;
    case WM_DESTROY:
        post_target.store(nullptr);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

} // namespace

HWND window_root()
{
    return root;
}

int scale_to_dpi(int px)
{
    return MulDiv(px, static_cast<int>(dpi), 96);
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

namespace {

// comctl32 is not a KnownDLL: loaded from the system folder, or, through the
// manifest, from Windows' side-by-side store, once later loads are
// restricted to the system folder.
void init_common_controls()
{
    using init_call = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto init = system_function<init_call>(L"comctl32.dll", "InitCommonControlsEx");
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    if (init)
        init(&controls);
}

} // namespace

void create_window()
{
    instance = GetModuleHandleW(nullptr);
    init_common_controls();

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = on_message;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = window_class_name;
    RegisterClassExW(&wc);

    std::wstring title;
    root = CreateWindowExW(WS_EX_CONTROLPARENT, wc.lpszClassName, wide(window_title, title),
                           WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, window_width, window_height,
                           nullptr, nullptr, instance, nullptr);
    if (!root)
        std::_Exit(1);
    dpi = GetDpiForWindow(root);
    create_fonts();
    RECT frame{0, 0, scale_to_dpi(window_width), scale_to_dpi(window_height)};
    AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CONTROLPARENT, dpi);
    SetWindowPos(root, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    post_target.store(root);
}

namespace {

// The line under the logo row about clicks, while there is one.
HWND click_notice = nullptr;

COLORREF notice_colour_of(notice_kind kind)
{
    return kind == notice_kind::warning ? notice_colour : default_text_colour;
}

// Where add_click_notice_row would have put it: before the first caption,
// and after the logo row for assistive technology, which reads the
// controls in their z-order.
void insert_click_notice(std::u16string_view text, notice_kind kind)
{
    auto caption =
        std::find_if(rows.begin(), rows.end(), [](const row& r) { return r.control == delay_caption_label; });
    click_notice = create_control(WC_STATICW, text, SS_CENTER | SS_NOPREFIX);
    SendMessageW(click_notice, WM_SETFONT, reinterpret_cast<WPARAM>(default_font), FALSE);
    if (caption != rows.begin())
        SetWindowPos(click_notice, std::prev(caption)->control, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    rows.insert(caption, {click_notice,
                          row_kind::text,
                          click_notice_padding,
                          0,
                          {},
                          font_role::message,
                          notice_colour_of(kind)});
}

} // namespace

void add_click_notice_row()
{
    std::u16string_view reason = reason_clicks_cannot_be_sent();
    if (!reason.empty())
        click_notice = add_text_row(reason, notice_colour, click_notice_padding);
}

void show_click_notice(std::u16string_view text, notice_kind kind)
{
    if (!delay_caption_label)
        return;
    auto notice =
        std::find_if(rows.begin(), rows.end(), [](const row& r) { return r.control == click_notice; });
    if (text.empty() && notice != rows.end()) {
        rows.erase(notice);
        DestroyWindow(click_notice);
        click_notice = nullptr;
    } else if (!text.empty() && notice != rows.end()) {
        notice->colour = notice_colour_of(kind);
        std::wstring storage;
        SetWindowTextW(click_notice, wide(text, storage));
    } else if (!text.empty()) {
        insert_click_notice(text, kind);
    }
    lay_out_rows();
}

void add_control_rows()
{
    delay_caption_label = add_text_row(delay_caption, default_text_colour, delay_caption_padding);
    delay_entry = add_entry_row(initial_delay_text, delay_entry_id, delay_entry_padding);
    add_text_row(variance_caption, default_text_colour, variance_caption_padding);
    variance_entry = add_entry_row(initial_variance_text, variance_entry_id, variance_entry_padding);
    add_button_row(start_button_text, start_button_id, start_button_padding);
    add_button_row(stop_button_text, stop_button_id, stop_button_padding);
    status_label = add_drawn_status_row(stopped_status_text, status_padding);
    current_delay_label = add_next_delay_row(initial_next_delay_text, next_delay_padding);
    apply_fonts();
    lay_out_rows();
    // The fields scrolled to their ends while they had no width yet.
    for (HWND entry : {delay_entry, variance_entry}) {
        SendMessageW(entry, EM_SETSEL, 0, 0);
        SendMessageW(entry, EM_SCROLLCARET, 0, 0);
    }
}

void show_window()
{
    ShowWindow(root, SW_SHOWNORMAL);
    UpdateWindow(root);
}

void run_event_loop()
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(root, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

bool post_to_ui(std::function<void()> fn)
{
    HWND target = post_target.load();
    if (!target)
        return false;
    auto* heap = new std::function<void()>(std::move(fn));
    // A full queue (10,000 messages) clears as the UI thread catches up.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (PostMessageW(target, run_posted_message, 0, reinterpret_cast<LPARAM>(heap)))
            return true;
        if (GetLastError() != ERROR_NOT_ENOUGH_QUOTA)
            break;
        Sleep(1);
    }
    delete heap;
    return false;
}

void show_status_text(std::u16string_view text)
{
    std::wstring storage;
    SetWindowTextW(status_label, wide(text, storage));
    InvalidateRect(status_label, nullptr, FALSE); // it draws itself
}

void show_next_delay(std::int64_t next_delay_ms)
{
    std::wstring storage;
    SetWindowTextW(current_delay_label, wide(format_next_delay_text(next_delay_ms), storage));
}
