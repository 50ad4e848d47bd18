#pragma once

// Clicks through KWin's own fake input (KDE Plasma), which KWin offers only
// to a program whose desktop entry asks for it: no dialog at any start.

#include "engine/session_linux.h"

way_outcome open_kwin_mouse(const desktop_session& session);
void click_kwin();
