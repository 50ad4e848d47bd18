// The control window in Qt Widgets. Start reading at create_window.
//
// The rows sit in a column widget as wide as the window and pinned to the
// rows' natural height, at the top of the window: each row is centred in the
// full width (one rounding, as measured in the window), extra space stays
// empty below the last row, and a window lower than the column cuts its
// lowest rows off instead of growing or squeezing them.

#include "window_qt.h"
#include "accessible_questions_qt.h"
#include "accessible_text_qt.h"
#include "announcement_qt.h"
#include "layout.h"
#include "qt_application.h"
#include "window.h"

#include "engine/engine.h"
#include "engine/field_texts.h"
#include "engine/notice_line.h"
#include "engine/texts.h"
#include "engine/ui.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <QWidget>
#include <qpa/qplatformnativeinterface.h>

#include <atomic>
#include <cstdint>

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

// A status line, named before it has a text: its accessible interface is
// chosen by its name (accessible_text_qt.cpp), and may be made as soon as
// its text is set.
QLabel* create_status_line(const char* name, std::u16string_view text, int font_pt)
{
    auto* line = new QLabel;
    line->setObjectName(QString::fromLatin1(name));
    line->setFont(QFont(status_font_family, font_pt));
    line->setText(to_qstring(text));
    return line;
}

QPalette red_text_palette(const QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    return palette;
}

// Qt's X11 platform keeps the time that it stamps its requests with; it
// offers to read the server's clock and to set that time through its native
// interface, as KDE's window system library does.
void stamp_x11_user_time(const QString& startup_id)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    using set_time = void (*)(QScreen*, std::uint32_t);
    auto set_app_time = reinterpret_cast<set_time>(
        reinterpret_cast<void (*)()>(native->nativeResourceFunctionForScreen("setapptime")));
    if (!set_app_time)
        return;
    std::uint32_t time = 0;
    qsizetype at = startup_id.lastIndexOf(QStringLiteral("_TIME"));
    bool parsed = false;
    if (at >= 0)
        time = startup_id.mid(at + 5).toUInt(&parsed);
    if (!parsed || time == 0)
        time = static_cast<std::uint32_t>(
            reinterpret_cast<quintptr>(native->nativeResourceForScreen("gettimestamp", root->screen())));
    set_app_time(root->screen(), time);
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
    notice->setPalette(red_text_palette(notice));
    return notice;
}

void create_window()
{
    app = &open_qt_application();
    answer_text_questions_ourselves();
    answer_accessibility_questions_first();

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
    prepare_announcements(root);
    post_target.store(root);
}

namespace {

// The line under the logo row (engine/notice_line.h), and the room it
// takes above and below while it is shown.
QLabel* notice_row = nullptr;
QSpacerItem* notice_room_above = nullptr;
QSpacerItem* notice_room_below = nullptr;

QSpacerItem* add_spacer()
{
    auto* spacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column_layout->addSpacerItem(spacer);
    return spacer;
}

// A fixed height is never squeezed by the window's layout, only clipped.
void fix_column_height()
{
    column_layout->invalidate();
    column->setFixedHeight(column_layout->sizeHint().height());
}

} // namespace

void add_notice_row()
{
    notice_room_above = add_spacer();
    notice_row = create_label(u"");
    notice_row->setObjectName("notice_row");
    notice_row->setAlignment(Qt::AlignHCenter); // each line of a longer one centred too
    notice_row->hide();
    column_layout->addWidget(notice_row, 0, Qt::AlignHCenter);
    notice_room_below = add_spacer();
    show_notice_line();
}

void show_notice_row(std::u16string_view text, notice_kind kind)
{
    if (!notice_row)
        return;
    QString shown = to_qstring(text);
    // A new warning is spoken; a note (waiting for the desktop) is only read.
    if (kind == notice_kind::warning && !shown.isEmpty() && shown != notice_row->text())
        announce(text);
    notice_row->setText(shown);
    QPalette palette; // the window's own colours
    if (kind == notice_kind::warning)
        palette = red_text_palette(notice_row);
    notice_row->setPalette(palette);
    notice_row->setVisible(!text.empty());
    notice_room_above->changeSize(0, text.empty() ? 0 : notice_padding.above, QSizePolicy::Minimum,
                                  QSizePolicy::Fixed);
    notice_room_below->changeSize(0, text.empty() ? 0 : notice_padding.below, QSizePolicy::Minimum,
                                  QSizePolicy::Fixed);
    if (delay_caption_label)
        fix_column_height();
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
    status_label = create_status_line(status_line_name, running_status_text, status_font_pt);
    int running_height = status_label->sizeHint().height();
    status_label->setText(to_qstring(stopped_status_text));
    status_label->setMinimumHeight(std::max(running_height, status_label->sizeHint().height()));
    add_row(status_label, status_padding);
    current_delay_label =
        create_status_line(next_delay_line_name, initial_next_delay_text, next_delay_font_pt);
    add_row(current_delay_label, next_delay_padding);
    fix_column_height();
}

void bring_window_forward(const QString& activation_token, const QString& startup_id)
{
    if (!root)
        return;
    root->setWindowState(root->windowState() & ~Qt::WindowMinimized);
    root->show();
    root->raise();
    QString platform = QGuiApplication::platformName();
    // Qt's Wayland windows take an activation token from this variable when
    // they ask the compositor for the focus: the toolkit's way to be handed
    // one, which it clears once used.
    if (!activation_token.isEmpty() && platform == QStringLiteral("wayland"))
        qputenv("XDG_ACTIVATION_TOKEN", activation_token.toLatin1());
    // An X server takes the focus from another window only for a request
    // stamped later than the focus last moved: the moment of the launch
    // that asks, from its startup id ("..._TIME1234"), else now.
    if (platform == QStringLiteral("xcb"))
        stamp_x11_user_time(startup_id);
    root->activateWindow();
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
    QString shown = to_qstring(text);
    if (shown == status_label->text())
        return;
    status_label->setText(shown);
    announce(text);
}

void show_next_delay(std::int64_t next_delay_ms)
{
    current_delay_label->setText(to_qstring(format_next_delay_text(next_delay_ms)));
}
