// The real program as a screen reader meets it: through AT-SPI, the
// accessibility bus of Linux desktops, on a private session bus. The test
// plays the screen reader: it turns accessibility on as one does, then reads
// the window's controls and presses a button through its accessible action.

#include "orca_session.h"
#include "program_fixture.h"
#include "screen_reader.h"

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The names of the controls that label this one.
std::vector<std::string> labelled_by(AtspiAccessible* object)
{
    std::vector<std::string> labels;
    GArray* relations = atspi_accessible_get_relation_set(object, nullptr);
    if (!relations)
        return labels;
    for (guint i = 0; i < relations->len; ++i) {
        AtspiRelation* relation = g_array_index(relations, AtspiRelation*, i);
        if (atspi_relation_get_relation_type(relation) == ATSPI_RELATION_LABELLED_BY)
            for (gint t = 0; t < atspi_relation_get_n_targets(relation); ++t)
                labels.push_back(name_of(atspi_relation_get_target(relation, t)));
        g_object_unref(relation);
    }
    g_array_free(relations, TRUE);
    return labels;
}

std::vector<std::string> announced_names;

void on_name_changed(AtspiEvent* event, void*)
{
    announced_names.push_back(name_of(event->source));
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

class ScreenReader : public Program {
  protected:
    static void SetUpTestSuite()
    {
        turn_accessibility_on();
    }

    void SetUp() override
    {
        Program::SetUp();
        ASSERT_TRUE(pump_until([&] { return (frame = find_frame("Pendravex")) != nullptr; }, 20s))
            << "the window never appeared on the accessibility bus";
        collect_controls(frame, controls);
    }

    AtspiAccessible* frame = nullptr;
    std::vector<control> controls;
};

TEST_F(ScreenReader, AnnouncesEachFieldByItsCaption)
{
    auto fields = names_with_role(controls, ATSPI_ROLE_TEXT);
    auto entries = names_with_role(controls, ATSPI_ROLE_ENTRY);
    fields.insert(fields.end(), entries.begin(), entries.end());
    EXPECT_EQ(fields, (std::vector<std::string>{"Delay (ms):", "Variance (ms):"}));
    for (const control& c : controls) {
        if (c.role != ATSPI_ROLE_TEXT && c.role != ATSPI_ROLE_ENTRY)
            continue;
        EXPECT_EQ(labelled_by(c.object), std::vector<std::string>{c.name}) << "the caption labels " << c.name;
    }
}

TEST_F(ScreenReader, ReadsTheButtonsAndBothStatusLines)
{
    EXPECT_EQ(names_with_role(controls, ATSPI_ROLE_PUSH_BUTTON),
              (std::vector<std::string>{"Start (F5)", "Stop (F9)"}));
    auto labels = names_with_role(controls, ATSPI_ROLE_LABEL);
    EXPECT_NE(std::find(labels.begin(), labels.end(), stopped_text), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Next click delay: N/A"), labels.end());
}

TEST_F(ScreenReader, PressingStartThroughItsActionAnnouncesTheRunningStatus)
{
    const control* start = find_control(controls, ATSPI_ROLE_PUSH_BUTTON, "Start (F5)");
    const control* stop = find_control(controls, ATSPI_ROLE_PUSH_BUTTON, "Stop (F9)");
    ASSERT_TRUE(start && stop);
    AtspiEventListener* listener = atspi_event_listener_new(on_name_changed, nullptr, nullptr);
    ASSERT_TRUE(atspi_event_listener_register(listener, "object:property-change:accessible-name", nullptr));
    announced_names.clear();

    AtspiAction* press = atspi_accessible_get_action_iface(start->object);
    ASSERT_NE(press, nullptr);
    ASSERT_TRUE(atspi_action_do_action(press, 0, nullptr));
    auto announced = [](const std::string& text) {
        return std::find(announced_names.begin(), announced_names.end(), text) != announced_names.end();
    };
    EXPECT_TRUE(pump_until([&] { return announced(running_text); }, 30s))
        << "the running status was not announced";
    std::vector<control> now;
    collect_controls(frame, now);
    EXPECT_NE(find_control(now, ATSPI_ROLE_LABEL, running_text), nullptr) << "the status line reads running";

    AtspiAction* release = atspi_accessible_get_action_iface(stop->object);
    ASSERT_NE(release, nullptr);
    ASSERT_TRUE(atspi_action_do_action(release, 0, nullptr));
    EXPECT_TRUE(pump_until([&] { return announced(stopped_text); }, 30s))
        << "the stopped status, after the current wait, was not announced";
    atspi_event_listener_deregister(listener, "object:property-change:accessible-name", nullptr);
    g_object_unref(press);
    g_object_unref(release);
}

// Every question a screen reader asks of a text, of both fields and both
// status lines: the text at, before and after each offset from before the
// start to past the end, by every boundary. Each is answered within a
// second, and truly; the program is idle after them. (Qt's own answer to a
// word or a sentence at a field's end never came before Qt 6.11, and is
// none at all on 6.11.)
const AtspiTextBoundaryType boundaries[] = {
    ATSPI_TEXT_BOUNDARY_CHAR,           ATSPI_TEXT_BOUNDARY_WORD_START,   ATSPI_TEXT_BOUNDARY_WORD_END,
    ATSPI_TEXT_BOUNDARY_SENTENCE_START, ATSPI_TEXT_BOUNDARY_SENTENCE_END, ATSPI_TEXT_BOUNDARY_LINE_START,
    ATSPI_TEXT_BOUNDARY_LINE_END};
enum class side { before, at, after };

// Asks one question; false, with a failure, if it is not answered in time
// or not truly.
bool ask(AtspiText* text, const std::u32string& whole, int offset, AtspiTextBoundaryType boundary, side where,
         const std::string& about)
{
    GError* error = nullptr;
    auto asked = std::chrono::steady_clock::now();
    AtspiTextRange* range = where == side::at ? atspi_text_get_text_at_offset(text, offset, boundary, &error)
                            : where == side::before
                                ? atspi_text_get_text_before_offset(text, offset, boundary, &error)
                                : atspi_text_get_text_after_offset(text, offset, boundary, &error);
    auto took = std::chrono::steady_clock::now() - asked;
    std::string what = about + ", offset " + std::to_string(offset) + ", boundary " +
                       std::to_string(boundary) + ", side " + std::to_string(static_cast<int>(where));
    bool answered = range != nullptr && !error && took < 1s;
    EXPECT_TRUE(answered) << what << ": " << (error ? error->message : "no answer in time");
    if (error)
        g_error_free(error);
    if (!range)
        return false;
    int length = static_cast<int>(whole.size());
    bool true_answer = true;
    if (range->start_offset >= 0) {
        // The range lies in the text, and its content is the text there.
        true_answer = range->start_offset <= range->end_offset && range->end_offset <= length &&
                      whole.substr(range->start_offset, range->end_offset - range->start_offset) ==
                          characters_of(range->content);
        // What is at an offset inside the text holds it; at the end, where
        // the caret stands after typing, a word or a sentence is the last.
        if (where == side::at && offset >= 0 && offset < length)
            true_answer = true_answer && range->start_offset <= offset && offset < range->end_offset;
        if (where == side::at && offset == length && length > 0 && boundary != ATSPI_TEXT_BOUNDARY_CHAR)
            true_answer = true_answer && range->end_offset == length && range->start_offset < length;
    }
    EXPECT_TRUE(true_answer) << what << ": [" << range->start_offset << ", " << range->end_offset << ") \""
                             << (range->content ? range->content : "") << '"';
    g_boxed_free(ATSPI_TYPE_TEXT_RANGE, range);
    return answered && true_answer;
}

class TextQuestions : public ScreenReader {
  protected:
    // The controls that hold text: both fields, both status lines.
    std::vector<const control*> texts()
    {
        std::vector<const control*> found;
        for (const control& c : controls)
            if (c.role == ATSPI_ROLE_TEXT || c.role == ATSPI_ROLE_ENTRY || c.name == stopped_text ||
                c.name.rfind("Next click delay", 0) == 0)
                found.push_back(&c);
        return found;
    }

    // Every question of one control; false at the first that fails.
    bool ask_everything(const control& c)
    {
        AtspiText* text = atspi_accessible_get_text_iface(c.object);
        EXPECT_NE(text, nullptr) << c.name << " offers no text";
        if (!text)
            return false;
        gchar* all = atspi_text_get_text(text, 0, -1, nullptr);
        std::u32string whole = characters_of(all);
        std::string shown = all ? all : "";
        g_free(all);
        int length = atspi_text_get_character_count(text, nullptr);
        bool answered = length == static_cast<int>(whole.size());
        EXPECT_TRUE(answered) << c.name << ": " << length << " characters, \"" << shown << '"';
        for (AtspiTextBoundaryType boundary : boundaries)
            for (side where : {side::before, side::at, side::after})
                for (int offset = -1; answered && offset <= length + 1; ++offset)
                    answered = ask(text, whole, offset, boundary, where, c.name + " \"" + shown + '"');
        g_object_unref(text);
        return answered;
    }

    void fill(const std::string& field, const std::string& digits)
    {
        const control* found = find_control(controls, ATSPI_ROLE_TEXT, field);
        ASSERT_NE(found, nullptr) << field;
        AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(found->object);
        ASSERT_NE(editable, nullptr);
        ASSERT_TRUE(atspi_editable_text_set_text_contents(editable, digits.c_str(), nullptr));
        g_object_unref(editable);
    }
};

TEST_F(TextQuestions, EveryQuestionIsAnsweredAtOnceAndTrulyAndLeavesTheProgramIdle)
{
    atspi_set_timeout(1000, 15000); // a question unanswered fails in a second, not in minutes
    std::string digits64(64, '7');
    // Qt 6.11's own field answers no word at the start of "_10" and no
    // sentence at the end of either.
    for (const std::string& digits :
         {std::string(), std::string("1100"), digits64, std::string("_10\U0001D7CF")}) {
        fill("Delay (ms):", digits);
        fill("Variance (ms):", digits);
        ASSERT_FALSE(HasFatalFailure());
        for (const control* c : texts())
            ASSERT_TRUE(ask_everything(*c)) << "with fields of \"" << digits << '"';
    }
    long before = program_cpu_ms(program_pid());
    std::this_thread::sleep_for(1s);
    EXPECT_LT(program_cpu_ms(program_pid()) - before, 200) << "the program kept busy after the questions";
}

// While clicking at 50 ms, after a screen reader's questions of the word and
// the sentence at each field's end (where the caret stands after typing),
// F9 stops the clicks within one wait.
TEST_F(TextQuestions, F9StopsClickingAfterTheQuestionsAtAFieldsEnd)
{
    atspi_set_timeout(1000, 15000);
    set_fixed_wait_and_focus_target("50");
    press_key("F5");
    ASSERT_GT(collect_clicks(500ms).size(), 5u) << "F5 did not start clicking";
    for (const control* c : texts()) {
        AtspiText* text = atspi_accessible_get_text_iface(c->object);
        ASSERT_NE(text, nullptr);
        int end = atspi_text_get_character_count(text, nullptr);
        for (AtspiTextBoundaryType boundary :
             {ATSPI_TEXT_BOUNDARY_WORD_START, ATSPI_TEXT_BOUNDARY_SENTENCE_START}) {
            GError* error = nullptr;
            AtspiTextRange* range = atspi_text_get_text_at_offset(text, end, boundary, &error);
            EXPECT_EQ(error, nullptr) << c->name << ": " << (error ? error->message : "");
            if (range)
                g_boxed_free(ATSPI_TYPE_TEXT_RANGE, range);
            if (error)
                g_error_free(error);
        }
        g_object_unref(text);
    }
    press_key("F9");
    x_time stopped = server_time();
    auto clicks = collect_clicks(400ms);
    EXPECT_EQ(count_after(clicks, stopped + 50 + 100), 0u) << "F9 did not stop the clicks within one wait";
}

// Orca itself, as a user who cannot see the screen meets the window: each
// field is spoken with its caption and its whole value, each button by its
// name; moving by word and to either end of a field, and Orca reading the
// current word and line, leave the window answering; Start is answered
// with Running, and F9 with Stopped, though the focus stays where it was.
// Each key waits for what it makes Orca say, however long a busy machine
// makes that take.
class WithOrca : public ::testing::Test {
  protected:
    void SetUp() override
    {
        turn_accessibility_on();
        open_session();
        ASSERT_TRUE(orca.start()) << "Orca did not start; its record ends:\n" << orca.record_tail();
        std::size_t first = orca.spoken_count();
        window = launch_program(std::filesystem::temp_directory_path().string());
        ASSERT_NE(window, 0u) << describe_missing_window();
        focus(window);
        ASSERT_TRUE(orca.wait_for_speech(first, {"Delay (ms):"}))
            << "Orca did not speak the window's first field; it said:\n"
            << as_lines(orca.spoken_since(first));
    }

    void TearDown() override
    {
        kill_program();
    }

    // A key, and what it makes Orca say, in order.
    struct step {
        const char* key;
        std::vector<const char*> modifiers;
        std::vector<std::string> spoken;
    };

    // Presses each key once Orca has said what the one before made it say;
    // its modifiers are held until Orca has said it, as a user's hand rests
    // on Ctrl while the screen reader speaks (Orca reads a word for a key it
    // sees with Ctrl held, and a busy machine may have it see the caret move
    // only after a quick hand would have let Ctrl go).
    void take(const std::vector<step>& steps)
    {
        for (const step& s : steps) {
            std::size_t first = orca.spoken_count();
            for (const char* modifier : s.modifiers)
                hold_key(modifier);
            press_key(s.key);
            bool said = orca.wait_for_speech(first, s.spoken);
            for (const char* modifier : s.modifiers)
                release_key(modifier);
            ASSERT_TRUE(said) << "after " << s.key << ", Orca did not say \""
                              << first_unspoken(orca.spoken_since(first), s.spoken) << "\"; it said:\n"
                              << as_lines(orca.spoken_since(first));
        }
    }

    orca_session orca;
    x_window window = 0u;
};

TEST_F(WithOrca, SpeaksTheFieldsWholeTheButtonsAndRunningAndStopped)
{
    // Once round the window first, judging the names only: Orca's first
    // look at a window on a fresh machine may come before it has everything
    // it reads values with.
    ASSERT_NO_FATAL_FAILURE(take({{"Tab", {}, {"Variance (ms):"}},
                                  {"Tab", {}, {"Start (F5)"}},
                                  {"Tab", {}, {"Stop (F9)"}},
                                  {"Tab", {}, {"Delay (ms):"}}}));
    std::size_t judged = orca.spoken_count();
    // From the delay field: the variance with its value, Start, Stop, and
    // round to the delay field again.
    ASSERT_NO_FATAL_FAILURE(take({{"Tab", {}, {"Variance (ms):", "150"}},
                                  {"Tab", {}, {"Start (F5)"}},
                                  {"Tab", {}, {"Stop (F9)"}},
                                  {"Tab", {}, {"Delay (ms):", "1100"}}}));
    // At the delay field's end (the selection Tab made goes), by word back
    // and forth, and to its start; then Orca's own keys (its desktop
    // layout, the keypad): the current word, then the current line. (Orca
    // 43 says "Text unselected." at End; Orca 48 and later say it only
    // where they had looked at the selection before the key came, and a
    // quick hand's End goes unremarked: End is judged by the word Orca
    // reads after it.)
    ASSERT_NO_FATAL_FAILURE(take({{"End", {}, {}},
                                  {"Left", {"Control_L"}, {"1100"}},
                                  {"Right", {"Control_L"}, {"1100"}},
                                  {"Home", {}, {"1"}},
                                  {"KP_Begin", {}, {"1100"}},
                                  {"KP_Up", {}, {"1100"}},
                                  {"F5", {}, {"F5", "Running"}},
                                  {"F9", {}, {"F9", "Stopped"}}}));
    EXPECT_TRUE(program_is_running());
    for (const std::string& s : orca.spoken_since(judged)) {
        EXPECT_NE(s, "110.") << "the delay field was cut short";
        EXPECT_EQ(s.find("15 selected"), std::string::npos) << "the variance field was cut short";
    }
}

} // namespace
