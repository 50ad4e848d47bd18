// A Win32 window for the Windows build's end-to-end tests. It covers a
// large part of the screen, and reports on standard output every left-button
// press it receives ("click MICROSECONDS MESSAGE-TIME": when it arrived, from
// the performance counter, and when the input was sent, in the milliseconds
// of the message's own time stamp) and
// every key pressed while it has the focus ("key VIRTUAL-KEY-CODE").
// Given a title, it is a small window of that title instead, in the
// top-left corner: another program's window that bears the same name as
// one the tests look for (a folder, a browser tab).

#include <windows.h>

#include <cstdio>

namespace {

long long now_us()
{
    LARGE_INTEGER counter;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return counter.QuadPart / frequency.QuadPart * 1000000 +
           counter.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart;
}

LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_LBUTTONDOWN:
        std::printf("click %lld %ld\n", now_us(), GetMessageTime());
        std::fflush(stdout);
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        std::printf("key %u\n", static_cast<unsigned>(w));
        std::fflush(stdout);
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    bool named = argc > 1;
    WNDCLASSW wc{};
    wc.lpfnWndProc = on_message;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = L"PendravexTestTarget";
    RegisterClassW(&wc);
    HWND window = named
                      ? CreateWindowExW(0, wc.lpszClassName, argv[1], WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                        200, 150, nullptr, nullptr, wc.hInstance, nullptr)
                      : CreateWindowExW(0, wc.lpszClassName, L"Pendravex test target", WS_POPUP | WS_VISIBLE,
                                        500, 100, 600, 600, nullptr, nullptr, wc.hInstance, nullptr);
    if (!window)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
