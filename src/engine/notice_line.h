#pragma once

// The one line under the logo that tells what clicks, and the desktop's
// keys, have come to: the ways to click and to hear keys say what they
// have to say here, and the line shows the one that matters most. A
// warning about clicks comes first, then one about the keys, then a note
// about clicks. UI thread only.

#include "ui.h"

#include <string_view>

// What clicks have come to; empty where there is nothing to say.
void tell_about_clicks(std::u16string_view text, notice_kind kind);

// What the desktop's keys have come to; empty where there is nothing to say.
void tell_about_keys(std::u16string_view text);
