// The control window in Qt Widgets. Start reading at create_window.
//
// The rows sit in a column widget as wide as the window and pinned to the
// rows' natural height, at the top of the window: each row is centred in the
// full width (one rounding, as measured in the window), extra space stays
// empty below the last row, and a window lower than the column cuts its
// lowest rows off instead of growing or squeezing them.

#include "window_qt.h"
#include "layout.h"
#include "qt_application.h"
#include "window.h"

#include "engine/engine.h"
#include "engine/field_texts.h"
#include "engine/mouse.h"
#include "engine/texts.h"
#include "engine/ui.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>

namespace {

QApplication* app = nullptr;
QWidget* root = nullptr;
QWidget* column = nullptr;
QVBoxLayout* column_layout = nullptr;
QLabel* delay_caption_label = nullptr;
QLineEdit* delay_entry = nullptr;
QLineEdit* variance_entry = nullptr;
QLabel* status_label = nullptr;
QLabel* current_delay_label = nullptr;

// Set once root exists; other threads read it to post.
std::atomic<QObject*> post_target{nullptr};

int zero_width(const QWidget* widget, int chars)
{
    return widget->fontMetrics().horizontalAdvance(QString(chars, u'0'));
}

// A field as wide as chars digits of its font, plus its frame. QLineEdit's own
// size hint is 17 'x' wide plus the frame, so the frame is what lies beyond.
QLineEdit* create_entry(std::u16string_view initial_text, void (*publish)(std::u16string))
{
    auto* entry = new QLineEdit;
    QObject::connect(entry, &QLineEdit::textChanged,
                     [publish](const QString& text) { publish(text.toStdU16String()); });
    int frame = entry->sizeHint().width() - entry->fontMetrics().horizontalAdvance(u'x') * 17;
    entry->setFixedWidth(zero_width(entry, entry_width_chars) + frame);
    entry->insert(to_qstring(initial_text));
    return entry;
}

// A button whose text area is chars digits wide, with the style's margins.
QPushButton* create_button(std::u16string_view text, void (*command)())
{
    auto* button = new QPushButton(to_qstring(text));
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    QSize content(zero_width(button, button_width_chars), button->fontMetrics().height());
    button->setFixedWidth(
        button->style()->sizeFromContents(QStyle::CT_PushButton, &option, content, button).width());
    QObject::connect(button, &QPushButton::clicked, command);
    return button;
}

QLabel* create_label(std::u16string_view text)
{
    return new QLabel(to_qstring(text));
}

QLabel* create_label(std::u16string_view text, int font_pt)
{
    auto* label = create_label(text);
    label->setFont(QFont(status_font_family, font_pt));
    return label;
}

} // namespace

QString to_qstring(std::u16string_view text)
{
    return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString();
}

QWidget* window_root()
{
    return root;
}

// Padding above and below a row adds up with its neighbours' because the
// column's layout puts no spacing of its own between items.
void add_row(QWidget* row, row_padding padding)
{
    column_layout->addSpacing(padding.above);
    column_layout->addWidget(row, 0, Qt::AlignHCenter);
    column_layout->addSpacing(padding.below);
}

QLabel* create_notice(std::u16string_view text)
{
    auto* notice = create_label(text);
    QPalette palette = notice->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    notice->setPalette(palette);
    return notice;
}

void create_window()
{
    app = &open_qt_application();

    root = new QWidget;
    root->setWindowTitle(to_qstring(window_title));
    root->resize(window_width, window_height);
    auto* root_layout = new QVBoxLayout(root);
    root_layout->setContentsMargins(0, 0, 0, 0);
    root_layout->setSizeConstraint(QLayout::SetNoConstraint);
    column = new QWidget;
    root_layout->addWidget(column, 0, Qt::AlignTop);
    column_layout = new QVBoxLayout(column);
    column_layout->setContentsMargins(0, 0, 0, 0);
    column_layout->setSpacing(0);
    column_layout->setSizeConstraint(QLayout::SetNoConstraint);
    post_target.store(root);
}

namespace {

// The line under the logo row about clicks, while there is one.
QLabel* click_notice = nullptr;

QLabel* create_click_notice(std::u16string_view text, notice_kind kind)
{
    QLabel* notice = kind == notice_kind::warning ? create_notice(text) : create_label(text);
    notice->setObjectName("click_notice");
    return notice;
}

} // namespace

void add_click_notice_row()
{
    std::u16string_view reason = reason_clicks_cannot_be_sent();
    if (reason.empty())
        return;
    click_notice = create_click_notice(reason, notice_kind::warning);
    add_row(click_notice, click_notice_padding);
}

void show_click_notice(std::u16string_view text, notice_kind kind)
{
    if (!delay_caption_label)
        return;
    if (click_notice) {
        // The line goes with the padding below it.
        delete column_layout->takeAt(column_layout->indexOf(click_notice) + 1);
        delete click_notice;
        click_notice = nullptr;
    }
    if (!text.empty()) {
        // Where add_click_notice_row would have put it: before the padding
        // above the first caption.
        int at = column_layout->indexOf(delay_caption_label) - 1;
        click_notice = create_click_notice(text, kind);
        column_layout->insertWidget(at, click_notice, 0, Qt::AlignHCenter);
        column_layout->insertSpacing(at + 1, click_notice_padding.below);
    }
    column->setFixedHeight(column_layout->sizeHint().height());
}

void add_control_rows()
{
    // Each caption is its field's buddy, so that screen readers announce the
    // field by its caption.
    delay_caption_label = create_label(delay_caption);
    add_row(delay_caption_label, delay_caption_padding);
    delay_entry = create_entry(initial_delay_text, publish_delay_text);
    delay_entry->setObjectName("delay_entry");
    delay_caption_label->setBuddy(delay_entry);
    add_row(delay_entry, delay_entry_padding);
    auto* variance_caption_label = create_label(variance_caption);
    add_row(variance_caption_label, variance_caption_padding);
    variance_entry = create_entry(initial_variance_text, publish_variance_text);
    variance_entry->setObjectName("variance_entry");
    variance_caption_label->setBuddy(variance_entry);
    add_row(variance_entry, variance_entry_padding);
    add_row(create_button(start_button_text, start_clicking), start_button_padding);
    add_row(create_button(stop_button_text, stop_clicking), stop_button_padding);
    // The cross and the check mark may come from fallback fonts of other line
    // heights; the line keeps the taller of the two, so that the row below
    // does not jump when the status changes.
    status_label = create_label(running_status_text, status_font_pt);
    int running_height = status_label->sizeHint().height();
    status_label->setText(to_qstring(stopped_status_text));
    status_label->setMinimumHeight(std::max(running_height, status_label->sizeHint().height()));
    status_label->setObjectName("status_label");
    add_row(status_label, status_padding);
    current_delay_label = create_label(initial_next_delay_text, next_delay_font_pt);
    current_delay_label->setObjectName("current_delay_label");
    add_row(current_delay_label, next_delay_padding);
    // A fixed height is never squeezed by the window's layout, only clipped.
    column->setFixedHeight(column_layout->sizeHint().height());
}

void show_window()
{
    root->show();
}

void run_event_loop()
{
    app->exec();
}

bool post_to_ui(std::function<void()> fn)
{
    QObject* target = post_target.load();
    return target && QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
}

void show_status_text(std::u16string_view text)
{
    status_label->setText(to_qstring(text));
}

void show_next_delay(std::int64_t next_delay_ms)
{
    current_delay_label->setText(to_qstring(format_next_delay_text(next_delay_ms)));
}
