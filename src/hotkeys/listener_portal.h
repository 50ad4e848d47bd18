#pragma once

// F5 and F9 as two shortcuts of the desktop's GlobalShortcuts portal (KDE
// Plasma, GNOME 48 and later, Hyprland). open_portal_listener makes the
// session at start-up, and says whether the desktop offers one;
// start_portal_listener asks the desktop to bind them, naming the window as
// its dialog's parent, on the listener's own thread, which then hears them.
// What came of the asking is reported, and later the session's end, to the
// function it was given, on the UI thread.

#include "engine/session_linux.h"

#include <string>

way_outcome open_portal_listener(const desktop_session& session);

enum class portal_listener_news {
    bound,   // the desktop bound the shortcuts; their presses are heard
    unbound, // cancelled, or nothing bound
    ended,   // the session ended later (closed by the desktop, or its portal gone)
};
void start_portal_listener(std::string parent_window, void (*report)(portal_listener_news));
