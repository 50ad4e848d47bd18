#pragma once

// Tells screen readers (Narrator, NVDA) of a change they would not
// otherwise speak (the status line's Running and Stopped, a warning under
// the logo), without the focus moving: a UI Automation notification, from
// Windows 10 1709 on. UI thread only.

#include <windows.h>

#include <string_view>

// Speaks text, after what the screen reader is saying: from the control
// that shows it, or, when another program is in front, from that
// program's window, where the screen reader listens.
void announce(HWND source, std::u16string_view text);
