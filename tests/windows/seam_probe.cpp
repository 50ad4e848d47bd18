// Does to the running program what Windows does and Wine does not, through
// the requests the tests' build of it takes (src/engine/test_seams_win32.h),
// and sends it what Windows sends at a session's unlock and at a resume.
//   seam_probe drop-hook | count-installs | unlock | resume
// Prints how often the program has installed its keyboard hook (after the
// request, for the first two).

#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    HWND listener = FindWindowW(L"PendravexKeys", nullptr);
    if (!listener) {
        std::fprintf(stderr, "seam_probe: no listener window\n");
        return 1;
    }
    UINT request = RegisterWindowMessageW(L"PendravexTestRequest");
    LRESULT installs = -1;
    if (std::strcmp(argv[1], "drop-hook") == 0)
        installs = SendMessageW(listener, request, 1, 0);
    else if (std::strcmp(argv[1], "count-installs") == 0)
        installs = SendMessageW(listener, request, 2, 0);
    else if (std::strcmp(argv[1], "unlock") == 0)
        SendMessageW(listener, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 1);
    else if (std::strcmp(argv[1], "resume") == 0)
        SendMessageW(listener, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    else
        return 2;
    if (installs < 0)
        installs = SendMessageW(listener, request, 2, 0);
    std::printf("%ld\n", static_cast<long>(installs));
    return 0;
}
