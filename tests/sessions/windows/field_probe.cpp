// Reports the text in each of the running Pendravex window's fields, one
// line each in the window's order, as the program itself would read them.

#include "utf8.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// WM_GETTEXT, as GetWindowText does not ask another process's controls;
// with a time-out, so that a program that hangs cannot hang the probe.
std::wstring text_of(HWND control)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length))
        return {};
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, 2000, &copied))
        return {};
    text.resize(copied);
    return text;
}

} // namespace

int main()
{
    HWND root = FindWindowW(L"Pendravex", L"Pendravex");
    if (!root)
        return 1;
    for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t window_class[64] = {};
        GetClassNameW(child, window_class, 64);
        if (lstrcmpiW(window_class, L"Edit") == 0)
            std::printf("%s\n", utf8(text_of(child)).c_str());
    }
    std::fflush(stdout);
    return 0;
}
