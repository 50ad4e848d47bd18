#pragma once

// What the Qt window offers the other Qt parts of the program.

#include <QString>

#include <string_view>

class QLabel;
class QWidget;

QString to_qstring(std::u16string_view text);

// The top-level window, once create_window has made it.
QWidget* window_root();

// Adds a row below the last, centred, with padding above and below in pixels.
void add_row(QWidget* row, int pad_above, int pad_below);

// A line of red text in the default font, for what the user must know.
QLabel* create_notice(std::u16string_view text);

// Shows the line under the logo row that says why clicks cannot be sent
// (a warning, in red) or what they wait for (a note), or changes it, for
// what arises after start-up; an empty text takes the line away. Does
// nothing before the window has its rows. UI thread only.
enum class notice_kind { warning, note };
void show_click_notice(std::u16string_view text, notice_kind kind);
