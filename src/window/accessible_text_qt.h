#pragma once

// The fields' and status lines' text as screen readers ask for it.

// Gives the window's status lines, and its fields on the Qt versions whose
// own never answer some questions, accessible interfaces of the program's
// own; call once the application exists, before the window's widgets do.
void answer_text_questions_ourselves();
