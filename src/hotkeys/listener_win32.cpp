// The Windows key listener: a low-level keyboard hook, on a thread that
// does nothing but run the message loop the hook needs, and a witness of
// the hook on a thread of its own. The hook only reports F5 and F9 to the
// witness and always passes every key on, so F5 and F9 still reach the
// focused program; it returns at once, as Windows requires of such hooks.
// Start reading at start_listener.
//
// Windows removes a low-level hook that misses its time-out, without
// calling it again and without telling the program (after sleep, at a lock,
// under load). So the witness also hears the keyboard through raw input
// (WM_INPUT, registered with RIDEV_INPUTSINK to hear it whichever program
// has the focus), which has no such time-out, and pairs the presses the two
// hear (press_pairing.h): each press is acted on once, in order, and a
// press the hook has not reported within the grace means the hook is gone,
// so it is installed again, and until it is heard again the witness acts
// on the presses as they come: one grace per loss, not one per press. It is
// installed again at once when the session is unlocked or the machine
// resumes, when Windows is known to drop hooks. It is installed again on a
// thread of its own each time: the thread of the hook that went may be
// held (paging, a debugger, a loaded machine), and a request to it would
// wait as long; that thread lets its hook go and ends once it runs again.
//
// The witness is kept off the hook's thread: Windows calls a low-level
// hook by a message to the thread that installed it, and a thread that
// also takes raw input has input of its own waiting whenever a key comes,
// which can keep the hook from being called at all (Wine then takes the
// thread for hung and skips its hook; programs on Windows report a hook
// beside raw input going quiet too). The hook's thread has no window and
// takes nothing but the witness's requests to install the hook again.
//
// The witness, like the hook, looks at a key only to compare it with F5 and
// F9, and keeps nothing else of what is typed.

#include "hook_seams_win32.h"
#include "hotkeys.h"
#include "keys_win32.h"
#include "listener.h"
#include "press_pairing.h"

#include "engine/actions.h"
#include "engine/self_report_win32.h"
#include "engine/system_library_win32.h"

#include <windows.h>
#include <wtsapi32.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// The hook's presses to the witness: wParam the function key's number,
// lParam the press's time.
constexpr UINT hook_heard_message = WM_APP + 1;

constexpr UINT_PTR grace_timer = 1;
constexpr UINT grace_check_ms = 250;

// The latest hook's thread and hook.
std::atomic<DWORD> hook_thread_id{0};
std::atomic<HHOOK> latest_hook{nullptr};

// Hidden, and top-level, so that Windows' broadcasts of a resume reach it:
// it takes the raw input, the hook's reports and the session's changes.
// Set before the hook's thread starts, never changed.
HWND witness_window = nullptr;
press_pairing pairing; // the witness's thread's own

// The presses are paired by their function keys' numbers.
void act_on(const pairing_outcome& outcome)
{
    for (unsigned key : outcome.keys_to_act_on)
        on_press(function_key{static_cast<unsigned char>(key)});
}

LRESULT CALLBACK on_keyboard_event(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)) {
        // Every key the user types passes through here. Its virtual-key code
        // is compared with F5 and F9 and then forgotten: nothing about it is
        // kept, logged or sent anywhere. Modifiers are not looked at.
        // The procedure must return within the system's time-out, so it
        // hands F5 and F9 on and does nothing else.
        const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        function_key key = function_key_of_virtual_key(event->vkCode);
        if (action_for_key(key) && hook_reports_press_in_tests()) {
            auto number = static_cast<WPARAM>(key);
            if (!witness_window || !PostMessageW(witness_window, hook_heard_message, number, event->time))
                on_press(key); // no witness: the hook is all there is
        }
    }
    return CallNextHookEx(nullptr, code, message, data);
}

// A hook's thread: it installs its hook, then the one before (where there
// was one) is let go; it runs until a newer one has taken over.
void run_hook_loop()
{
    // Windows silently removes a hook that does not return within its
    // time-out; at a raised priority the hook still gets the processor at
    // once on a busy machine, and the witness notices what it misses.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue, for the witness's requests
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, on_keyboard_event, GetModuleHandleW(nullptr), 0);
    char installed[96];
    std::snprintf(installed, sizeof installed, "keyboard hook installed on thread %lu as %p",
                  static_cast<unsigned long>(GetCurrentThreadId()), static_cast<void*>(hook));
    report_itself(hook ? installed : "keyboard hook refused");
    DWORD previous_thread = hook_thread_id.exchange(GetCurrentThreadId());
    // The hook before, if Windows has not removed it, goes now, from here:
    // its thread may be held; it is told to end when it runs again.
    if (HHOOK previous = latest_hook.exchange(hook))
        UnhookWindowsHookEx(previous); // fails, harmlessly, where it is gone already
    if (previous_thread)
        PostThreadMessageW(previous_thread, WM_QUIT, 0, 0);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    }
    if (hook)
        UnhookWindowsHookEx(hook); // a newer hook is in: fails where it went already
}

// Installs the hook again, on a thread of its own.
void install_hook_anew()
{
    try {
        std::thread(run_hook_loop).detach();
    } catch (...) {
        // No thread: the witness goes on acting on the presses.
    }
}

// The timer runs while presses wait for the hook; it is set once, not
// again at every press, which would put its check off for as long as a
// held key repeats.
void watch_for_missed_presses()
{
    static bool watching = false;
    if (awaits_the_hook(pairing) && !watching)
        watching = SetTimer(witness_window, grace_timer, grace_check_ms, nullptr) != 0;
    else if (!awaits_the_hook(pairing) && watching)
        watching = !KillTimer(witness_window, grace_timer);
}

void on_raw_input(HRAWINPUT input)
{
    RAWINPUT raw{};
    UINT size = sizeof raw;
    if (GetRawInputData(input, RID_INPUT, &raw, &size, sizeof(RAWINPUTHEADER)) == static_cast<UINT>(-1) ||
        raw.header.dwType != RIM_TYPEKEYBOARD || (raw.data.keyboard.Flags & RI_KEY_BREAK))
        return;
    function_key key = function_key_of_virtual_key(raw.data.keyboard.VKey);
    if (!action_for_key(key))
        return;
    act_on(pair_witness_press(pairing, {static_cast<unsigned>(key), static_cast<tick_ms>(GetMessageTime())}));
    watch_for_missed_presses();
}

void on_hook_heard(WPARAM key, LPARAM at_ms)
{
    // Raw input that came before the hook's report, and waits behind it
    // (Windows hands a thread its posted messages before its input), is
    // taken first, so that the presses are paired in the order they came.
    MSG input;
    while (PeekMessageW(&input, witness_window, WM_INPUT, WM_INPUT, PM_REMOVE))
        DispatchMessageW(&input);
    act_on(pair_hook_press(pairing, {static_cast<unsigned>(key), static_cast<tick_ms>(at_ms)}));
    watch_for_missed_presses();
}

// The hook has missed a press for longer than it may take: it is gone. The
// presses it missed are acted on now, in the order they were made, and it
// is installed again.
void on_grace_timer()
{
    pairing_outcome outcome = take_presses_the_hook_missed(pairing, GetTickCount());
    act_on(outcome);
    if (outcome.hook_is_gone)
        install_hook_anew();
    watch_for_missed_presses();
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

LRESULT CALLBACK on_witness_message(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_INPUT:
        on_raw_input(reinterpret_cast<HRAWINPUT>(l));
        break; // DefWindowProc frees what Windows kept of the input
    case hook_heard_message:
        on_hook_heard(w, l);
        return 0;
    case WM_TIMER:
        if (w == grace_timer)
            on_grace_timer();
        return 0;
    case WM_WTSSESSION_CHANGE:
        if (is_return_to_session(w))
            install_hook_anew();
        return 0;
    case WM_POWERBROADCAST:
        if (is_resume(w))
            install_hook_anew();
        return TRUE;
    default:
        break;
    }
    return DefWindowProcW(window, message, w, l);
}

// The window, with raw keyboard input from every program and the session's
// changes. Without it the hook still works, unwatched.
const wchar_t* const witness_class = L"" PENDRAVEX_DISPLAY_NAME L"Keys";

void open_witness_window()
{
    witness_window = CreateWindowExW(WS_EX_TOOLWINDOW, witness_class, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                     nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!witness_window)
        return;
    RAWINPUTDEVICE keyboard{0x01, 0x06, RIDEV_INPUTSINK, witness_window}; // generic desktop: keyboard
    RegisterRawInputDevices(&keyboard, 1, sizeof keyboard);
    // wtsapi32 is not a KnownDLL: from the system folder only.
    using register_call = BOOL(WINAPI*)(HWND, DWORD);
    auto notify = system_function<register_call>(L"wtsapi32.dll", "WTSRegisterSessionNotification");
    if (notify && notify(witness_window, NOTIFY_FOR_THIS_SESSION))
        report_itself("session changes registered");
}

// The witness's thread: its window first, so that the hook, once started,
// always reports to it; then the hook's thread.
void run_witness_loop()
{
    // It acts on the hook's presses too: as quick to run as the hook.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    open_witness_window();
    install_hook_anew();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
}

} // namespace

void start_listener()
{
    // The witness's window class is registered here, on the UI thread,
    // before any other thread of the program's runs: the first class a
    // process registers makes Wine set up its window system, once, and
    // Wine (8 and 10) can deadlock where that setup runs on one thread while
    // another loads a DLL (the window's common controls, whose start-up
    // registers classes of its own): the program then hangs before its
    // window shows. Windows has no such order; it costs nothing there.
    WNDCLASSW wc{};
    wc.lpfnWndProc = on_witness_message;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = witness_class;
    RegisterClassW(&wc);
    try {
        std::thread(run_witness_loop).detach();
    } catch (...) {
        // Without a thread there are no hot keys; the buttons still work.
    }
}
