/*
 * Answers true at once, so the hook reports each F5 and F9 press.
 */
#include "hook_seams_win32.h"

bool hook_reports_press_in_tests()
{
    return true;
}
