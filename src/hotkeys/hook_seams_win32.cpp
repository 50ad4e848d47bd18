#include "hook_seams_win32.h"

UINT register_test_requests()
{
    return 0;
}

LRESULT on_test_request(WPARAM, LPARAM, const hook_under_test&)
{
    return 0;
}

void slow_down_hook_in_tests() {}

void hold_hook_thread_in_tests(DWORD) {}
