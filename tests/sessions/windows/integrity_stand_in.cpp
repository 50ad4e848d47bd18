// Stands in, in the Windows tests' build, for src/mouse/integrity_win32.cpp:
// under Wine every process runs at a high integrity level, so no window is
// out of the program's reach. Here the program runs at a standard user's
// level, and a window whose top-level title ends in "(as administrator)"
// belongs, as far as the program can tell, to a process run as
// administrator.

#include "mouse/integrity.h"
#include "mouse/integrity_win32.h"

#include <string>

std::uint32_t read_own_integrity()
{
    return medium_integrity;
}

std::optional<std::uint32_t> read_window_integrity(HWND window)
{
    HWND top = GetAncestor(window, GA_ROOT);
    wchar_t title[256] = {};
    GetWindowTextW(top ? top : window, title, 256);
    std::wstring text = title;
    const std::wstring mark = L"(as administrator)";
    bool elevated =
        text.size() >= mark.size() && text.compare(text.size() - mark.size(), mark.size(), mark) == 0;
    return elevated ? high_integrity : medium_integrity;
}
