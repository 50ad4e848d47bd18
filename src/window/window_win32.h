#pragma once

// What the Win32 window offers the other Win32 parts of the program.

#include <windows.h>

// The top-level window's class, by which a second launch finds it.
inline constexpr wchar_t window_class_name[] = L"" PENDRAVEX_DISPLAY_NAME;
// Held by the running Pendravex (and looked for by the installer).
inline constexpr wchar_t single_instance_mutex_name[] = L"Local\\" PENDRAVEX_APP_ID;
// Posted by a second launch: the window comes forward.
inline constexpr UINT come_forward_message = WM_APP + 2;

// The top-level window, once create_window has made it.
HWND window_root();
