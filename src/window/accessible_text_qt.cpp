// A screen reader asks a text for its words and sentences around an offset.
// Qt's own answer (QAccessibleTextInterface::textAtOffset and its siblings,
// which QLineEdit's interface uses) loops for good at the end offset, where
// the caret stands after typing, before Qt 6.11: the UI thread hangs, and
// with it Stop, F9 and the window. So on those versions the fields get an
// interface of the program's own, which answers every question from the
// text's boundaries; from Qt 6.11 on, Qt's own no longer loops and is used,
// though the bus's questions for pieces are answered from the text's
// boundaries for every object (Qt 6.11's field answers no piece at some
// offsets; see text_pieces_qt.cpp). The two status lines get one on every
// Qt: Qt's labels offer their name alone, and a screen reader reads a line
// by word too. These interfaces count in UTF-16 units, as Qt's do; the
// questions of the accessibility bus reach them in characters through
// accessible_text_answers_qt.cpp, which clamps them into the text first.

#include "accessible_text_qt.h"

#include "text_pieces_qt.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QVersionNumber>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

QString text_answer(const QString& text, int offset, QAccessible::TextBoundaryType boundary, text_side side,
                    int* start_offset, int* end_offset)
{
    text_span span = text_span_of(text, offset, boundary, side);
    *start_offset = span.start;
    *end_offset = span.end;
    return span.start < 0 ? QString() : text.mid(span.start, span.end - span.start);
}

// The caption whose buddy the widget is: its accessible name.
QString caption_of(const QWidget* widget)
{
    if (!widget->parentWidget())
        return {};
    for (const QLabel* label : widget->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->buddy() == widget)
            return label->text().remove(u'&');
    return {};
}

// What the field's and the status line's interfaces share: reading the text.
class readable_text : public QAccessibleTextInterface {
  public:
    virtual QString whole_text() const = 0;

    QString text(int start_offset, int end_offset) const override
    {
        QString all = whole_text();
        int length = static_cast<int>(all.size());
        start_offset = std::clamp(start_offset, 0, length);
        end_offset = end_offset < 0 ? length : std::clamp(end_offset, start_offset, length);
        return all.mid(start_offset, end_offset - start_offset);
    }

    int characterCount() const override
    {
        return static_cast<int>(whole_text().size());
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start_offset,
                             int* end_offset) const override
    {
        return text_answer(whole_text(), resolve(offset), boundary, text_side::before, start_offset,
                           end_offset);
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start_offset,
                         int* end_offset) const override
    {
        return text_answer(whole_text(), resolve(offset), boundary, text_side::at, start_offset, end_offset);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start_offset,
                            int* end_offset) const override
    {
        return text_answer(whole_text(), resolve(offset), boundary, text_side::after, start_offset,
                           end_offset);
    }

    QString attributes(int offset, int* start_offset, int* end_offset) const override
    {
        // One run of the widget's own font: no attributes of its own.
        *start_offset = offset < 0 ? -1 : 0;
        *end_offset = offset < 0 ? -1 : characterCount();
        return {};
    }

  protected:
    // Qt's offsets: -2 is the caret, -1 the end.
    int resolve(int offset) const
    {
        if (offset == -2)
            return cursorPosition();
        return offset == -1 ? characterCount() : offset;
    }
};

class accessible_field : public QAccessibleWidget,
                         public readable_text,
                         public QAccessibleEditableTextInterface {
  public:
    explicit accessible_field(QLineEdit* field) : QAccessibleWidget(field, QAccessible::EditableText) {}

    QLineEdit* field() const
    {
        return static_cast<QLineEdit*>(widget());
    }

    QString whole_text() const override
    {
        return field()->text();
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text which) const override
    {
        switch (which) {
        case QAccessible::Name:
            return field()->accessibleName().isEmpty() ? caption_of(field()) : field()->accessibleName();
        case QAccessible::Value:
            return field()->text();
        default:
            return QAccessibleWidget::text(which);
        }
    }
    using readable_text::text;

    void setText(QAccessible::Text which, const QString& text) override
    {
        if (which == QAccessible::Value)
            field()->setText(text);
        else
            QAccessibleWidget::setText(which, text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !field()->isReadOnly();
        state.readOnly = field()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    int cursorPosition() const override
    {
        return field()->cursorPosition();
    }

    void setCursorPosition(int position) override
    {
        field()->setCursorPosition(position);
    }

    int selectionCount() const override
    {
        return field()->hasSelectedText() ? 1 : 0;
    }

    void selection(int index, int* start_offset, int* end_offset) const override
    {
        *start_offset = *end_offset = 0;
        if (index != 0 || !field()->hasSelectedText())
            return;
        *start_offset = field()->selectionStart();
        *end_offset = *start_offset + static_cast<int>(field()->selectedText().size());
    }

    void addSelection(int start_offset, int end_offset) override
    {
        setSelection(0, start_offset, end_offset);
    }

    void removeSelection(int index) override
    {
        if (index == 0)
            field()->deselect();
    }

    void setSelection(int index, int start_offset, int end_offset) override
    {
        if (index != 0)
            return;
        int length = static_cast<int>(field()->text().size());
        int start = std::clamp(start_offset, 0, length);
        int end = std::clamp(end_offset, 0, length);
        field()->setSelection(std::min(start, end), std::abs(end - start));
    }

    // Where the field draws the character: its text from the left edge of
    // the text area, in the field's font (the fields hold a few digits and
    // never scroll far).
    QRect characterRect(int offset) const override
    {
        QString all = field()->text();
        if (offset < 0 || offset >= all.size())
            return {};
        QFontMetrics metrics = field()->fontMetrics();
        QRect area = field()->contentsRect().marginsRemoved(field()->textMargins());
        int left = area.left() + 2 + metrics.horizontalAdvance(all.left(offset));
        // A character outside the Basic Multilingual Plane is two units.
        int units =
            all[offset].isHighSurrogate() && offset + 1 < all.size() && all[offset + 1].isLowSurrogate() ? 2
                                                                                                         : 1;
        QRect box(left, area.top() + (area.height() - metrics.height()) / 2,
                  metrics.horizontalAdvance(all.mid(offset, units)), metrics.height());
        return QRect(field()->mapToGlobal(box.topLeft()), box.size());
    }

    int offsetAtPoint(const QPoint& point) const override
    {
        return field()->cursorPositionAt(field()->mapFromGlobal(point));
    }

    void scrollToSubstring(int start_index, int end_index) override
    {
        field()->setCursorPosition(end_index);
        field()->setCursorPosition(start_index);
    }

    void deleteText(int start_offset, int end_offset) override
    {
        replaceText(start_offset, end_offset, {});
    }

    void insertText(int offset, const QString& text) override
    {
        replaceText(offset, offset, text);
    }

    void replaceText(int start_offset, int end_offset, const QString& text) override
    {
        QString all = field()->text();
        int length = static_cast<int>(all.size());
        start_offset = std::clamp(start_offset, 0, length);
        end_offset = std::clamp(end_offset, start_offset, length);
        field()->setText(all.replace(start_offset, end_offset - start_offset, text));
    }
};

class accessible_status_line : public QAccessibleWidget, public readable_text {
  public:
    explicit accessible_status_line(QLabel* line) : QAccessibleWidget(line, QAccessible::StaticText) {}

    QLabel* line() const
    {
        return static_cast<QLabel*>(widget());
    }

    QString whole_text() const override
    {
        return line()->text();
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text which) const override
    {
        return which == QAccessible::Name ? line()->text() : QAccessibleWidget::text(which);
    }
    using readable_text::text;

    int cursorPosition() const override
    {
        return 0;
    }
    void setCursorPosition(int) override {}
    int selectionCount() const override
    {
        return 0;
    }
    void selection(int, int* start_offset, int* end_offset) const override
    {
        *start_offset = *end_offset = 0;
    }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override
    {
        return {};
    }
    int offsetAtPoint(const QPoint&) const override
    {
        return -1;
    }
    void scrollToSubstring(int, int) override {}
};

// Set where Qt's own fields answer every question.
bool qt_fields_answer = false;

QAccessibleInterface* answer_for(const QString& class_name, QObject* object)
{
    if (class_name == QStringLiteral("QLineEdit") && !qt_fields_answer)
        return new accessible_field(static_cast<QLineEdit*>(object));
    // The window's notification, for screen readers alone
    // (announcement_qt_before_6_8.cpp): spoken as it comes to show.
    if (class_name == QStringLiteral("QLabel") && object->objectName() == QLatin1String(announcement_name))
        return new QAccessibleWidget(static_cast<QLabel*>(object), QAccessible::Notification);
    // The status lines, by the names the window gives them.
    if (class_name == QStringLiteral("QLabel") &&
        (object->objectName() == QLatin1String(status_line_name) ||
         object->objectName() == QLatin1String(next_delay_line_name)))
        return new accessible_status_line(static_cast<QLabel*>(object));
    return nullptr;
}

} // namespace

void answer_text_questions_ourselves()
{
    qt_fields_answer = QLibraryInfo::version() >= QVersionNumber(6, 11);
    QAccessible::installFactory(answer_for);
}
