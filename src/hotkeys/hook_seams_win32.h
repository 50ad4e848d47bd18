#pragma once

// Where the Windows tests' second program may make the keyboard hook slow,
// as a busy machine makes it, or make it miss a press, as Windows does to a
// hook that was late: called in the hook for F5 and F9, which it reports
// only where this answers true. The program itself answers true at once
// (hook_seams_win32.cpp); the tests' program
// (tests/sessions/windows/test_door.cpp) takes its place.
bool hook_reports_press_in_tests();
