#include "hook_seams_win32.h"

void slow_down_hook_in_tests() {}
