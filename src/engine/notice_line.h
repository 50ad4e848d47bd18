#pragma once

// The one line under the logo that tells what clicks, and the desktop's
// keys, have come to: the ways to click and to hear keys say what they
// have to say here, from start-up on, and the line shows the one that
// matters most. A warning about clicks comes first, then one about the
// keys, then a note about clicks. UI thread only.

#include "ui.h"

#include <string_view>

// What clicks have come to; empty where there is nothing to say.
void tell_about_clicks(std::u16string_view text, notice_kind kind);

// What the desktop's keys have come to; empty where there is nothing to say.
void tell_about_keys(std::u16string_view text);

// Shows what was told so far: the window calls it once it has made its row.
void show_notice_line();

// The line's text and kind; an empty text is no line.
struct notice {
    std::u16string_view text;
    notice_kind kind;
};

// What the line shows, of what it was told about clicks and about keys.
notice notice_that_matters_most(notice about_clicks, std::u16string_view about_keys);
