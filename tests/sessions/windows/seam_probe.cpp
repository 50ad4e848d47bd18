// Does to the running program what Windows does and Wine does not, through
// the door of the tests' second program (test_door.cpp), and sends it what
// Windows sends at a change of the session and of power.
//   seam_probe drop-hook | count-installs | miss-next-press
//                                 miss-next-press: the hook lets the next F5
//                                 or F9 pass unreported, as Windows does once
//                                 to a hook that was late
//   seam_probe hold-hook MS       holds the hook's thread for MS milliseconds,
//                                 as paging or a debugger does; returns as the
//                                 hold begins
//   seam_probe hold-witness MS    the same for the thread that hears the raw
//                                 input and the hook's reports
//   seam_probe window-metrics     has the program report its window's DPI, icons
//                                 and row fonts; prints the DPI
//   seam_probe dpi DPI            WM_DPICHANGED to the window, as Windows sends
//                                 it when the screen's scale changes; prints 1
//                                 once the window has taken it
//   seam_probe session CHANGE     WM_WTSSESSION_CHANGE, as Windows sends it to
//                                 a window registered for the session's changes
//   seam_probe power EVENT        WM_POWERBROADCAST, as Windows sends it: to
//                                 every top-level window
// Prints how often the program has installed its keyboard hook (after the
// request, for the first three; as the event is sent, for the others).

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    HWND door = FindWindowW(L"PendravexTestDoor", nullptr);
    if (!door) {
        std::fprintf(stderr, "seam_probe: no test door\n");
        return 1;
    }
    UINT request = RegisterWindowMessageW(L"PendravexTestRequest");
    WPARAM code = argc > 2 ? static_cast<WPARAM>(std::strtoul(argv[2], nullptr, 0)) : 0;
    LRESULT installs = -1;
    if (std::strcmp(argv[1], "drop-hook") == 0) {
        installs = SendMessageW(door, request, 1, 0);
    } else if ((std::strcmp(argv[1], "hold-hook") == 0 || std::strcmp(argv[1], "hold-witness") == 0) &&
               argc == 3) {
        // -1 where the hold did not begin.
        WPARAM hold = std::strcmp(argv[1], "hold-hook") == 0 ? 4 : 7;
        std::printf("%ld\n", static_cast<long>(SendMessageW(door, request, hold, static_cast<LPARAM>(code))));
        return 0;
    } else if (std::strcmp(argv[1], "window-metrics") == 0) {
        std::printf("%ld\n", static_cast<long>(SendMessageW(door, request, 5, 0)));
        return 0;
    } else if (std::strcmp(argv[1], "miss-next-press") == 0) {
        installs = SendMessageW(door, request, 6, 0);
    } else if (std::strcmp(argv[1], "count-installs") == 0) {
        installs = SendMessageW(door, request, 2, 0);
    } else if (std::strcmp(argv[1], "dpi") == 0 && argc == 3) {
        std::printf("%ld\n", static_cast<long>(SendMessageW(door, request, 3, static_cast<LPARAM>(code))));
        return 0;
    } else if (std::strcmp(argv[1], "session") == 0 && argc == 3) {
        // Windows sends it to the window registered for the session's changes:
        // the keyboard listener's.
        SendMessageW(FindWindowW(L"PendravexKeys", nullptr), WM_WTSSESSION_CHANGE, code, 1);
    } else if (std::strcmp(argv[1], "power") == 0 && argc == 3) {
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(HWND_BROADCAST, WM_POWERBROADCAST, code, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    } else {
        return 2;
    }
    if (installs < 0)
        installs = SendMessageW(door, request, 2, 0);
    std::printf("%ld\n", static_cast<long>(installs));
    return 0;
}
