#pragma once

// What the program reports of itself where Windows does not tell it (the
// power-throttling state, the keyboard hook's installs, where each
// announcement was raised). The program itself reports to no one
// (self_report_win32.cpp); the Windows tests' second program, built from
// the same rooms, writes it to standard error, which Wine passes on to the
// tests (tests/sessions/windows/test_door.cpp).
void report_itself(const char* what);

// Whether what it reports goes anywhere: work done only to report it (a
// look at another program's window) is skipped where it does not.
bool reports_itself();
