#pragma once

// Once the window is on screen, asks the desktop for what it must allow
// (clicks, the hot keys), naming the window as the parent of its dialogs.
// Nothing to ask on most desktops. Each platform has its own
// desktop_permissions_*.cpp.
void ask_desktop_for_permissions();
