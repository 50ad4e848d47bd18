// Crashes at once: a prefix made for the tests must end it within seconds,
// with Wine's report of the crash, rather than hold it in a dialog.
#include <cstdio>

int main()
{
    std::puts("crash probe: crashing now");
    std::fflush(stdout);
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}
