#pragma once

// A text's words, sentences and lines around an offset, as screen readers
// ask for them, from the text's own boundaries.

#include <QAccessible>
#include <QString>

// [start, end) in UTF-16 units; both -1 for an offset outside the text.
struct text_span {
    int start;
    int end;
};
enum class text_side { before, at, after };

// The piece of that boundary at, before or after a unit offset (0 to the
// text's length). At the end, the piece "at" is the last one, but for a
// character, of which there is none there; where there is no such piece,
// an empty span at the offset.
text_span text_span_of(const QString& text, int offset, QAccessible::TextBoundaryType boundary,
                       text_side side);
