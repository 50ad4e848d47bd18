// Loads planted_library.dll, which lies beside this probe as a DLL put in a
// Downloads folder beside the program would, by name only, as Windows' own
// DLLs load what they need. Linked with the program's own start-up
// restriction of DLL searches to the system folder, the load must fail.
//   dll_search_probe          exits 0 if the planted DLL was not loaded
//   dll_search_probe widened  searches the program's folder again, as
//                             without the restriction, and exits 0 if it
//                             was loaded: the plant is where Windows looks
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    bool widened = argc > 1 && std::strcmp(argv[1], "widened") == 0;
    if (widened && !SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))
        return 2;
    bool loaded = LoadLibraryW(L"planted_library.dll") != nullptr;
    std::printf("planted_library.dll %s\n", loaded ? "loaded" : "not loaded");
    return loaded == widened ? 0 : 1;
}
