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

// Restored if minimised, shown and raised, with the focus where the
// desktop allows it: activation_token (Wayland) and startup_id (X11) are
// what the desktop gave the launch that asks, or empty.
void bring_window_forward(const QString& activation_token, const QString& startup_id);

// Adds a row below the last, centred, with its padding above and below.
void add_row(QWidget* row, row_padding padding);

// A line of red text in the default font, for what the user must know.
QLabel* create_notice(std::u16string_view text);
