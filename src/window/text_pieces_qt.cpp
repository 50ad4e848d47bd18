// A text's pieces by boundary, found by Qt's boundary finder (the
// Unicode rules), so that every object answers alike on every Qt: Qt 6.11's
// own field answers no word at the start of "_10" and no sentence at its
// end.

#include "text_pieces_qt.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace {

// The text cut at every boundary of that type, from its start to its end.
std::vector<text_span> pieces_of(const QString& text, QAccessible::TextBoundaryType boundary)
{
    int length = static_cast<int>(text.size());
    if (length == 0)
        return {};
    QTextBoundaryFinder::BoundaryType finder_type;
    switch (boundary) {
    case QAccessible::CharBoundary:
        finder_type = QTextBoundaryFinder::Grapheme;
        break;
    case QAccessible::WordBoundary:
        finder_type = QTextBoundaryFinder::Word;
        break;
    case QAccessible::SentenceBoundary:
        finder_type = QTextBoundaryFinder::Sentence;
        break;
    default: // a line, a paragraph, or no boundary: a field's text is one line
        return {{0, length}};
    }
    std::vector<text_span> pieces;
    QTextBoundaryFinder finder(finder_type, text);
    int start = 0;
    // toNextBoundary ends with -1, after the end of the text.
    for (qsizetype next = finder.toNextBoundary(); next > start && next <= length;
         next = finder.toNextBoundary()) {
        pieces.push_back({start, static_cast<int>(next)});
        start = static_cast<int>(next);
    }
    if (start < length)
        pieces.push_back({start, length});
    return pieces;
}

} // namespace

text_span text_span_of(const QString& text, int offset, QAccessible::TextBoundaryType boundary,
                       text_side side)
{
    int length = static_cast<int>(text.size());
    if (offset < 0 || offset > length)
        return {-1, -1};
    std::vector<text_span> pieces = pieces_of(text, boundary);
    // The piece the offset is in; at the end, the last one, but for a
    // character, which there is none at the end.
    auto at = std::find_if(pieces.begin(), pieces.end(),
                           [&](text_span p) { return p.start <= offset && offset < p.end; });
    if (at == pieces.end() && boundary != QAccessible::CharBoundary && !pieces.empty())
        at = pieces.end() - 1;
    auto none = text_span{offset, offset};
    switch (side) {
    case text_side::at:
        return at == pieces.end() ? none : *at;
    case text_side::before:
        if (at == pieces.begin())
            return none;
        return *(at - 1);
    case text_side::after:
        if (at == pieces.end() || at + 1 == pieces.end())
            return none;
        return *(at + 1);
    }
    return none;
}
