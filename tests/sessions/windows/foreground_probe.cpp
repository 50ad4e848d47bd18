// Reports which window Windows has in the foreground: its class and title on
// one line of standard output, "CLASS<TAB>TITLE", or nothing if none.

#include <windows.h>

#include <cstdio>

int main()
{
    HWND foreground = GetForegroundWindow();
    if (!foreground)
        return 1;
    char window_class[256] = {};
    char title[256] = {};
    GetClassNameA(foreground, window_class, sizeof window_class);
    GetWindowTextA(foreground, title, sizeof title);
    std::printf("%s\t%s\n", window_class, title);
    return 0;
}
