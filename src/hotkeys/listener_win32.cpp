// The Windows key listener: a low-level keyboard hook, installed by a thread
// of the listener's own that runs the message loop the hook needs. The hook
// only reports the key and always passes it on, so F5 and F9 still reach the
// focused program; it returns at once, as Windows requires of such hooks.

#include "hotkeys.h"
#include "listener.h"

#include <windows.h>

#include <array>
#include <charconv>
#include <string_view>
#include <thread>

namespace {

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

LRESULT CALLBACK on_keyboard_event(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)) {
        // Every key the user types passes through here. Its virtual-key code
        // is compared with F5 and F9 and then forgotten: nothing about it is
        // kept, logged or sent anywhere. Modifiers are not looked at.
        // The procedure must return within the system's time-out, so it
        // names only the function keys and does nothing else.
        std::array<char, 4> name;
        on_press(name_function_key(reinterpret_cast<const KBDLLHOOKSTRUCT*>(data)->vkCode, name));
    }
    return CallNextHookEx(nullptr, code, message, data);
}

void run_hook_loop()
{
    // Windows silently removes a hook that does not return within its
    // time-out, and the program cannot tell; at a raised priority the hook
    // still gets the processor at once on a busy machine.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    if (!SetWindowsHookExW(WH_KEYBOARD_LL, on_keyboard_event, GetModuleHandleW(nullptr), 0))
        return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    }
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
