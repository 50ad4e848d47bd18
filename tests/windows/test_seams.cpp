// The Windows tests' build of src/engine/test_seams_win32.cpp: what the
// program reports goes to standard error, which Wine passes on to the test,
// and the program takes the tests' requests.

#include "engine/test_seams_win32.h"

#include <cstdio>

void report_to_tests(const char* what)
{
    std::fprintf(stderr, "pendravex test seam: %s\n", what);
    std::fflush(stderr);
}

bool takes_test_requests()
{
    return true;
}
