#pragma once

// Clicks through the desktop's RemoteDesktop portal (GNOME, KDE Plasma),
// which asks the user first. open_portal_mouse makes the session at
// start-up; ask_portal_for_clicks asks, once the window is on screen,
// naming it as the dialog's parent, and from then on reports what becomes
// of the session, each news once, to the function it was given, on the UI
// thread. Clicks go out only while the desktop allows them.

#include <string>

enum class portal_mouse_outcome { opened, not_offered, failed };
portal_mouse_outcome open_portal_mouse();

enum class portal_mouse_news {
    granted,  // the user allowed clicks, and they can be sent
    refused,  // the user said no
    failed,   // the portal failed without asking
    unusable, // allowed, but the desktop gave nothing to click with
    ended,    // the desktop ended the session after allowing it
    gone,     // the portal's process that kept the session went away
};
void ask_portal_for_clicks(std::string parent_window, void (*report)(portal_mouse_news));

void click_portal();
