// Holds a file open, sharing it for reading only (so that it cannot be
// deleted meanwhile, as an antivirus scan or an indexer holds a file that
// has just been run), for the given time, then lets it go.
//   file_holder PATH MILLISECONDS
// Prints "held" once the file is open; exits 1 if it cannot be opened.

#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    std::printf("held\n");
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    CloseHandle(file);
    return 0;
}
