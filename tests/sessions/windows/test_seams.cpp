// The Windows tests' build of src/engine/test_seams_win32.cpp: what the
// program reports goes to standard error, which Wine passes on to the test,
// and the program takes the tests' requests. PENDRAVEX_TEST_SLOW_HOOK_MS
// makes the keyboard hook take that long over each F5 and F9.

#include "engine/test_seams_win32.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

void report_to_tests(const char* what)
{
    std::fprintf(stderr, "pendravex test seam: %s\n", what);
    std::fflush(stderr);
}

bool takes_test_requests()
{
    return true;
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
