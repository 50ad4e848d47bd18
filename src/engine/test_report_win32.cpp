/*
 * Takes the text and drops it, without reading the pointer.
 */
#include "test_report_win32.h"

void report_to_tests(const char*) {}
