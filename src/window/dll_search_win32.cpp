// Windows looks for a DLL that is not one of its KnownDLLs first in the
// program's own folder: a Downloads folder, say, where anyone may have put
// a DLL of that name. Before anything else runs, later loads, the program's
// own and those Windows' DLLs make on its behalf (themes, the window
// manager), are restricted to the system folder. The program imports only
// KnownDLLs, and comctl32 through its manifest, so nothing is looked up
// beside it before this.

#include <windows.h>

namespace {

[[maybe_unused]] const bool restricted = SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != 0;

} // namespace
