// The accessibility bus's text and editing questions, answered in
// characters from the object's own text (see accessible_questions_qt.cpp,
// which hands them here). Each answer's cost is bounded by the text's
// length: a caller's offsets and lengths are clamped into the text before
// anything walks it.

#include "accessible_text_answers_qt.h"

#include "text_offsets.h"
#include "text_pieces_qt.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QClipboard>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMap>
#include <QRect>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

// A run of text in a box on the screen, as GetBoundedRanges answers.
struct bounded_range {
    int start;
    int end;
    QString content;
    QDBusVariant data;
};
Q_DECLARE_METATYPE(bounded_range)
Q_DECLARE_METATYPE(QList<bounded_range>)

using attribute_set = QMap<QString, QString>;

QDBusArgument& operator<<(QDBusArgument& argument, const bounded_range& range)
{
    argument.beginStructure();
    argument << range.start << range.end << range.content << range.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, bounded_range& range)
{
    argument.beginStructure();
    argument >> range.start >> range.end >> range.content >> range.data;
    argument.endStructure();
    return argument;
}

void send_answer(const QDBusConnection& connection, const QDBusMessage& call, const QVariantList& values)
{
    QDBusMessage reply = call.createReply();
    reply.setArguments(values);
    connection.send(reply);
}

namespace {

// The top-level window the object lies in, for window coordinates.
QAccessibleInterface* window_of(QAccessibleInterface* object)
{
    for (QAccessibleInterface* at = object; at; at = at->parent())
        if (at->role() == QAccessible::Window || at->role() == QAccessible::Dialog)
            return at;
    return nullptr;
}

// Where coordinates of that kind have their origin, on the screen.
QPoint origin_of(QAccessibleInterface* object, uint kind)
{
    QAccessibleInterface* frame = kind == window_coordinates   ? window_of(object)
                                  : kind == parent_coordinates ? object->parent()
                                                               : nullptr;
    return frame ? frame->rect().topLeft() : QPoint();
}

std::u16string_view units_of(const QString& text)
{
    QStringView view(text);
    return {view.utf16(), static_cast<std::size_t>(view.size())};
}

// A text as the bus counts it: the whole, and where each character begins.
struct counted_text {
    QAccessibleTextInterface* text;
    QString whole;
    std::vector<int> starts;

    int count() const
    {
        return static_cast<int>(starts.size()) - 1;
    }

    QString between(character_range range) const
    {
        return whole.mid(starts[range.start], starts[range.end] - starts[range.start]);
    }

    int unit_of(int character) const
    {
        return starts[character];
    }
};

counted_text count_text(QAccessibleTextInterface* text)
{
    QString whole = text->text(0, text->characterCount());
    std::vector<int> starts = character_starts(units_of(whole));
    return {text, whole, starts};
}

// The first selection, in characters (a field has one at most).
std::pair<int, int> selected(const counted_text& text)
{
    int start = 0;
    int end = 0;
    text.text->selection(0, &start, &end);
    return {character_at_unit(text.starts, std::min(start, end)),
            character_from_unit(text.starts, std::max(start, end))};
}

// Where the characters of a range are drawn, on the screen.
QRect extents_of(const counted_text& text, character_range range)
{
    QRect extents;
    for (int character = range.start; character < range.end; ++character)
        extents |= text.text->characterRect(text.unit_of(character));
    return extents;
}

QVariantList rect_answer(QRect rect, QPoint origin)
{
    if (rect.isNull())
        return {-1, -1, -1, -1};
    rect.translate(-origin);
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// The boundary a text question names, as Qt's interfaces know it; false
// for a kind the bus does not define.
bool boundary_of(uint kind, bool granularity, QAccessible::TextBoundaryType& boundary)
{
    // GetText*Offset's types (char, word start and end, sentence start
    // and end, line start and end), and GetStringAtOffset's granularities
    // (char, word, sentence, line, paragraph).
    static const QAccessible::TextBoundaryType types[] = {
        QAccessible::CharBoundary,     QAccessible::WordBoundary,     QAccessible::WordBoundary,
        QAccessible::SentenceBoundary, QAccessible::SentenceBoundary, QAccessible::LineBoundary,
        QAccessible::LineBoundary};
    static const QAccessible::TextBoundaryType granularities[] = {
        QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
        QAccessible::LineBoundary, QAccessible::ParagraphBoundary};
    if (granularity ? kind >= std::size(granularities) : kind >= std::size(types))
        return false;
    boundary = granularity ? granularities[kind] : types[kind];
    return true;
}

// The text before, at or after a character, by boundary: its content and
// its range, or an empty text and -1, -1 for an offset outside the text.
// Found in the text itself rather than asked of the object's interface,
// whose answers differ from one Qt to the next (see text_pieces_qt.cpp).
QVariantList piece_answer(const counted_text& text, int offset, QAccessible::TextBoundaryType boundary,
                          text_side side)
{
    if (offset < 0 || offset > text.count())
        return {QString(), -1, -1};
    text_span span = text_span_of(text.whole, text.unit_of(offset), boundary, side);
    character_range range{character_at_unit(text.starts, span.start),
                          character_from_unit(text.starts, span.end)};
    range.end = std::max(range.start, range.end);
    return {text.between(range), range.start, range.end};
}

// The characters whose boxes lie in a box on the screen, in runs: a
// character partly outside is left out at the edges the clip types name
// (x: 1 the left, 2 the right, 3 both; y likewise).
QList<bounded_range> ranges_within(const counted_text& text, QRect box, uint x_clip, uint y_clip)
{
    auto inside = [&](QRect r) {
        if (!r.intersects(box))
            return false;
        if (((x_clip & 1) && r.left() < box.left()) || ((x_clip & 2) && r.right() > box.right()))
            return false;
        return !(((y_clip & 1) && r.top() < box.top()) || ((y_clip & 2) && r.bottom() > box.bottom()));
    };
    QList<bounded_range> ranges;
    for (int character = 0; character < text.count(); ++character) {
        if (!inside(text.text->characterRect(text.unit_of(character))))
            continue;
        if (!ranges.isEmpty() && ranges.back().end == character)
            ranges.back().end = character + 1;
        else
            ranges.append({character, character + 1, QString(), QDBusVariant(QString())});
    }
    for (bounded_range& range : ranges)
        range.content = text.between({range.start, range.end});
    return ranges;
}

// A box on the screen from a caller's numbers, cut to where any screen lies.
QRect box_of(qint64 x, qint64 y, qint64 width, qint64 height, QPoint origin)
{
    auto cut = [](qint64 v) {
        return static_cast<int>(std::clamp<qint64>(v, -farthest_coordinate, farthest_coordinate));
    };
    qint64 left = x + origin.x();
    qint64 top = y + origin.y();
    return QRect(QPoint(cut(left), cut(top)), QPoint(cut(left + std::max<qint64>(width, 1) - 1),
                                                     cut(top + std::max<qint64>(height, 1) - 1)));
}

// The field's text after an edit, cut to what the field can hold in whole
// characters (a QLineEdit cuts its text at its maximum length in UTF-16
// units, which may part a surrogate pair).
QString fitted(QAccessibleInterface* object, QString text)
{
    auto* field = qobject_cast<QLineEdit*>(object->object());
    if (!field || text.size() <= field->maxLength())
        return text;
    std::vector<int> starts = character_starts(units_of(text));
    return text.left(starts[character_at_unit(starts, field->maxLength())]);
}

// Replaces the object's whole text: every edit goes this way, so that the
// field holds exactly the text the edit makes.
void set_whole_text(QAccessibleInterface* object, const counted_text& text, const QString& new_text)
{
    object->editableTextInterface()->replaceText(0, static_cast<int>(text.whole.size()),
                                                 fitted(object, new_text));
}

} // namespace

bool answer_text_call(QAccessibleInterface* object, const QDBusMessage& call,
                      const QDBusConnection& connection)
{
    const QString member = call.member();
    const QVariantList a = call.arguments();
    const QString signature = call.signature();
    counted_text text = count_text(object->textInterface());
    int count = text.count();
    auto reply = [&](const QVariantList& values) { send_answer(connection, call, values); };
    auto is = [&](const char* name, const char* types) {
        return member == QLatin1String(name) && signature == QLatin1String(types);
    };
    auto number = [&](int index) { return static_cast<long long>(a.at(index).toInt()); };
    auto caret = [&] { return character_at_unit(text.starts, text.text->cursorPosition()); };

    QAccessible::TextBoundaryType boundary;
    if (is("GetCharacterCount", "")) {
        reply({count});
    } else if (is("GetCaretOffset", "")) {
        reply({caret()});
    } else if (is("GetText", "ii")) {
        reply({text.between(named_range(number(0), number(1), count))});
    } else if (is("SetCaretOffset", "i")) {
        bool inside = number(0) >= 0 && number(0) <= count;
        if (inside)
            text.text->setCursorPosition(text.unit_of(static_cast<int>(number(0))));
        reply({inside});
    } else if ((is("GetTextBeforeOffset", "iu") || is("GetTextAtOffset", "iu") ||
                is("GetTextAfterOffset", "iu")) &&
               boundary_of(a.at(1).toUInt(), false, boundary)) {
        text_side side = member == QLatin1String("GetTextBeforeOffset") ? text_side::before
                         : member == QLatin1String("GetTextAtOffset")   ? text_side::at
                                                                        : text_side::after;
        reply(piece_answer(text, static_cast<int>(std::clamp(number(0), -1LL, count + 1LL)), boundary, side));
    } else if (is("GetStringAtOffset", "iu") && boundary_of(a.at(1).toUInt(), true, boundary)) {
        reply(piece_answer(text, static_cast<int>(std::clamp(number(0), -1LL, count + 1LL)), boundary,
                           text_side::at));
    } else if (is("GetCharacterAtOffset", "i")) {
        long long offset = number(0);
        uint character = 0;
        if (offset >= 0 && offset < count) {
            QString one = text.between({static_cast<int>(offset), static_cast<int>(offset) + 1});
            character = one.size() == 2 ? QChar::surrogateToUcs4(one[0], one[1]) : one[0].unicode();
        }
        reply({static_cast<int>(character)});
    } else if (is("GetAttributeValue", "is")) {
        reply({QString()});
    } else if (is("GetAttributes", "i") || is("GetAttributeRun", "ib")) {
        // One run of the widget's own font: no attributes of its own.
        bool inside = number(0) >= 0 && number(0) <= count;
        reply({QVariant::fromValue(attribute_set()), inside ? 0 : -1, inside ? count : -1});
    } else if (is("GetDefaultAttributes", "") || is("GetDefaultAttributeSet", "")) {
        reply({QVariant::fromValue(attribute_set())});
    } else if (is("GetCharacterExtents", "iu") && a.at(1).toUInt() <= parent_coordinates) {
        long long offset = number(0);
        QRect box = offset >= 0 && offset < count
                        ? extents_of(text, {static_cast<int>(offset), static_cast<int>(offset) + 1})
                        : QRect();
        reply(rect_answer(box, origin_of(object, a.at(1).toUInt())));
    } else if (is("GetRangeExtents", "iiu") && a.at(2).toUInt() <= parent_coordinates) {
        character_range range{clamp_offset(number(0), count), clamp_offset(number(1), count)};
        QRect box = range.start < range.end ? extents_of(text, range) : QRect();
        reply(rect_answer(box, origin_of(object, a.at(2).toUInt())));
    } else if (is("GetOffsetAtPoint", "iiu") && a.at(2).toUInt() <= parent_coordinates) {
        QRect point = box_of(number(0), number(1), 1, 1, origin_of(object, a.at(2).toUInt()));
        int offset = -1;
        if (object->rect().contains(point.topLeft())) {
            int unit = text.text->offsetAtPoint(point.topLeft());
            offset = unit < 0 ? -1 : character_at_unit(text.starts, unit);
        }
        reply({offset});
    } else if (is("GetBoundedRanges", "iiiiuuu") && a.at(4).toUInt() <= parent_coordinates) {
        QRect box = box_of(number(0), number(1), number(2), number(3), origin_of(object, a.at(4).toUInt()));
        reply({QVariant::fromValue(ranges_within(text, box, a.at(5).toUInt(), a.at(6).toUInt()))});
    } else if (is("GetNSelections", "")) {
        reply({std::max(0, text.text->selectionCount())});
    } else if (is("GetSelection", "i")) {
        std::pair<int, int> range{0, 0};
        if (number(0) == 0 && text.text->selectionCount() > 0)
            range = selected(text);
        reply({range.first, range.second});
    } else if (is("AddSelection", "ii")) {
        character_range range = ordered_range(number(0), number(1), count);
        bool added = false;
        if (text.text->selectionCount() == 0 && range.start < range.end) {
            text.text->addSelection(text.unit_of(range.start), text.unit_of(range.end));
            added = text.text->selectionCount() > 0 && selected(text) == std::pair{range.start, range.end};
        }
        reply({added});
    } else if (is("RemoveSelection", "i")) {
        bool present = number(0) >= 0 && number(0) < text.text->selectionCount();
        if (present)
            text.text->removeSelection(static_cast<int>(number(0)));
        reply({present});
    } else if (is("SetSelection", "iii")) {
        // A field has one selection at most: the first, made or moved. The
        // answer is whether it now is what was asked for.
        character_range range = ordered_range(number(1), number(2), count);
        bool set = false;
        if (number(0) == 0) {
            text.text->setSelection(0, text.unit_of(range.start), text.unit_of(range.end));
            set = range.start == range.end ? text.text->selectionCount() == 0
                                           : selected(text) == std::pair{range.start, range.end};
        }
        reply({set});
    } else if (is("ScrollSubstringTo", "iiu")) {
        character_range range = ordered_range(number(0), number(1), count);
        text.text->scrollToSubstring(text.unit_of(range.start), text.unit_of(range.end));
        reply({true});
    } else if (is("ScrollSubstringToPoint", "iiuii")) {
        reply({false}); // a field's text scrolls only to show the caret
    } else {
        return false;
    }
    return true;
}

bool answer_editing_call(QAccessibleInterface* object, const QDBusMessage& call,
                         const QDBusConnection& connection)
{
    const QString member = call.member();
    const QVariantList a = call.arguments();
    const QString signature = call.signature();
    counted_text text = count_text(object->textInterface());
    int count = text.count();
    auto is = [&](const char* name, const char* types) {
        return member == QLatin1String(name) && signature == QLatin1String(types);
    };
    auto number = [&](int index) { return static_cast<long long>(a.at(index).toInt()); };
    auto before = [&](int character) { return text.whole.left(text.unit_of(character)); };
    auto after = [&](int character) { return text.whole.mid(text.unit_of(character)); };

    bool done = true;
    if (is("SetTextContents", "s")) {
        set_whole_text(object, text, a.at(0).toString());
    } else if (is("InsertText", "isi")) {
        int at = clamp_offset(number(0), count);
        QString inserted = a.at(1).toString();
        inserted.truncate(static_cast<qsizetype>(units_within_bytes(units_of(inserted), number(2))));
        set_whole_text(object, text, before(at) + inserted + after(at));
    } else if (is("DeleteText", "ii") || is("CutText", "ii")) {
        character_range range = named_range(number(0), number(1), count);
        if (member == QLatin1String("CutText"))
            QGuiApplication::clipboard()->setText(text.between(range));
        set_whole_text(object, text, before(range.start) + after(range.end));
    } else if (is("CopyText", "ii")) {
        QGuiApplication::clipboard()->setText(text.between(named_range(number(0), number(1), count)));
    } else if (is("PasteText", "i")) {
        // Reading the clipboard waits on whichever program owns it, up to
        // seconds: no caller may hold the UI thread that long. The user's
        // own Ctrl+V pastes.
        done = false;
    } else {
        return false;
    }
    send_answer(connection, call, {done});
    return true;
}

bool answer_text_property(QAccessibleInterface* object, const QString& name, const QDBusMessage& call,
                          const QDBusConnection& connection)
{
    counted_text text = count_text(object->textInterface());
    int value = 0;
    if (name == QLatin1String("CharacterCount"))
        value = text.count();
    else if (name == QLatin1String("CaretOffset"))
        value = character_at_unit(text.starts, text.text->cursorPosition());
    else
        return false;
    send_answer(connection, call, {QVariant::fromValue(QDBusVariant(value))});
    return true;
}

void register_text_answer_types()
{
    qDBusRegisterMetaType<bounded_range>();
    qDBusRegisterMetaType<QList<bounded_range>>();
    qDBusRegisterMetaType<attribute_set>();
}
