#pragma once

// DLLs that are not among the KnownDLLs, which Windows always takes from its
// own folder, are loaded by hand from the system folder rather than
// imported: an import would be looked for beside the program first, where
// anyone who can write to a Downloads folder could have put a DLL of that
// name.

#include <windows.h>

// The function of that name in the system folder's DLL, or nullptr.
template <typename Function> Function system_function(const wchar_t* dll, const char* name)
{
    HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module)
        return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}
