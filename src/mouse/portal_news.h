#pragma once

// What the desktop's remote-desktop portal comes to say once it is asked
// (mouse_portal.cpp reports it), and what the chooser (mouse_linux.cpp)
// does about each: a table, kept free of the platform so that it is tested
// anywhere.

#include "engine/ui.h"

#include <string_view>

enum class portal_mouse_news {
    granted,  // the user allowed clicks, and they can be sent
    refused,  // the user said no
    failed,   // the portal failed without asking
    unusable, // allowed, but the desktop gave nothing to click with
    ended,    // the desktop ended the session after allowing it
    gone,     // the portal's process that kept the session went away
};

struct answer_to_news {
    // Clicking stops for good, and the notice, a warning, says why.
    bool gives_up;
    // XTest is tried, for the programs that run through XWayland; where it
    // does not open either, clicking gives up with no_way_to_click_notice.
    bool falls_back_to_x11;
    std::u16string_view notice; // what the line under the logo says; empty: nothing
    notice_kind kind;
};

answer_to_news answer_to(portal_mouse_news news);
