#pragma once

// What the program reports of itself for the Windows tests to read, where
// Windows does not tell it (the power-throttling state, whether the keyboard
// hook is in). A release reports nothing (test_report_win32.cpp); in the
// build made for the tests, tests/sessions/windows/test_seams.cpp writes it
// to standard error, which Wine passes on to the test.
void report_to_tests(const char* what);
