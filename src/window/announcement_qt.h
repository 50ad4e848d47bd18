#pragma once

// Tells screen readers of a change they would not otherwise speak (the
// status line's Running and Stopped, a warning under the logo), without the
// focus moving: through Qt's announcement from Qt 6.8 on
// (announcement_qt.cpp), through a notification before
// (announcement_qt_before_6_8.cpp); CMake picks the file. UI thread only.

#include <string_view>

class QWidget;

// Readies the way, in the window, once it exists.
void prepare_announcements(QWidget* window);

// Speaks text, politely: after what the screen reader is saying.
void announce(std::u16string_view text);
