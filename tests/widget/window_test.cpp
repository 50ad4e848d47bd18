// The real control window on Qt's offscreen platform, with the real engine
// behind it and a mouse that only counts.

#include "counting_mouse.h"

#include "engine/engine.h"
#include "engine/field_texts.h"
#include "engine/texts.h"
#include "engine/ui.h"
#include "hotkeys/entry_place.h"
#include "window/window.h"
#include "window/window_qt.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <thread>
#include <vector>

namespace {

// Null while no top-level widget exists. The tests rely on the control window being the first in
// the list.
QWidget* root()
{
    return QApplication::topLevelWidgets().value(0);
}

// The window's size as it first showed, before any test resized it.
QSize first_size;

// A missing widget is reported by name, but EXPECT does not end the test and null is still
// returned, so callers that use the result at once need the widget to exist.
template <typename T> T* child(const char* name)
{
    T* found = root()->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Every row in top-to-bottom order.
std::vector<QWidget*> rows()
{
    QWidget* column = child<QLineEdit>("delay_entry")->parentWidget();
    auto list = column->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    std::vector<QWidget*> sorted;
    std::copy_if(list.begin(), list.end(), std::back_inserter(sorted),
                 [](QWidget* row) { return !row->isHidden(); });
    std::sort(sorted.begin(), sorted.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return sorted;
}

QRect in_root(QWidget* widget)
{
    return QRect(widget->mapTo(root(), QPoint(0, 0)), widget->size());
}

// Where a centred row's left edge belongs: half the room left over, rounded
// down once, measured in the window.
int centred_left(QWidget* row)
{
    // A row 100 wide in a window 321 wide belongs at 221 / 2 = 110.
    return (root()->width() - row->width()) / 2;
}

// Gives an empty string for any other kind of widget, so an unexpected row shows up as a mismatch
// in the list of texts.
QString text_of(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* entry = qobject_cast<QLineEdit*>(widget))
        return entry->text();
    if (auto* button = qobject_cast<QPushButton*>(widget))
        return button->text();
    return {};
}

// Matches the whole caption, shortcut included. Null after a recorded failure if no button has it.
QPushButton* button(const QString& text)
{
    for (auto* b : root()->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

QString status_text()
{
    return child<QLabel>("status_label")->text();
}

// All tests share the one window that main builds, so each starts by restoring the size an earlier
// test may have changed. Texts and rows are not restored; tests that change them must put them
// back.
class Window : public ::testing::Test {
  protected:
    void SetUp() override
    {
        root()->resize(320, 310);
        // Runs the event loop for a moment so that the layout settles before positions are read.
        QTest::qWait(20);
    }
};

TEST_F(Window, StartsWithTitleSizeAndInitialTexts)
{
    EXPECT_EQ(root()->windowTitle(), "Pendravex");
    // Uses the size saved by main, because SetUp has already resized the window and its current
    // size would prove nothing.
    EXPECT_EQ(first_size, QSize(320, 310));
    std::vector<QString> texts;
    for (auto* row : rows())
        texts.push_back(text_of(row));
    std::vector<QString> expected{"Delay (ms):",
                                  "1100",
                                  "Variance (ms):",
                                  "150",
                                  "Start (F5)",
                                  "Stop (F9)",
                                  QString::fromUtf8("Status: \u274C Stopped"),
                                  "Next click delay: N/A"};
    EXPECT_EQ(texts, expected);
}

TEST_F(Window, RowsAreCentredWithPaddingsAddingUp)
{
    auto r = rows();
    ASSERT_EQ(r.size(), 8u);
    // Gap above each row: its own padding above plus the padding below the row before.
    std::vector<int> gaps{5, 0, 10, 0, 10, 5, 5 + 10, 5};
    // Holds the first pixel line below the previous row, starting at the window's top edge.
    int bottom = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        QRect box = in_root(r[i]);
        // The seventh row, the status line, must start 15 below the Stop button: 5 below the
        // button plus 10 above the status. Messages count from 2, which leaves 1 for the logo row
        // that this program does not add.
        EXPECT_EQ(box.top() - bottom, gaps[i]) << "row " << i + 2;
        EXPECT_EQ(box.left(), centred_left(r[i])) << "row " << i + 2;
        EXPECT_EQ(box.height(), r[i]->sizeHint().height()) << "row " << i + 2 << " keeps its natural height";
        bottom = box.bottom() + 1;
    }
}

TEST_F(Window, FieldsAndButtonsAreAsWideAsTheirCharacterCounts)
{
    for (auto* entry : root()->findChildren<QLineEdit*>()) {
        // The width of twenty zeros in the field's own font, so the check holds whichever font the
        // platform picks. The 24 pixels on top allow for the frame and margins.
        int chars20 = entry->fontMetrics().horizontalAdvance(QString(20, u'0'));
        EXPECT_GE(entry->width(), chars20);
        EXPECT_LE(entry->width(), chars20 + 24);
    }
    for (auto* b : root()->findChildren<QPushButton*>()) {
        int chars15 = b->fontMetrics().horizontalAdvance(QString(15, u'0'));
        EXPECT_GE(b->width(), chars15);
        EXPECT_LE(b->width(), chars15 + 40);
    }
}

TEST_F(Window, StatusLinesUseArialAtTheirPointSizes)
{
    QFont status = child<QLabel>("status_label")->font();
    QFont next_delay = child<QLabel>("current_delay_label")->font();
    // family() returns the name that was asked for, not the font found for it, so this holds on
    // machines without Arial too.
    EXPECT_EQ(status.family(), "Arial");
    EXPECT_EQ(status.pointSize(), 10);
    EXPECT_EQ(next_delay.family(), "Arial");
    EXPECT_EQ(next_delay.pointSize(), 9);
}

// A glyph index of 0 is the font's "missing glyph" box.
bool renders_every_character(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    // Glyph runs exist only for text that has been laid out in a line, so the line must be created
    // between beginLayout and endLayout.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // Counted so that a layout yielding no glyphs at all fails instead of passing as having none
    // missing.
    int glyphs = 0;
    for (const auto& run : layout.glyphRuns()) {
        for (quint32 index : run.glyphIndexes()) {
            if (index == 0)
                return false;
            ++glyphs;
        }
    }
    return glyphs > 0;
}

TEST_F(Window, StatusSymbolsHaveRealGlyphs)
{
    // Takes the label's own font, so the check includes whatever fallback fonts Qt finds for
    // symbols that this font lacks.
    QFont font = child<QLabel>("status_label")->font();
    EXPECT_TRUE(renders_every_character(QString::fromUtf8("Status: \u274C Stopped"), font));
    EXPECT_TRUE(renders_every_character(QString::fromUtf8("Status: \u2714\uFE0F Running"), font));
}

// Inherits the fixture's SetUp, so every width starts from the 320 by 310 window.
class WindowWidths : public Window, public ::testing::WithParamInterface<int> {};

TEST_P(WindowWidths, GrowingTheWindowLeavesRowsAtTheTopCentred)
{
    auto before = rows();
    // Taken before the resize: growing the window may move rows sideways but not up or down.
    std::vector<int> tops;
    for (auto* row : before)
        tops.push_back(in_root(row).top());
    root()->resize(GetParam(), 700);
    QTest::qWait(20);
    // Without the exact width, the odd and even cases would no longer test the rounding they were
    // chosen for.
    ASSERT_EQ(root()->width(), GetParam());
    auto after = rows();
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(in_root(after[i]).top(), tops[i]);
        EXPECT_EQ(in_root(after[i]).left(), centred_left(after[i])) << "row " << i + 2;
    }
    // The window is 700 high now, so rows spread over the new height would end far below 350.
    EXPECT_LT(in_root(after.back()).bottom(), 350) << "the extra space stays empty below the last row";
}

// Odd and even widths, so that every row meets a rounding.
INSTANTIATE_TEST_SUITE_P(Widths, WindowWidths, ::testing::Values(321, 451, 600, 999));

TEST_F(Window, ShrinkingTheWindowCutsOffTheLowestRowsInsteadOfGrowing)
{
    root()->resize(320, 120);
    QTest::qWait(20);
    EXPECT_EQ(root()->height(), 120) << "the window never grows to fit its rows";
    auto r = rows();
    EXPECT_GT(in_root(r.back()).top(), 120) << "the lowest row lies beyond the window's edge";
    for (auto* row : r)
        EXPECT_EQ(row->height(), row->sizeHint().height()) << "rows keep their natural height";
}

TEST_F(Window, EditsArePublishedForTheWorker)
{
    auto* entry = child<QLineEdit>("variance_entry");
    // Selecting everything first makes the typed text replace the old value instead of being
    // inserted into it.
    entry->selectAll();
    QTest::keyClicks(entry, "42");
    EXPECT_EQ(*read_variance_text(), u"42");
    entry->selectAll();
    // Puts the initial 150 back, since later tests share the window and the worker's delay depends
    // on this field.
    QTest::keyClicks(entry, "150");
    EXPECT_EQ(*read_variance_text(), u"150");
}

TEST_F(Window, PostedCallablesRunOnTheUiThreadInOrder)
{
    std::vector<int> order;
    bool all_on_ui_thread = true;
    QThread* ui = QThread::currentThread();
    std::thread poster([&] {
        // i is captured by value, because the loop has moved on by the time the callable runs.
        for (int i = 0; i < 2000; ++i)
            post_to_ui([&, i] {
                order.push_back(i);
                all_on_ui_thread = all_on_ui_thread && QThread::currentThread() == ui;
            });
    });
    // Joining blocks the UI thread, so callables queued for it run only in the wait below, when
    // its event loop turns. The vector and the flag therefore need no lock.
    poster.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return order.size() == 2000; }, 5000));
    // The exact count comes first, as a shorter list could be in order as well.
    ASSERT_EQ(order.size(), 2000u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_TRUE(all_on_ui_thread);
}

TEST_F(Window, StartTwiceRunsOneWorkerAndStopEndsIt)
{
    // Earlier tests may have clicked and the counter is never reset, so the counts below are
    // relative to this one.
    int clicks_before = counted_clicks();
    int next_delay_top = in_root(child<QLabel>("current_delay_label")).top();
    QTest::mouseClick(button("Start (F5)"), Qt::LeftButton);
    EXPECT_EQ(status_text(), QString::fromUtf8("Status: \u2714\uFE0F Running"));
    QTest::qWait(20);
    EXPECT_EQ(in_root(child<QLabel>("current_delay_label")).top(), next_delay_top)
        << "the line below the status must not jump when the status changes";
    // The first click comes without waiting for a delay. Seeing it before the second press is what
    // makes a further click attributable to a second worker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counted_clicks() == clicks_before + 1; }, 5000));
    QTest::mouseClick(button("Start (F5)"), Qt::LeftButton);
    EXPECT_EQ(status_text(), QString::fromUtf8("Status: \u2714\uFE0F Running"));
    // The fields hold a delay of 1100 and a variance of 150, and 1100 - 150 = 950.
    QTest::qWait(300); // well inside the first wait of at least 950 ms
    EXPECT_EQ(counted_clicks(), clicks_before + 1) << "a second worker would have clicked at once";
    EXPECT_TRUE(child<QLabel>("current_delay_label")->text().startsWith("Next click delay: "));
    EXPECT_TRUE(child<QLabel>("current_delay_label")->text().endsWith(" ms"));

    QTest::mouseClick(button("Stop (F9)"), Qt::LeftButton);
    // The running flag must drop within the click handler itself, while the status text may follow
    // later and is waited for.
    EXPECT_FALSE(is_clicking());
    ASSERT_TRUE(
        QTest::qWaitFor([] { return status_text() == QString::fromUtf8("Status: \u274C Stopped"); }, 5000));
    // Leaves room for one more click that fell due before the stop took hold.
    EXPECT_LE(counted_clicks(), clicks_before + 2);
}

// Shows the notice row in the window the tests share, so it runs in a process of its
// own (see tests/CMakeLists.txt).
using LateNotice = Window;

// Reads the palette, not the painted pixels, so it works for any row whose text colour is set that
// way.
bool is_red(QWidget* row)
{
    return row->palette().color(QPalette::WindowText) == QColor(Qt::red);
}

TEST_F(LateNotice, TakesTheNoticeRowsPlaceIsReplacedNotRepeatedAndGoesAgain)
{
    int caption_top = in_root(rows().front()).top();
    show_notice_row(click_permission_withdrawn_notice, notice_kind::warning);
    QTest::qWait(20);
    auto r = rows();
    ASSERT_EQ(r.size(), 9u);
    QWidget* notice = r.front();
    EXPECT_EQ(notice->objectName(), "notice_row");
    EXPECT_TRUE(is_red(notice));
    EXPECT_EQ(in_root(notice).top(), 0);
    EXPECT_EQ(in_root(notice).left(), centred_left(notice));
    // The notice row's own padding below, then the caption's above.
    EXPECT_EQ(in_root(r[1]).top(), in_root(notice).bottom() + 1 + 5 + 5);
    EXPECT_EQ(in_root(r[1]).top() - caption_top, notice->height() + 5)
        << "the rows below moved down by the notice";
    EXPECT_EQ(r.back()->objectName(), "current_delay_label") << "the column grew instead of squeezing";
    EXPECT_EQ(r.back()->height(), r.back()->sizeHint().height());

    // Each text replaces the one before, and fits the window's width; a
    // note (waiting for the desktop) is no warning and is not red.
    struct shown {
        std::u16string_view text;
        notice_kind kind;
    };
    // The keys' line where the desktop cannot name the program names where
    // the user's entry goes, each line fitting too.
    const std::u16string unnamed =
        unnamed_notice_text(user_entry_place(nullptr, "/home/ann", PENDRAVEX_APP_ID ".desktop"));
    for (shown line :
         {shown{waiting_for_desktop_notice, notice_kind::note}, shown{unnamed, notice_kind::warning},
          shown{no_way_to_click_notice, notice_kind::warning},
          shown{click_permission_refused_notice, notice_kind::warning},
          shown{waiting_for_desktop_notice, notice_kind::note},
          shown{click_permission_withdrawn_notice, notice_kind::warning}}) {
        show_notice_row(line.text, line.kind);
        QTest::qWait(20);
        r = rows();
        ASSERT_EQ(r.size(), 9u);
        EXPECT_EQ(text_of(r.front()).toStdU16String(), line.text);
        EXPECT_EQ(is_red(r.front()), line.kind == notice_kind::warning);
        EXPECT_LE(r.front()->sizeHint().width(), root()->width()) << "cut off at the sides";
        EXPECT_EQ(in_root(r[1]).top(), in_root(r.front()).bottom() + 1 + 5 + 5);
    }

    // Taken away, it leaves the rows where they were at first.
    show_notice_row({}, notice_kind::note);
    QTest::qWait(20);
    r = rows();
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(in_root(r.front()).top(), caption_top);
    EXPECT_EQ(r.back()->height(), r.back()->sizeHint().height());
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    create_window();
    add_notice_row();
    add_control_rows();
    root()->show();
    if (!QTest::qWaitForWindowExposed(root()))
        return 1;
    first_size = root()->size();
    return RUN_ALL_TESTS();
}
