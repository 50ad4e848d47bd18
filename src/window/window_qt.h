#pragma once

// What the Qt window offers the other Qt parts of the program.

#include "layout.h"

#include <QString>

#include <string_view>

class QLabel;
class QWidget;

QString to_qstring(std::u16string_view text);

// The top-level window, once create_window has made it.
QWidget* window_root();

// Adds a row below the last, centred, with its padding above and below.
void add_row(QWidget* row, row_padding padding);

// A line of red text in the default font, for what the user must know.
QLabel* create_notice(std::u16string_view text);
