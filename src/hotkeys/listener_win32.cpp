// The Windows key listener: a low-level keyboard hook, installed by a thread
// of the listener's own that runs the message loop the hook needs. The hook
// only reports the key and always passes it on, so F5 and F9 still reach the
// focused program; it returns at once, as Windows requires of such hooks.
// Start reading at start_listener.
//
// Windows removes a low-level hook that misses its time-out, without
// calling it again and without telling the program (after sleep, at a lock,
// under load). So the thread also hears the keyboard through raw input
// (WM_INPUT, registered with RIDEV_INPUTSINK to hear it whichever program
// has the focus), which has no such time-out, as a witness: each F5 or F9
// press that raw input reports is matched with one the hook reported. A
// press the hook has not matched within the grace below means the hook is
// gone: that press, and any others the hook missed, are acted on, once and
// in order, and the hook is installed again. It is installed again at once
// when the session is unlocked or the machine resumes, when Windows is
// known to drop hooks. The witness, like the hook, looks at a key only to
// compare it with F5 and F9, and keeps nothing else of what is typed.

#include "hotkeys.h"
#include "listener.h"

#include "engine/actions.h"
#include "engine/system_library_win32.h"
#include "engine/test_seams_win32.h"
#include "engine/ui.h"

#include <windows.h>
#include <wtsapi32.h>

#include <array>
#include <charconv>
#include <chrono>
#include <deque>
#include <string_view>
#include <thread>

namespace {

using std::chrono::steady_clock;

// Longer than the longest time Windows waits for a low-level hook
// (LowLevelHooksTimeout, at most 1000 ms from Windows 10 1709 on), so that
// a hook that is only slow is never taken for gone.
constexpr std::chrono::milliseconds hook_grace{1500};
constexpr UINT_PTR grace_timer = 1;
constexpr UINT grace_check_ms = 250;

// A request of the Windows tests (see test_seams_win32.h), by its
// registered name: wParam drop_hook takes the hook away as Windows does,
// without the listener knowing; both answer how often it was installed.
constexpr WPARAM drop_hook = 1;
constexpr WPARAM count_installs = 2;
UINT test_request = 0;

HHOOK hook = nullptr;
unsigned installs = 0;
// Hidden, and top-level, so that Windows' broadcasts of a resume reach it:
// it takes the raw input, the session's changes and the tests' requests.
HWND listener_window = nullptr;

// Presses of keys with an action that one of the two has heard and the
// other not yet, with when; at most one of the two holds any.
struct press {
    const action* pressed;
    steady_clock::time_point at;
};
std::deque<press> heard_by_hook_alone;
std::deque<press> heard_by_raw_input_alone;

// The key's name as on_press knows keys ("F1" to "F24") for the function
// keys, written into name; empty for every other key, which no action has.
std::string_view name_function_key(DWORD key, std::array<char, 4>& name)
{
    if (key < VK_F1 || key > VK_F24)
        return {};
    name[0] = 'F';
    auto end = std::to_chars(name.data() + 1, name.data() + name.size(), key - VK_F1 + 1).ptr;
    return {name.data(), static_cast<std::size_t>(end - name.data())};
}

// Matches a press one of the two heard with one the other heard before it;
// else keeps it until the other hears it too. A press of the hook's that
// raw input never matched (raw input hears no secure desktop) is let go
// after the grace, so that it cannot hide a later one the hook missed.
void match(const action* pressed, std::deque<press>& heard_by_other, std::deque<press>& heard_alone)
{
    auto now = steady_clock::now();
    while (!heard_by_hook_alone.empty() && now - heard_by_hook_alone.front().at > hook_grace)
        heard_by_hook_alone.pop_front();
    if (!heard_by_other.empty())
        heard_by_other.pop_front();
    else
        heard_alone.push_back({pressed, now});
}

LRESULT CALLBACK on_keyboard_event(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)) {
        // Every key the user types passes through here. Its virtual-key code
        // is compared with F5 and F9 and then forgotten: nothing about it is
        // kept, logged or sent anywhere. Modifiers are not looked at.
        // The procedure must return within the system's time-out, so it
        // names only the function keys and does nothing else.
        std::array<char, 4> name;
        std::string_view key =
            name_function_key(reinterpret_cast<const KBDLLHOOKSTRUCT*>(data)->vkCode, name);
        on_press(key);
        if (const action* pressed = action_for_key(key))
            match(pressed, heard_by_raw_input_alone, heard_by_hook_alone);
    }
    return CallNextHookEx(nullptr, code, message, data);
}

void install_hook()
{
    if (hook)
        UnhookWindowsHookEx(hook); // fails, harmlessly, where Windows removed it
    hook = SetWindowsHookExW(WH_KEYBOARD_LL, on_keyboard_event, GetModuleHandleW(nullptr), 0);
    ++installs;
    report_to_tests(hook ? "keyboard hook installed" : "keyboard hook refused");
}

void on_raw_input(HRAWINPUT input)
{
    RAWINPUT raw{};
    UINT size = sizeof raw;
    if (GetRawInputData(input, RID_INPUT, &raw, &size, sizeof(RAWINPUTHEADER)) == static_cast<UINT>(-1) ||
        raw.header.dwType != RIM_TYPEKEYBOARD || (raw.data.keyboard.Flags & RI_KEY_BREAK))
        return;
    std::array<char, 4> name;
    const action* pressed = action_for_key(name_function_key(raw.data.keyboard.VKey, name));
    if (!pressed)
        return;
    match(pressed, heard_by_hook_alone, heard_by_raw_input_alone);
    if (!heard_by_raw_input_alone.empty())
        SetTimer(listener_window, grace_timer, grace_check_ms, nullptr);
}

// The hook has missed a press for longer than it may take: it is gone. The
// presses it missed are acted on now, in the order they were made, and it
// is installed again.
void on_grace_timer()
{
    if (!heard_by_raw_input_alone.empty() &&
        steady_clock::now() - heard_by_raw_input_alone.front().at >= hook_grace) {
        for (const press& missed : heard_by_raw_input_alone)
            post_to_ui(missed.pressed->run);
        heard_by_raw_input_alone.clear();
        install_hook();
    }
    if (heard_by_raw_input_alone.empty())
        KillTimer(listener_window, grace_timer);
}

bool is_return_to_session(WPARAM change)
{
    return change == WTS_SESSION_UNLOCK || change == WTS_SESSION_LOGON || change == WTS_CONSOLE_CONNECT ||
           change == WTS_REMOTE_CONNECT;
}

bool is_resume(WPARAM event)
{
    return event == PBT_APMRESUMEAUTOMATIC || event == PBT_APMRESUMESUSPEND;
}

LRESULT on_test_request(WPARAM request)
{
    if (request == drop_hook && hook)
        UnhookWindowsHookEx(hook); // the handle is kept, as if nothing had happened
    return static_cast<LRESULT>(installs);
}

LRESULT CALLBACK on_listener_message(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_INPUT:
        on_raw_input(reinterpret_cast<HRAWINPUT>(l));
        break; // DefWindowProc frees what Windows kept of the input
    case WM_TIMER:
        if (w == grace_timer)
            on_grace_timer();
        return 0;
    case WM_WTSSESSION_CHANGE:
        if (is_return_to_session(w))
            install_hook();
        return 0;
    case WM_POWERBROADCAST:
        if (is_resume(w))
            install_hook();
        return TRUE;
    default:
        if (message == test_request && test_request != 0)
            return on_test_request(w);
        break;
    }
    return DefWindowProcW(window, message, w, l);
}

// The window, with raw keyboard input from every program and the session's
// changes. Without it the hook still works, unwatched.
void open_listener_window()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = on_listener_message;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"" PENDRAVEX_DISPLAY_NAME L"Keys";
    RegisterClassW(&wc);
    listener_window = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                      nullptr, wc.hInstance, nullptr);
    if (!listener_window)
        return;
    RAWINPUTDEVICE keyboard{0x01, 0x06, RIDEV_INPUTSINK, listener_window}; // generic desktop: keyboard
    RegisterRawInputDevices(&keyboard, 1, sizeof keyboard);
    // wtsapi32 is not a KnownDLL: from the system folder only.
    using register_call = BOOL(WINAPI*)(HWND, DWORD);
    if (auto notify = system_function<register_call>(L"wtsapi32.dll", "WTSRegisterSessionNotification"))
        notify(listener_window, NOTIFY_FOR_THIS_SESSION);
    if (takes_test_requests())
        test_request = RegisterWindowMessageW(L"" PENDRAVEX_DISPLAY_NAME L"TestRequest");
}

void run_hook_loop()
{
    // Windows silently removes a hook that does not return within its
    // time-out; at a raised priority the hook still gets the processor at
    // once on a busy machine, and the witness notices what it misses.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    open_listener_window();
    install_hook();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
}

} // namespace

void start_listener()
{
    try {
        std::thread(run_hook_loop).detach();
    } catch (...) {
        // Without a thread there are no hot keys; the buttons still work.
    }
}
