#pragma once

// Where the Windows tests' second program may make the keyboard hook slow,
// as a busy machine makes it: called in the hook for F5 and F9. The
// program itself does nothing there (hook_seams_win32.cpp); the tests'
// program (tests/sessions/windows/test_door.cpp) takes its place.
void slow_down_hook_in_tests();
