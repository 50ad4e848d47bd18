// One Pendravex per session: a mutex named after the application id in the
// session's own namespace, held for the program's life and released by
// Windows when the process ends, however it ends. The installer looks for
// the same mutex before it replaces anything.

#include "single_instance.h"
#include "window_win32.h"

#include <windows.h>

namespace {

// The first may still be starting, its window not yet made.
constexpr int window_search_tries = 100;
constexpr DWORD window_search_pause_ms = 50;

// Lets the running Pendravex take the foreground, which Windows allows the
// program the user just started to hand on, and asks it to come forward.
void forward_launch()
{
    for (int attempt = 0; attempt < window_search_tries; ++attempt) {
        if (HWND first = FindWindowW(window_class_name, nullptr)) {
            DWORD first_process = 0;
            GetWindowThreadProcessId(first, &first_process);
            AllowSetForegroundWindow(first_process);
            PostMessageW(first, come_forward_message, 0, 0);
            return;
        }
        Sleep(window_search_pause_ms);
    }
}

} // namespace

bool claim_single_instance()
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, single_instance_mutex_name);
    if (!mutex)
        return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        return true; // held, never closed
    CloseHandle(mutex);
    forward_launch();
    return false;
}
