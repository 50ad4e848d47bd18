#pragma once

// What the Windows tests may watch and do of the program, in the build made
// for them: there tests/sessions/windows/test_seams.cpp stands in for this file's
// test_seams_win32.cpp, whose functions do nothing, as in every release.
// Windows does things to a program that Wine does not (it drops a slow
// keyboard hook without notice), and does not tell what it was asked (the
// power-throttling state); the tests do and read them here.

// Reports what the program did, for the tests to read (on standard error
// in the tests' build).
void report_to_tests(const char* what);

// Whether the program takes the tests' requests (see listener_win32.cpp).
bool takes_test_requests();

// Called in the keyboard hook for F5 and F9: in the tests' build it may
// make the hook slow, as a busy machine makes it on Windows.
void slow_down_hook_in_tests();
