// Clicks on Windows: SendInput, the one way there is, so no choice to make.
// Windows drops, with no error, input sent into a window of a process that
// runs at a higher integrity level (one run as administrator), so at
// each click the window under the pointer is looked at (its level once per
// window) and the window says when clicks cannot reach it.

#include "integrity.h"
#include "integrity_win32.h"

#include "engine/mouse.h"
#include "engine/notice_line.h"
#include "engine/texts.h"
#include "engine/ui.h"

#include <windows.h>

#include <atomic>
#include <chrono>

namespace {

std::uint32_t own_integrity = medium_integrity;

// The window under the pointer is looked at no more often than this: each
// look is three calls into the window system, a noticeable share of a
// click at a wait of 1 ms (about 7 % of the rate under Wine), and the line
// under the logo need not follow the pointer faster.
constexpr std::chrono::milliseconds look_interval{50};
thread_local std::chrono::steady_clock::time_point last_look{};

// Each clicking thread's (an outdated worker may still be finishing a
// click while a new one clicks): the window last under the pointer, its
// process, and whether clicks reach it. A window keeps its process for its
// life; a handle used again by a new window comes with another process.
thread_local HWND window_under_pointer = nullptr;
thread_local DWORD process_under_pointer = 0;
thread_local bool reaches_window_under_pointer = true;
// Whether the window says that clicks do not reach.
std::atomic<bool> says_clicks_do_not_reach{false};

void show_whether_clicks_reach(bool reach)
{
    post_to_ui([reach] {
        tell_about_clicks(reach ? std::u16string_view{} : administrator_window_notice, notice_kind::warning);
    });
}

// At a click: where the window under the pointer belongs to a process
// that clicks cannot reach, or no longer does, the window says so.
void look_at_window_under_pointer()
{
    auto now = std::chrono::steady_clock::now();
    if (now - last_look < look_interval)
        return;
    last_look = now;
    POINT pointer{};
    if (!GetCursorPos(&pointer))
        return;
    HWND window = WindowFromPoint(pointer);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (window != window_under_pointer || process != process_under_pointer) {
        window_under_pointer = window;
        process_under_pointer = process;
        reaches_window_under_pointer = !window || clicks_reach(own_integrity, read_window_integrity(window));
    }
    bool reach = reaches_window_under_pointer;
    if (says_clicks_do_not_reach.exchange(!reach) == reach)
        show_whether_clicks_reach(reach);
}

} // namespace

void create_mouse()
{
    // SendInput needs no connection or handle.
    own_integrity = read_own_integrity();
}

bool awaits_permission_to_click()
{
    return false;
}

void click_left_button()
{
    INPUT inputs[2] = {};
    inputs[0].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].type = INPUT_MOUSE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    // Windows drops the clicks into a window of a higher integrity level,
    // and says nothing of it; the window says so, from the look that
    // follows. The look comes after the click, not before: under Wine the
    // first GetCursorPos after a key takes some 10 ms, which kept the first
    // click after F5 that long.
    SendInput(2, inputs, sizeof(INPUT));
    look_at_window_under_pointer();
}
