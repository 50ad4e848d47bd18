// The Windows tests' second program: the program itself, built from the
// same rooms, with this file in place of what it reports to no one and of
// its hook's pace, and a door of the tests' own: a hidden window of its own,
// on a thread of its own, taking the requests seam_probe.cpp sends, to do
// to the program what Windows does and Wine does not.
//
// What the program reports of itself (src/engine/self_report_win32.h) goes
// to standard error, which Wine passes on to the tests; the door reads the
// keyboard hook's installs from the same reports, and so takes the hook
// away, as Windows does, or holds its thread, as paging or a debugger does,
// without the listener's knowing. PENDRAVEX_TEST_SLOW_HOOK_MS makes the hook
// take that long over each F5 and F9; on request it misses the next one.

#include "engine/self_report_win32.h"
#include "hotkeys/hook_seams_win32.h"
#include "window/rows_win32.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// The requests, by the message's wParam. drop_hook takes the hook away as
// Windows does; it and count_installs answer how often it has been
// installed. change_dpi tells the window its screen's DPI is now lParam, as
// Windows does when the window moves to another screen or the scale
// changes, which Wine never does; it answers 1 once the window has taken
// it. hold_hook holds the hook's thread for lParam milliseconds and answers
// how often the hook has been installed as the hold begins. window_metrics
// reports, as the program's own reports go, the window's DPI, its icons'
// sizes, the message font's height at that DPI and each row's font height,
// and answers the DPI. miss_next_press makes the hook let the next F5 or F9
// pass unreported, as Windows passes a press on without a hook that missed
// its time-out once, and answers how often it has been installed.
// hold_witness holds the thread that hears the raw input and the hook's
// reports, as hold_hook holds the hook's.
constexpr WPARAM drop_hook = 1;
constexpr WPARAM count_installs = 2;
constexpr WPARAM change_dpi = 3;
constexpr WPARAM hold_hook = 4;
constexpr WPARAM window_metrics = 5;
constexpr WPARAM miss_next_press = 6;
constexpr WPARAM hold_witness = 7;

// The latest hook, as the program reported it.
std::atomic<unsigned> installs{0};
std::atomic<DWORD> hook_thread{0};
std::atomic<void*> hook{nullptr};
std::atomic<bool> missing_next_press{false};

// Windows' own message for a DPI change, sent within the program, where
// its rectangle can be handed over: the window's outer size scaled.
LRESULT send_dpi_change(int dpi)
{
    HWND window = FindWindowW(L"" PENDRAVEX_DISPLAY_NAME, nullptr);
    RECT now{};
    if (!window || dpi < 48 || dpi > 480 || !GetWindowRect(window, &now))
        return 0;
    int current = static_cast<int>(GetDpiForWindow(window));
    RECT suggested{now.left, now.top, now.left + MulDiv(now.right - now.left, dpi, current),
                   now.top + MulDiv(now.bottom - now.top, dpi, current)};
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    return 1;
}

// Suspends a thread of the program's for that long, from a thread of the
// door's, and reports it once it runs again.
bool hold_thread(DWORD id, DWORD ms, const char* which)
{
    HANDLE thread = id ? OpenThread(THREAD_SUSPEND_RESUME, FALSE, id) : nullptr;
    if (!thread || SuspendThread(thread) == static_cast<DWORD>(-1)) {
        if (thread)
            CloseHandle(thread);
        return false;
    }
    std::thread([thread, ms, which] {
        Sleep(ms);
        ResumeThread(thread);
        CloseHandle(thread);
        char held[64];
        std::snprintf(held, sizeof held, "%s thread held for %lu ms", which, static_cast<unsigned long>(ms));
        report_itself(held);
    }).detach();
    return true;
}

// The thread of the listener's witness, which hears the keyboard's raw
// input and the hook's reports.
DWORD witness_thread()
{
    HWND witness = FindWindowW(L"" PENDRAVEX_DISPLAY_NAME L"Keys", nullptr);
    return witness ? GetWindowThreadProcessId(witness, nullptr) : 0;
}

std::string utf8_of(const wchar_t* text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? static_cast<std::size_t>(size) : 1u, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    bytes.resize(bytes.size() - 1);
    return bytes;
}

// An icon's size in pixels, from its bitmaps; 0 by 0 for none.
SIZE icon_size(HICON icon)
{
    ICONINFO info{};
    SIZE size{0, 0};
    if (!icon || !GetIconInfo(icon, &info))
        return size;
    BITMAP bitmap{};
    if (GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap))
        size = {bitmap.bmWidth, info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2};
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return size;
}

BOOL CALLBACK report_row_font(HWND row, LPARAM)
{
    auto font = reinterpret_cast<HFONT>(SendMessageW(row, WM_GETFONT, 0, 0));
    LOGFONTW face{};
    if (!font || !GetObjectW(font, sizeof face, &face))
        return TRUE;
    wchar_t text[128] = {};
    GetWindowTextW(row, text, 128);
    char line[256];
    std::snprintf(line, sizeof line, "row \"%s\": font height %ld", utf8_of(text).c_str(),
                  static_cast<long>(face.lfHeight < 0 ? -face.lfHeight : face.lfHeight));
    report_itself(line);
    return TRUE;
}

LRESULT report_window_metrics()
{
    HWND window = FindWindowW(L"" PENDRAVEX_DISPLAY_NAME, nullptr);
    if (!window)
        return 0;
    // The DPI the window now lays itself out at (Wine changes no window's
    // own DPI for the WM_DPICHANGED the door sends).
    UINT dpi = rows_dpi();
    SIZE big = icon_size(reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0)));
    SIZE small = icon_size(reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0)));
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    long message_font = SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)
                            ? metrics.lfMessageFont.lfHeight
                            : 0;
    char line[160];
    std::snprintf(line, sizeof line,
                  "window at %u DPI: big icon %ldx%ld, small icon %ldx%ld, message font %ld", dpi,
                  static_cast<long>(big.cx), static_cast<long>(big.cy), static_cast<long>(small.cx),
                  static_cast<long>(small.cy), message_font < 0 ? -message_font : message_font);
    report_itself(line);
    EnumChildWindows(window, report_row_font, 0);
    return dpi;
}

LRESULT CALLBACK on_door_message(HWND window, UINT message, WPARAM request, LPARAM argument)
{
    static const UINT request_message = RegisterWindowMessageW(L"" PENDRAVEX_DISPLAY_NAME L"TestRequest");
    if (message != request_message)
        return DefWindowProcW(window, message, request, argument);
    switch (request) {
    case drop_hook:
        UnhookWindowsHookEx(static_cast<HHOOK>(hook.load())); // the program keeps its handle, unknowing
        return installs;
    case count_installs:
        return installs;
    case change_dpi:
        return send_dpi_change(static_cast<int>(argument));
    case hold_hook:
        return hold_thread(hook_thread, static_cast<DWORD>(argument), "hook")
                   ? static_cast<LRESULT>(installs.load())
                   : -1;
    case hold_witness:
        return hold_thread(witness_thread(), static_cast<DWORD>(argument), "witness")
                   ? static_cast<LRESULT>(installs.load())
                   : -1;
    case window_metrics:
        return report_window_metrics();
    case miss_next_press:
        missing_next_press = true;
        return installs;
    default:
        return 0;
    }
}

const wchar_t* const door_class = L"" PENDRAVEX_DISPLAY_NAME L"TestDoor";

void run_door()
{
    if (!CreateWindowExW(WS_EX_TOOLWINDOW, door_class, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr))
        return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
}

// Opened as the program starts, before its own start-up runs; its class is
// registered first, on the starting thread, as the program's listener does
// its own (src/hotkeys/listener_win32.cpp): Wine may deadlock where the
// first class a process registers is registered on another thread while
// this one loads a DLL.
[[maybe_unused]] const bool door_opened = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = on_door_message;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = door_class;
    RegisterClassW(&wc);
    std::thread(run_door).detach();
    return true;
}();

} // namespace

bool reports_itself()
{
    return true;
}

void report_itself(const char* what)
{
    unsigned long thread = 0;
    void* installed = nullptr;
    if (std::sscanf(what, "keyboard hook installed on thread %lu as %p", &thread, &installed) == 2) {
        hook_thread = static_cast<DWORD>(thread);
        hook = installed;
        ++installs;
    }
    std::fprintf(stderr, "pendravex test seam: %s\n", what);
    std::fflush(stderr);
}

bool hook_reports_press_in_tests()
{
    static const DWORD slow_ms = [] {
        const char* set = std::getenv("PENDRAVEX_TEST_SLOW_HOOK_MS");
        return set ? static_cast<DWORD>(std::strtoul(set, nullptr, 10)) : 0;
    }();
    if (slow_ms)
        Sleep(slow_ms);
    return !missing_next_press.exchange(false);
}
