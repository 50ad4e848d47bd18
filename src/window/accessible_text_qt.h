#pragma once

// The fields' and status lines' text as screen readers ask for it.

// The names the window gives the widgets whose accessible interfaces are
// the program's own, by which those interfaces are chosen.
inline constexpr const char* status_line_name = "status_label";
inline constexpr const char* next_delay_line_name = "current_delay_label";
inline constexpr const char* announcement_name = "announcement";

// Gives the window's status lines, and its fields on the Qt versions whose
// own never answer some questions, accessible interfaces of the program's
// own; call once the application exists, before the window's widgets do.
void answer_text_questions_ourselves();
