#pragma once

// Clicks through the desktop's RemoteDesktop portal (GNOME, KDE Plasma),
// which asks the user first. open_portal_mouse makes the session at
// start-up; ask_portal_for_clicks asks, once the window is on screen,
// naming it as the dialog's parent, and from then on reports what becomes
// of the session, each news once, to the function it was given, on the UI
// thread. Clicks go out only while the desktop allows them.

#include "portal_news.h"

#include "engine/session_linux.h"

#include <string>

way_outcome open_portal_mouse(const desktop_session& session);

void ask_portal_for_clicks(std::string parent_window, void (*report)(portal_mouse_news));

void click_portal();
