// The control window in plain Win32. Start reading at create_window. Its
// rows are laid out by rows_win32.cpp. The window is per-monitor DPI aware:
// sizes are given at 96 DPI and scaled.

#include "window_win32.h"
#include "announcement_win32.h"
#include "branding.h"
#include "layout.h"
#include "rows_win32.h"
#include "status_line_win32.h"
#include "window.h"

#include "engine/engine.h"
#include "engine/field_texts.h"
#include "engine/notice_line.h"
#include "engine/system_library_win32.h"
#include "engine/texts.h"
#include "engine/ui.h"

#include <commctrl.h>

#include <atomic>
#include <memory>

namespace {

constexpr UINT run_posted_message = WM_APP + 1;

// The controls that send WM_COMMAND, by their ids.
enum control_id : int { no_id, delay_entry_id, variance_entry_id, start_button_id, stop_button_id };

HINSTANCE instance = nullptr;
HWND root = nullptr;
HWND delay_entry = nullptr;
HWND variance_entry = nullptr;
HWND focused_control = nullptr; // restored when the window is activated again
HWND status_label = nullptr;
HWND current_delay_label = nullptr;
// The line under the logo row (notice_line.h), hidden while it is empty.
HWND notice_row = nullptr;

// Set once root exists, cleared when it goes; other threads read it to post.
std::atomic<HWND> post_target{nullptr};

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
    set_rows_dpi(new_dpi);
    create_row_fonts();
    apply_row_fonts();
    SetWindowPos(root, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    lay_out_rows(); // the logo is resampled to its row's new size as it is painted
    set_window_icon();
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
        draw_status_line(*item, text_of(status_label), row_font(font_role::status),
                         GetSysColor(COLOR_BTNFACE));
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
    place_rows_in(root, GetDpiForWindow(root));
    create_row_fonts();
    RECT frame{0, 0, scale_to_dpi(window_width), scale_to_dpi(window_height)};
    AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CONTROLPARENT, rows_dpi());
    SetWindowPos(root, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    post_target.store(root);
}

void add_notice_row()
{
    notice_row = add_text_row(u"", default_text_colour, notice_padding);
    show_row(notice_row, false);
    show_notice_line();
}

void show_notice_row(std::u16string_view text, notice_kind kind)
{
    if (!notice_row)
        return;
    // A new warning is spoken; a note (waiting for the desktop) is only read.
    if (kind == notice_kind::warning && !text.empty() && text != text_of(notice_row))
        announce(notice_row, text);
    std::wstring storage;
    SetWindowTextW(notice_row, wide(text, storage));
    set_row_colour(notice_row, kind == notice_kind::warning ? notice_colour : default_text_colour);
    show_row(notice_row, !text.empty());
    lay_out_rows();
}

void add_control_rows()
{
    add_text_row(delay_caption, default_text_colour, delay_caption_padding);
    delay_entry = add_entry_row(initial_delay_text, delay_entry_id, delay_entry_padding);
    add_text_row(variance_caption, default_text_colour, variance_caption_padding);
    variance_entry = add_entry_row(initial_variance_text, variance_entry_id, variance_entry_padding);
    add_button_row(start_button_text, start_button_id, start_button_padding);
    add_button_row(stop_button_text, stop_button_id, stop_button_padding);
    // The status line draws itself (see status_line_win32.cpp).
    status_label = add_drawn_row(stopped_status_text, status_padding);
    current_delay_label = add_next_delay_row(initial_next_delay_text, next_delay_padding);
    apply_row_fonts();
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
    if (text == text_of(status_label))
        return;
    std::wstring storage;
    SetWindowTextW(status_label, wide(text, storage));
    InvalidateRect(status_label, nullptr, FALSE); // it draws itself
    announce(status_label, text);
}

void show_next_delay(std::int64_t next_delay_ms)
{
    std::wstring storage;
    SetWindowTextW(current_delay_label, wide(format_next_delay_text(next_delay_ms), storage));
}
