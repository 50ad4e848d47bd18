// The benchmark's faithful key-to-click program, run under Wine beside the
// Windows build to show how much of F5's path to a click is Wine's own: a
// low-level keyboard hook alone on its thread that, at each press of F5,
// clicks the left button at the pointer with SendInput, and does nothing
// else. Prints "ready" once its hook is in; runs until it is ended.
//
//   win32_key_clicker

#include <windows.h>

#include <cstdio>

namespace {

LRESULT CALLBACK on_key(int code, WPARAM message, LPARAM data)
{
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    if (code == HC_ACTION && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && key->vkCode == VK_F5) {
        INPUT inputs[2] = {};
        inputs[0].type = INPUT_MOUSE;
        inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        inputs[1].type = INPUT_MOUSE;
        inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(2, inputs, sizeof(INPUT));
    }
    return CallNextHookEx(nullptr, code, message, data);
}

} // namespace

int main()
{
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, on_key, GetModuleHandleW(nullptr), 0);
    if (!hook) {
        std::fprintf(stderr, "win32_key_clicker: no keyboard hook (error %lu)\n", GetLastError());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    UnhookWindowsHookEx(hook);
    return 0;
}
