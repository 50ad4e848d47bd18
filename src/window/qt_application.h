#pragma once

// The Qt application object, made on first need. The window runs on it, and
// before the window exists the desktop portals' answers arrive through its
// event loop. Only in a session that has a display to open.

class QApplication;

QApplication& open_qt_application();
