#pragma once

// Windows' UTF-16 text as UTF-8, for the tests' probes to print.

#include <windows.h>

#include <string>
#include <string_view>

inline std::string utf8(std::wstring_view text)
{
    int length = static_cast<int>(text.size());
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), size, nullptr, nullptr);
    return out;
}
