#pragma once

// What the Windows tests may do to the keyboard hook, in the build made for
// them (tests/sessions/windows/test_seams.cpp stands in for
// hook_seams_win32.cpp, which does nothing and takes no request, as in
// every release). Windows does to a hook what Wine does not: it drops a
// slow one without notice, and a busy machine makes it slow.

#include <windows.h>

// What the listener lets the tests do to its hook.
struct hook_under_test {
    void (*drop)();            // takes it away as Windows does, without the listener knowing
    unsigned (*installs)();    // how often it has been installed
    void (*hold)(unsigned ms); // holds the hook's thread, as paging or a debugger does
};

// The message the tests' requests come as to the listener's window; 0
// where none is taken.
UINT register_test_requests();

// Answers one of them (some carry an argument).
LRESULT on_test_request(WPARAM request, LPARAM argument, const hook_under_test& hook);

// Called in the hook for F5 and F9: it may make the hook slow.
void slow_down_hook_in_tests();

// Called on the hook's thread when the tests hold it: it does nothing for
// that long.
void hold_hook_thread_in_tests(DWORD ms);
