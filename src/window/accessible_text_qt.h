#pragma once

// The fields' and status lines' text as screen readers ask for it.

#include <QAccessible>
#include <QString>

#include <vector>

// Gives the window's status lines, and its fields on the Qt versions whose
// own never answer some questions, accessible interfaces of the program's
// own; call once the application exists, before the window's widgets do.
void answer_text_questions_ourselves();

// The answer to "the text at, before or after offset, by boundary": its
// start and end, [start, end), both -1 for an offset outside the text.
struct text_span {
    int start;
    int end;
};
enum class text_side { before, at, after };
text_span text_span_of(const QString& text, int offset, QAccessible::TextBoundaryType boundary,
                       text_side side);
