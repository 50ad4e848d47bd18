// The Windows tests' build of src/engine/test_report_win32.cpp and
// src/hotkeys/hook_seams_win32.cpp: what the program reports goes to
// standard error, which Wine passes on to the test, and the keyboard hook
// takes the tests' requests (seam_probe.cpp sends them).
// PENDRAVEX_TEST_SLOW_HOOK_MS makes the hook take that long over each F5
// and F9.

#include "engine/test_report_win32.h"
#include "hotkeys/hook_seams_win32.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The requests, by the message's wParam: drop_hook takes the hook away as
// Windows does; both answer how often it has been installed. hold_hook
// holds the hook's thread for lParam milliseconds, as paging or a debugger
// holds a thread, and answers once the hold has begun. change_dpi
// tells the window its screen's DPI is now lParam, as Windows does when the
// window moves to another screen or the scale changes, which Wine never
// does; it answers 1 once the window has taken it.
constexpr WPARAM drop_hook = 1;
constexpr WPARAM count_installs = 2;
constexpr WPARAM change_dpi = 3;
constexpr WPARAM hold_hook = 4;

// Set on the hook's thread as its hold begins.
HANDLE hold_begun = CreateEventW(nullptr, FALSE, FALSE, nullptr);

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

} // namespace

void report_to_tests(const char* what)
{
    std::fprintf(stderr, "pendravex test seam: %s\n", what);
    std::fflush(stderr);
}

UINT register_test_requests()
{
    return RegisterWindowMessageW(L"" PENDRAVEX_DISPLAY_NAME L"TestRequest");
}

LRESULT on_test_request(WPARAM request, LPARAM argument, const hook_under_test& hook)
{
    if (request == change_dpi)
        return send_dpi_change(static_cast<int>(argument));
    if (request == drop_hook)
        hook.drop();
    if (request == hold_hook) {
        hook.hold(static_cast<unsigned>(argument));
        return WaitForSingleObject(hold_begun, 5000) == WAIT_OBJECT_0 ? static_cast<LRESULT>(hook.installs())
                                                                      : -1;
    }
    bool known = request == drop_hook || request == count_installs;
    return known ? static_cast<LRESULT>(hook.installs()) : 0;
}

void slow_down_hook_in_tests()
{
    static const DWORD slow_ms = [] {
        const char* set = std::getenv("PENDRAVEX_TEST_SLOW_HOOK_MS");
        return set ? static_cast<DWORD>(std::strtoul(set, nullptr, 10)) : 0;
    }();
    if (slow_ms)
        Sleep(slow_ms);
}

void hold_hook_thread_in_tests(DWORD ms)
{
    SetEvent(hold_begun);
    Sleep(ms);
    char held[64];
    std::snprintf(held, sizeof held, "hook thread held for %lu ms", static_cast<unsigned long>(ms));
    report_to_tests(held);
}
