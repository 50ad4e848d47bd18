/*
 * Drops what it is told and answers false, keeping nothing.
 */
#include "self_report_win32.h"

void report_itself(const char*) {}

bool reports_itself()
{
    return false;
}
