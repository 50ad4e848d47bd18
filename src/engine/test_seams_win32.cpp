/*
 * Nothing here has an effect, and test requests are answered with false.
 */
#include "test_seams_win32.h"

void report_to_tests(const char*) {}

bool takes_test_requests()
{
    return false;
}

void slow_down_hook_in_tests() {}
