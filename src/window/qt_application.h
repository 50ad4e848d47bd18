#pragma once

// The Qt application object, made on first need: the window runs on it.
// Only in a session that has a display to open.

class QApplication;

QApplication& open_qt_application();

// The program logs nothing, Qt's own warnings included. Done by
// open_qt_application; earlier for Qt's parts that run before it.
void quiet_qt_messages();
