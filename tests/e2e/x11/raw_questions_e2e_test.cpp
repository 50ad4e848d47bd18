// Any program on the session's accessibility bus may ask the window
// anything, with any numbers. These cases ask as such a program does: raw
// calls, with no library between to tidy the arguments, each of which must
// be answered at once (an answer or an error, never silence) and truly,
// judged against the text the field holds, counted in characters as the
// bus counts them; the program is idle after them, and F9 still stops.

#include "program_fixture.h"
#include "screen_reader.h"

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The two interface names that tell a read of a text from a change to it. Objects answer the first
// for fields and labels alike, while the tests expect a label to refuse the second.
const char* const text_iface = "org.a11y.atspi.Text";
const char* const editable_iface = "org.a11y.atspi.EditableText";

// Long enough for a loaded machine to answer in, short enough that a
// question stepping through a caller's range is caught.
constexpr auto answer_limit = 100ms;

// A question's answer: the reply, or the error's name; and how long it took.
struct answer {
    // The one reference this answer owns, or null when the call ended in an error. Strings read
    // out of it with an & format point into it, so they last no longer than the answer does.
    GVariant* reply = nullptr;
    // Empty when a reply came. Otherwise the remote error's name, the words "no answer" after a
    // timeout, or the local error's message, as bus_caller::ask fills it in.
    std::string error;
    std::chrono::milliseconds took{};

    answer() = default;
    // Copying is barred because two answers with the same reply would each give back a reference
    // that only one of them holds.
    answer(const answer&) = delete;
    answer& operator=(const answer&) = delete;
    // Takes over the reference and leaves the source with null, so the source's destructor has
    // nothing to give back. Functions can then return an answer by value.
    answer(answer&& other) noexcept : reply(other.reply), error(other.error), took(other.took)
    {
        other.reply = nullptr;
    }
    answer& operator=(answer&&) = delete;
    ~answer()
    {
        if (reply)
            g_variant_unref(reply);
    }

    // False for an error as well as for a reply of another shape. Every g_variant_get on an
    // outside answer is guarded by this test, since unpacking with a format that does not fit the
    // value is a programming error to GLib.
    bool of_type(const char* type) const
    {
        return reply && g_variant_is_of_type(reply, G_VARIANT_TYPE(type));
    }

    std::string shown() const
    {
        if (!reply)
            return "error " + error;
        // TRUE adds type annotations, so a failure message tells a uint32 from an int32 of the
        // same value. The string is newly allocated and is copied before it is freed.
        gchar* text = g_variant_print(reply, TRUE);
        std::string s = text;
        g_free(text);
        return s;
    }
};

// The program's connection to the accessibility bus, called straight.
class bus_caller {
  public:
    // Finds the accessibility bus in two steps: the session bus is asked for the other bus's
    // address, then a connection of the test's own is opened to that address. The object only
    // supplies the bus name that later calls are sent to. False means a step failed, and ask must
    // not be called then, as it uses the connection unchecked.
    bool open(AtspiAccessible* object)
    {
        GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!session)
            return false;
        GVariant* address = g_dbus_connection_call_sync(
            session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
            G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
        g_object_unref(session);
        if (!address)
            return false;
        // The & in the format lends a pointer into address instead of a copy, so address is
        // released only after the connection has been made from it.
        const gchar* where = nullptr;
        g_variant_get(address, "(&s)", &where);
        // The second flag says that a message bus is at the other end, which makes GDBus send the
        // Hello call and gain a unique name. Without that, a bus does not route calls for the
        // connection.
        bus = g_dbus_connection_new_for_address_sync(
            where,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_variant_unref(address);
        name = ATSPI_OBJECT(object)->app->bus_name;
        return bus != nullptr;
    }

    // Makes one blocking call and times it. No reply type is given to GDBus, so an answer of the
    // wrong shape comes back as a reply for the caller to judge, not as a local error. The
    // arguments may be a floating variant, which the call consumes. The ten second timeout is far
    // above answer_limit, so a slow answer is measured and reported as slow before it is ever
    // counted as missing.
    answer ask(const std::string& path, const char* interface, const char* member, GVariant* arguments)
    {
        answer got;
        GError* error = nullptr;
        auto asked = std::chrono::steady_clock::now();
        got.reply = g_dbus_connection_call_sync(bus, name.c_str(), path.c_str(), interface, member, arguments,
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
        // The cast drops the fraction, so a call of 99.9 ms counts as 99 and passes a limit of
        // 100.
        got.took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        if (error) {
            // Null unless the error came from the other side of the bus, which is how a refusal by
            // the program is told from a failure of the call itself. The timeout's text "no
            // answer" is compared by random_asker::ask, so the two must stay the same.
            gchar* remote = g_dbus_error_get_remote_error(error);
            got.error = remote                                                     ? remote
                        : g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ? "no answer"
                                                                                   : error->message;
            g_free(remote);
            g_error_free(error);
        }
        return got;
    }

    ~bus_caller()
    {
        if (bus)
            g_object_unref(bus);
    }

  private:
    GDBusConnection* bus = nullptr;
    std::string name;
};

// The number in a property's answer, (v) holding an int.
int int_in_variant(const answer& got)
{
    // INT_MIN stands for "no number came". It is no possible count or offset, so a comparison with
    // the wanted value fails instead of passing by chance. The other int readers here use it in
    // the same way.
    int value = INT_MIN;
    if (got.of_type("(v)")) {
        // Unpacking a v hands out a new reference, which is why inner is released below while got
        // keeps its own.
        GVariant* inner = nullptr;
        g_variant_get(got.reply, "(v)", &inner);
        if (g_variant_is_of_type(inner, G_VARIANT_TYPE_INT32))
            value = g_variant_get_int32(inner);
        g_variant_unref(inner);
    }
    return value;
}

// Mathematical bold digits, outside the Basic Multilingual Plane: two
// UTF-16 units, one character each.
const std::u32string bold_1100 = U"\U0001D7CF\U0001D7CF\U0001D7CE\U0001D7CE";
// Three characters in six UTF-16 units, so offset 3 is the end when counted in characters and the
// middle of the second digit when counted in units.
const std::u32string bold_110 = U"\U0001D7CF\U0001D7CF\U0001D7CE";
// Five characters: the hand, its skin tone, a space and two digits. They take seven UTF-16 units,
// so a count of 7 shows that units were counted.
const std::u32string thumbs_12 = U"\U0001F44D\U0001F3FD 12";

// Starts the program for each test, finds its objects on the accessibility bus and offers typed,
// timed questions about them. The members are public because the question functions and
// random_asker stand outside the class and work through a reference to it.
class RawQuestions : public Program {
  public:
    // Runs once, ahead of the first SetUp of the suite, so accessibility is already on when a
    // program is started.
    static void SetUpTestSuite()
    {
        turn_accessibility_on();
    }

    void SetUp() override
    {
        Program::SetUp();
        // A fatal failure inside Program::SetUp returns only from that function. This stops the
        // set-up here before it looks for the window of a program that did not come up.
        ASSERT_FALSE(HasFatalFailure());
        AtspiAccessible* frame = nullptr;
        // The window reaches the accessibility bus some time after it is on the screen, so the
        // search is repeated for up to 20 seconds. The process id keeps a window of the same title
        // from another process out.
        ASSERT_TRUE(
            pump_until([&] { return (frame = find_frame("Pendravex", program_pid())) != nullptr; }, 20s))
            << "the window never appeared on the accessibility bus";
        collect_controls(frame, controls);
        // The frame is added by hand so that it is among the objects random_asker asks, beside the
        // controls found inside it.
        controls.push_back({frame, ATSPI_ROLE_FRAME, "Pendravex"});
        ASSERT_TRUE(caller.open(frame)) << "no accessibility bus";
        // The fields are told by role and name together, since a label may carry the same words.
        // The next delay line is matched by its beginning alone, because the rest of its text
        // varies, and the status line by the whole text it has while stopped.
        for (const control& c : controls) {
            if (c.role == ATSPI_ROLE_TEXT && c.name == "Delay (ms):")
                delay = path_of(c);
            if (c.role == ATSPI_ROLE_TEXT && c.name == "Variance (ms):")
                variance = path_of(c);
            if (c.name.rfind("Next click delay", 0) == 0)
                next_delay_line = path_of(c);
            if (c.name == stopped_text)
                status_line = path_of(c);
        }
        // An empty path would send later questions to no object and make their failures hard to
        // read, so all four must be found here. The message lists what was found instead.
        ASSERT_FALSE(delay.empty() || variance.empty() || next_delay_line.empty() || status_line.empty())
            << describe(controls);
    }

    static std::string path_of(const control& c)
    {
        return ATSPI_OBJECT(c.object)->path;
    }

    // A question that must be answered in time, with a reply of that type.
    answer ask_for(const char* type, const std::string& path, const char* interface, const char* member,
                   GVariant* arguments)
    {
        // The checks do not end the test, so an answer of the wrong type is still returned.
        // Callers therefore test of_type again before they unpack it.
        answer got = caller.ask(path, interface, member, arguments);
        EXPECT_LT(got.took, answer_limit) << member << " took " << got.took.count() << " ms";
        EXPECT_TRUE(got.of_type(type)) << member << ": " << got.shown();
        return got;
    }

    std::u32string text_at(const std::string& path)
    {
        // An end of -1 asks for the text up to its end, whatever its length.
        answer got = ask_for("(s)", path, text_iface, "GetText", g_variant_new("(ii)", 0, -1));
        const gchar* text = "";
        if (got.of_type("(s)"))
            g_variant_get(got.reply, "(&s)", &text);
        return characters_of(text);
    }

    int int_answer(const std::string& path, const char* interface, const char* member, GVariant* arguments)
    {
        answer got = ask_for("(i)", path, interface, member, arguments);
        int value = INT_MIN;
        if (got.of_type("(i)"))
            g_variant_get(got.reply, "(i)", &value);
        return value;
    }

    // Sets a text and reads it back, so that later checks start from a known content. The ASSERT
    // returns from this function alone: a caller that must not go on after a failure has to ask
    // HasFatalFailure itself.
    void set_text(const std::string& path, const std::u32string& text)
    {
        ask_for("(b)", path, editable_iface, "SetTextContents", g_variant_new("(s)", utf8_of(text).c_str()));
        ASSERT_EQ(text_at(path), text) << "the field does not hold what was set";
    }

  public:
    std::vector<control> controls;
    bus_caller caller;
    std::string delay, variance, next_delay_line, status_line;
};

// The questions that held the window, answered untruly, or filled a field
// with what nobody typed: each asked of a program of its own.
struct question_case {
    // Serves both as the printed parameter and as the end of the test's name, so it has to be
    // unique in the table and made of letters and digits.
    const char* name;
    void (*ask)(RawQuestions& t);
};

// The first range spans over four billion offsets and the second ten million, against short texts.
// An answer that visits each offset overruns the 100 ms limit; one that first cuts the range to
// the text does not. What the extents are is not judged, only their type and the time.
void ask_every_offsets_extents(RawQuestions& t)
{
    t.ask_for("(iiii)", t.next_delay_line, text_iface, "GetRangeExtents",
              g_variant_new("(iiu)", INT_MIN, INT_MAX, 2u));
    t.ask_for("(iiii)", t.delay, text_iface, "GetRangeExtents", g_variant_new("(iiu)", 0, 10000000, 0u));
}

void ask_text_in_a_box_turned_inside_out(RawQuestions& t)
{
    // The box starts at (-1, -1) with a width of INT_MAX and a height of INT_MIN. Its lower edge,
    // -1 + INT_MIN, does not fit an int, so this asks for an orderly reply where plain addition
    // would overflow.
    t.ask_for("(a(iisv))", t.delay, text_iface, "GetBoundedRanges",
              g_variant_new("(iiiiuuu)", -1, -1, INT_MAX, INT_MIN, 0u, 0u, 0u));
}

void select_from_before_the_start_to_the_farthest_end(RawQuestions& t)
{
    // Both ends lie outside the text and are to be cut to it: -1000 becomes 0 and INT_MAX becomes
    // 4, the length of the untouched field's "1100".
    t.ask_for("(b)", t.delay, text_iface, "SetSelection", g_variant_new("(iii)", 0, -1000, INT_MAX));
    answer got = t.ask_for("(ii)", t.delay, text_iface, "GetSelection", g_variant_new("(i)", 0));
    // Starting at -1 makes both comparisons below fail when no usable answer came.
    int start = -1, end = -1;
    if (got.of_type("(ii)"))
        g_variant_get(got.reply, "(ii)", &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 4) << "the whole of \"1100\"";
}

void count_characters_outside_the_basic_plane(RawQuestions& t)
{
    for (const std::u32string& text : {bold_1100, thumbs_12}) {
        SCOPED_TRACE(utf8_of(text));
        t.set_text(t.delay, text);
        // A u32string holds one element per character, so its size is the bus's count: 4 for
        // bold_1100, where counting UTF-16 units would give 8.
        int count = static_cast<int>(text.size());
        EXPECT_EQ(t.int_answer(t.delay, text_iface, "GetCharacterCount", nullptr), count);
        answer property = t.ask_for("(v)", t.delay, "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", text_iface, "CharacterCount"));
        EXPECT_EQ(int_in_variant(property), count) << "as a property";
        // Where the caret stands after a new text is left open, but it must lie between 0 and the
        // count. A caret given in units could be 8 in a text of 4 characters.
        int caret = t.int_answer(t.delay, text_iface, "GetCaretOffset", nullptr);
        EXPECT_GE(caret, 0);
        EXPECT_LE(caret, count) << "the caret past the end";
        // The last character is where the two ways of counting differ most. In bold_1100 offset 3
        // is the final bold zero, but the third unit counted from 0 is half of the second digit.
        t.ask_for("(b)", t.delay, text_iface, "SetCaretOffset", g_variant_new("(i)", count - 1));
        EXPECT_EQ(t.int_answer(t.delay, text_iface, "GetCaretOffset", nullptr), count - 1);
        EXPECT_EQ(t.int_answer(t.delay, text_iface, "GetCharacterAtOffset", g_variant_new("(i)", count - 1)),
                  static_cast<int>(text[count - 1]));
    }
}

void insert_after_characters_outside_the_basic_plane(RawQuestions& t)
{
    t.set_text(t.delay, bold_110);
    // The 3 counts characters and the final 4 counts bytes. Read as units, offset 3 would split
    // the second bold digit, and the text read back would not match.
    t.ask_for("(b)", t.delay, editable_iface, "InsertText", g_variant_new("(isi)", 3, "1100", 4));
    EXPECT_EQ(utf8_of(t.text_at(t.delay)), utf8_of(bold_110 + U"1100"));
}

void insert_longer_in_units_than_the_text(RawQuestions& t)
{
    // Sixteen bytes, eight UTF-16 units, four characters.
    t.set_text(t.variance, U"1100");
    // The length of 16 is in bytes and covers just the four bold digits. The offset of 3 puts them
    // before the last zero, so "1100" becomes "110", the four digits, then "0".
    t.ask_for("(b)", t.variance, editable_iface, "InsertText",
              g_variant_new("(isi)", 3, utf8_of(bold_1100).c_str(), 16));
    EXPECT_EQ(utf8_of(t.text_at(t.variance)), utf8_of(U"110" + bold_1100 + U"0"));
}

void ask_at_qts_own_offsets(RawQuestions& t)
{
    // -2 is the caret to Qt, -1 the end; to the bus, offsets outside the text.
    t.ask_for("(b)", t.delay, text_iface, "SetCaretOffset", g_variant_new("(i)", 1));
    // The caret was put at 1, where a '1' stands. If -2 were taken for the caret, the answer would
    // be 49, the code of that digit, and not the 0 that stands for no character.
    EXPECT_EQ(t.int_answer(t.delay, text_iface, "GetCharacterAtOffset", g_variant_new("(i)", -2)), 0);
    EXPECT_EQ(t.int_answer(t.delay, text_iface, "GetCharacterAtOffset", g_variant_new("(i)", -1)), 0);
}

void call_with_too_few_arguments(RawQuestions& t)
{
    // Each call gets a lone string where its first argument is a number. The bare caller is used
    // because an error is the right answer here, which ask_for would report as a failure.
    for (const char* member : {"GetText", "GetTextAtOffset", "GetRangeExtents", "InsertText"}) {
        answer got = t.caller.ask(t.delay, member == std::string("InsertText") ? editable_iface : text_iface,
                                  member, g_variant_new("(s)", "x"));
        EXPECT_EQ(got.error, "org.freedesktop.DBus.Error.InvalidArgs") << member << ": " << got.shown();
    }
    answer got =
        t.caller.ask(t.delay, "org.a11y.atspi.Component", "GetAccessibleAtPoint", g_variant_new("(i)", 1));
    EXPECT_EQ(got.error, "org.freedesktop.DBus.Error.InvalidArgs") << got.shown();
    // Qt's bridge takes Properties.Get of any name as a call of that name,
    // and reads that call's arguments from the two strings.
    answer property = t.caller.ask(t.delay, "org.freedesktop.DBus.Properties", "Get",
                                   g_variant_new("(ss)", "org.a11y.atspi.Component", "AccessibleAtPoint"));
    // Any error will do here, since only a made-up answer to the two strings would be untrue.
    EXPECT_FALSE(property.error.empty()) << "not a property: " << property.shown();
}

const question_case question_cases[] = {
    {"TheExtentsOfEveryOffsetThereIs", ask_every_offsets_extents},
    {"TheTextInABoxTurnedInsideOut", ask_text_in_a_box_turned_inside_out},
    {"ASelectionFromBeforeTheStartToTheFarthestEnd", select_from_before_the_start_to_the_farthest_end},
    {"CharactersOutsideTheBasicPlaneCountedAsOne", count_characters_outside_the_basic_plane},
    {"AnInsertionAfterCharactersOutsideTheBasicPlane", insert_after_characters_outside_the_basic_plane},
    {"AnInsertionLongerInUnitsThanTheText", insert_longer_in_units_than_the_text},
    {"QtsOwnOffsetsForTheCaretAndTheEnd", ask_at_qts_own_offsets},
    {"CallsWithTooFewArgumentsOrOfTheWrongTypes", call_with_too_few_arguments},
};

// Googletest finds this through the parameter's namespace and prints the name. Without it, a
// failure would show the struct as raw bytes.
void PrintTo(const question_case& c, std::ostream* os)
{
    *os << c.name;
}

class OneRawQuestion : public RawQuestions, public ::testing::WithParamInterface<question_case> {};

// Each row gets a program of its own from SetUp, so a question that ends or upsets the program
// cannot spoil the next row. The question function judges the answers; the check after it catches
// a program that answered and then ended.
TEST_P(OneRawQuestion, IsAnsweredAtOnceAndTrulyAndTheProgramLivesOn)
{
    GetParam().ask(*this);
    EXPECT_TRUE(program_is_running()) << "the program ended; exit status " << program_exit_status();
}

INSTANTIATE_TEST_SUITE_P(Asked, OneRawQuestion, ::testing::ValuesIn(question_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The questions a caller may ask, at random: every call of the text,
// editing, accessible, component and action interfaces, with numbers from
// the edges and around the text's ends, to every object of the window and
// to paths that are none, and calls of no such kind. The test keeps the
// fields' texts as its own edits make them, and judges every answer about
// a text against that.
class random_asker {
  public:
    // Reads the texts held at this moment as the starting point for all later judgements, so it
    // must be built after the test has set the fields. The same seed gives the same draws in the
    // same build, which lets a failed run be repeated.
    random_asker(RawQuestions& t, unsigned seed) : t(t), random(seed)
    {
        for (const control& c : t.controls)
            objects.push_back({RawQuestions::path_of(c), c.role});
        // The application's root object is not among the window's controls, so it is added by its
        // fixed path.
        objects.push_back({"/org/a11y/atspi/accessible/root", ATSPI_ROLE_APPLICATION});
        for (const std::string& path : {t.delay, t.variance, t.next_delay_line, t.status_line})
            held[path] = t.text_at(path);
    }

    // One question, judged; false once one has failed.
    bool ask_one()
    {
        // The references stay valid because objects is filled in the constructor and not changed
        // afterwards.
        const auto& [path, role] = objects[pick(objects.size())];
        auto text = held.find(path);
        // Two draws in five go to the text calls, which have the most rules to judge. An object
        // with no text in held must refuse GetText with an error.
        switch (pick(5)) {
        case 0:
        case 1:
            if (text != held.end())
                ask_text(path, text->second, role == ATSPI_ROLE_TEXT);
            else
                expect_error(path, text_iface, "GetText", g_variant_new("(ii)", number(4), number(4)));
            break;
        case 2:
            ask_accessible_or_component(path);
            break;
        case 3:
            ask_action(path, role);
            break;
        case 4:
            ask_what_is_not(path);
            break;
        }
        // HasFailure counts failed EXPECTs too, so the run stops at the first wrong answer. That
        // matters because the ASSERTs in the functions below return only from the function they
        // are in.
        return !::testing::Test::HasFailure();
    }

  private:
    // A draw from 0 to choices - 1. Choices must be at least 1, as 0 would wrap to the largest
    // size. As a condition, pick(2) is an even chance and pick(3) is true twice in three.
    std::size_t pick(std::size_t choices)
    {
        return std::uniform_int_distribution<std::size_t>(0, choices - 1)(random);
    }

    // A number from the edges, from around the text's ends, or any.
    int number(int count)
    {
        // With a count of 4 the list includes 3, 4 and 5, the last character, the end and one past
        // it, beside the ends of int. The second way draws from -3 to 7 for the same count, and
        // the third seldom lands near a text at all.
        const int edges[] = {INT_MIN, INT_MIN + 1, -1000, -2,        -1,       0,           1,
                             2,       count - 1,   count, count + 1, 10000000, INT_MAX - 1, INT_MAX};
        switch (pick(3)) {
        case 0:
            return edges[pick(std::size(edges))];
        case 1:
            return std::uniform_int_distribution<int>(-3, count + 3)(random);
        default:
            return std::uniform_int_distribution<int>(INT_MIN, INT_MAX)(random);
        }
    }

    unsigned kind()
    {
        // Three draws in four are from 0 to 7, so that both the kinds the calls accept, up to 2, 4
        // or 6, and the first ones past them come up often. The fourth may be any unsigned number.
        return pick(4) == 0 ? std::uniform_int_distribution<unsigned>(0, UINT_MAX)(random)
                            : static_cast<unsigned>(pick(8));
    }

    // A few characters: digits, white space, letters with and without
    // combining marks, and characters outside the Basic Multilingual Plane.
    std::u32string some_text()
    {
        const char32_t pool[] = {U'0',      U'1',          U'5',          U' ',          U'a',
                                 U'_',      U'+',          U'\u00E9',     U'\u0301',     U'\u3000',
                                 U'\u4E2D', U'\U0001D7CF', U'\U0001D7CE', U'\U0001F44D', U'\U0001F3FD'};
        std::u32string text;
        // From no characters to six. The empty text is wanted too: it empties a field, after which
        // every offset but 0 is outside.
        for (std::size_t n = pick(7); n > 0; --n)
            text += pool[pick(std::size(pool))];
        return text;
    }

    answer ask(const std::string& path, const char* interface, const char* member, GVariant* arguments)
    {
        // Every random question passes here, so the time limit and the ban on silence hold for all
        // of them. Other errors are left to the caller, because for many questions an error is a
        // fitting answer.
        answer got = t.caller.ask(path, interface, member, arguments);
        ++asked;
        EXPECT_LT(got.took, answer_limit)
            << "question " << asked << ": " << member << " took " << got.took.count() << " ms";
        EXPECT_NE(got.error, "no answer") << "question " << asked << ": " << member;
        return got;
    }

    // A question with an answer of that type.
    answer ask_typed(const char* type, const std::string& path, const char* interface, const char* member,
                     GVariant* arguments)
    {
        answer got = ask(path, interface, member, arguments);
        EXPECT_TRUE(got.of_type(type))
            << "question " << asked << ": " << member << " answered " << got.shown();
        return got;
    }

    void expect_error(const std::string& path, const char* interface, const char* member, GVariant* arguments)
    {
        answer got = ask(path, interface, member, arguments);
        EXPECT_FALSE(got.error.empty())
            << "question " << asked << ": " << member << " answered " << got.shown();
    }

    // The text is a reference into held, so what edit does to it is what the following questions
    // are judged by. All offsets are in characters, and n itself is the place after the last one.
    void ask_text(const std::string& path, std::u32string& text, bool editable)
    {
        int n = static_cast<int>(text.size());
        std::string about = "of \"" + utf8_of(text) + "\"";
        switch (pick(12)) {
        case 0: {
            int start = number(n), end = number(n);
            answer got = ask_typed("(s)", path, text_iface, "GetText", g_variant_new("(ii)", start, end));
            // The rule for a range: the start is cut to the text, a negative or too large end
            // means the text's end, and an end before the start gives nothing. For "1100", (-1000,
            // -2) gives all four characters and (3, 1) gives none. As first is at most n, substr
            // cannot throw.
            int first = std::clamp(start, 0, n);
            int last = end < 0 || end > n ? n : end;
            std::u32string wanted = text.substr(first, std::max(0, last - first));
            EXPECT_EQ(utf8_of(string_in(got)), utf8_of(wanted))
                << "GetText(" << start << ", " << end << ") " << about;
            break;
        }
        case 1: {
            EXPECT_EQ(int_in(ask_typed("(i)", path, text_iface, "GetCharacterCount", nullptr)), n) << about;
            // The properties say what the calls do (libatspi reads the caret
            // through the property).
            bool caret = pick(2);
            answer property =
                ask_typed("(v)", path, "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", text_iface, caret ? "CaretOffset" : "CharacterCount"));
            int value = int_in_variant(property);
            EXPECT_EQ(value,
                      caret ? int_in(ask_typed("(i)", path, text_iface, "GetCaretOffset", nullptr)) : n)
                << (caret ? "the caret property " : "the count property ") << about;
            break;
        }
        case 2: {
            int offset = number(n);
            answer set = ask_typed("(b)", path, text_iface, "SetCaretOffset", g_variant_new("(i)", offset));
            // The place after the last character is a proper caret position, so for four
            // characters 0 to 4 are taken and 5 is refused. Only the editable fields are held to
            // this; for a label it is enough that its caret stays within the text.
            bool inside = offset >= 0 && offset <= n;
            if (editable) {
                EXPECT_EQ(bool_in(set), inside) << "SetCaretOffset(" << offset << ") " << about;
                if (inside) {
                    EXPECT_EQ(int_in(ask_typed("(i)", path, text_iface, "GetCaretOffset", nullptr)), offset)
                        << "the caret set to " << offset << " " << about;
                }
            }
            int caret = int_in(ask_typed("(i)", path, text_iface, "GetCaretOffset", nullptr));
            EXPECT_TRUE(caret >= 0 && caret <= n) << "the caret at " << caret << " " << about;
            break;
        }
        case 3: {
            int offset = number(n);
            // Unlike the caret, offset n is outside here, since no character stands there. The
            // answer is then 0, which none of the texts contains as a character.
            int wanted = offset >= 0 && offset < n ? static_cast<int>(text[offset]) : 0;
            EXPECT_EQ(int_in(ask_typed("(i)", path, text_iface, "GetCharacterAtOffset",
                                       g_variant_new("(i)", offset))),
                      wanted)
                << "at " << offset << " " << about;
            break;
        }
        case 4:
        case 5:
            ask_piece(path, text, about);
            break;
        case 6: {
            int offset = number(n);
            answer got = pick(2) ? ask_typed("(a{ss}ii)", path, text_iface, "GetAttributes",
                                             g_variant_new("(i)", offset))
                                 : ask_typed("(a{ss}ii)", path, text_iface, "GetAttributeRun",
                                             g_variant_new("(ib)", offset, static_cast<gboolean>(pick(2))));
            if (got.of_type("(a{ss}ii)")) {
                int start = 0, end = 0;
                // The whole text is one run of attributes, so every offset from 0 to n must give 0
                // and n, and any other -1 and -1. The null pointer skips the dictionary, whose
                // content is not judged.
                g_variant_get(got.reply, "(@a{ss}ii)", nullptr, &start, &end);
                bool inside = offset >= 0 && offset <= n;
                EXPECT_EQ(start, inside ? 0 : -1) << "attributes at " << offset << " " << about;
                EXPECT_EQ(end, inside ? n : -1) << "attributes at " << offset << " " << about;
            }
            break;
        }
        case 7: {
            unsigned coordinates = kind();
            answer got = pick(2) ? ask(path, text_iface, "GetCharacterExtents",
                                       g_variant_new("(iu)", number(n), coordinates))
                                 : ask(path, text_iface, "GetRangeExtents",
                                       g_variant_new("(iiu)", number(n), number(n), coordinates));
            // Coordinate kinds 0 to 2 must give a rectangle, even for offsets far outside the
            // text, and greater ones an error.
            EXPECT_TRUE(coordinates > 2 ? !got.error.empty() : got.of_type("(iiii)")) << got.shown();
            answer at = ask(path, text_iface, "GetOffsetAtPoint",
                            g_variant_new("(iiu)", number(1000), number(1000), coordinates));
            // For a greater kind it is enough that GetOffsetAtPoint answered in time. Otherwise -1
            // means no character at the point, and any other answer has to be a place in the text.
            if (coordinates <= 2) {
                int offset = int_in(at);
                EXPECT_TRUE(offset >= -1 && offset <= n) << "offset at a point: " << offset << " " << about;
            }
            break;
        }
        case 8: {
            unsigned coordinates = kind();
            answer got = ask(path, text_iface, "GetBoundedRanges",
                             g_variant_new("(iiiiuuu)", number(1000), number(1000), number(1000),
                                           number(1000), coordinates, kind(), kind()));
            if (coordinates > 2) {
                EXPECT_FALSE(got.error.empty()) << got.shown();
                break;
            }
            // On a wrong shape this leaves ask_text at once, before the unpacking below. The
            // failure is still seen by ask_one.
            ASSERT_TRUE(got.of_type("(a(iisv))")) << got.shown();
            GVariantIter* ranges = nullptr;
            g_variant_get(got.reply, "(a(iisv))", &ranges);
            int start = 0, end = 0;
            const gchar* content = nullptr;
            GVariant* data = nullptr;
            // The loop form releases data before each new round and at the end, so the body must
            // not release it. Leaving the loop early would leave that reference for the body to
            // give back. The content is only lent by the reply.
            while (g_variant_iter_loop(ranges, "(ii&sv)", &start, &end, &content, &data)) {
                // An empty range is wrong here as well. The bounds are tested again below so that
                // a bad range is reported without reaching substr.
                EXPECT_TRUE(start >= 0 && start < end && end <= n)
                    << "[" << start << ", " << end << ") " << about;
                if (start >= 0 && start < end && end <= n) {
                    EXPECT_EQ(utf8_of(text.substr(start, end - start)), content) << about;
                }
            }
            g_variant_iter_free(ranges);
            break;
        }
        case 9:
            ask_selection(path, text, editable, about);
            break;
        case 10:
            // Whether anything scrolled is not judged: true and false both pass, as long as the
            // answer is a boolean and comes in time.
            if (pick(2))
                ask_typed("(b)", path, text_iface, "ScrollSubstringTo",
                          g_variant_new("(iiu)", number(n), number(n), kind()));
            else
                ask_typed("(b)", path, text_iface, "ScrollSubstringToPoint",
                          g_variant_new("(iiuii)", number(n), number(n), kind(), number(n), number(n)));
            break;
        case 11:
            if (editable)
                edit(path, text);
            else
                expect_error(path, editable_iface, "SetTextContents", g_variant_new("(s)", "1"));
            break;
        }
    }

    // The text before, at or after an offset, by every boundary the bus has.
    void ask_piece(const std::string& path, const std::u32string& text, const std::string& about)
    {
        int n = static_cast<int>(text.size());
        int offset = number(n);
        unsigned boundary = kind();
        const char* sides[] = {"GetTextBeforeOffset", "GetTextAtOffset", "GetTextAfterOffset",
                               "GetStringAtOffset"};
        std::size_t side = pick(4);
        bool granularity = side == 3;
        answer got = ask(path, text_iface, sides[side], g_variant_new("(iu)", offset, boundary));
        // GetStringAtOffset knows the kinds 0 to 4 and the other three calls 0 to 6. The next ones
        // up must be refused, not taken for one of the known kinds.
        if (boundary > (granularity ? 4u : 6u)) {
            EXPECT_FALSE(got.error.empty())
                << sides[side] << " of boundary " << boundary << ": " << got.shown();
            return;
        }
        ASSERT_TRUE(got.of_type("(sii)")) << sides[side] << ": " << got.shown();
        const gchar* content = nullptr;
        int start = 0, end = 0;
        g_variant_get(got.reply, "(&sii)", &content, &start, &end);
        std::string what = std::string(sides[side]) + "(" + std::to_string(offset) + ", " +
                           std::to_string(boundary) + ") = [" + std::to_string(start) + ", " +
                           std::to_string(end) + ") \"" + content + "\" " + about;
        // Offset n is still inside, as a caret can stand there. Past it or below 0, the answer
        // must be an empty piece from -1 to -1.
        if (offset < 0 || offset > n) {
            EXPECT_TRUE(start == -1 && end == -1 && std::string(content).empty()) << what;
            return;
        }
        ASSERT_TRUE(start >= 0 && start <= end && end <= n) << what;
        EXPECT_EQ(utf8_of(text.substr(start, end - start)), content) << what;
        bool at = side == 1 || side == 3;
        bool character = boundary == 0;
        // The two families number the line differently: it begins at 3 for GetStringAtOffset and
        // at 5 for the others.
        bool line = granularity ? boundary >= 3 : boundary >= 5;
        // Within the text, the piece at an offset must contain that offset, with its end not
        // included.
        if (at && offset < n) {
            EXPECT_TRUE(start <= offset && offset < end) << what;
        }
        // At the very end the last piece is wanted: in "ab 12" with offset 5, a word must reach up
        // to 5 and not be empty. A single character is left out because none stands at n, and an
        // empty text has no piece to give.
        if (at && offset == n && n > 0 && !character) {
            EXPECT_TRUE(end == n && start < end) << "the last piece at the end: " << what;
        }
        if (at && line) {
            EXPECT_TRUE(start == 0 && end == n) << "a field is one line: " << what;
        }
        // A piece before the offset may touch it but not cross it, and may be empty when there is
        // none.
        if (side == 0 && start < end) {
            EXPECT_LE(end, offset) << what;
        }
        // A piece after the offset has to begin beyond it, so the piece that holds the offset is
        // not a right answer.
        if (side == 2 && start < end) {
            EXPECT_GT(start, offset) << what;
        }
    }

    void ask_selection(const std::string& path, const std::u32string& text, bool editable,
                       const std::string& about)
    {
        int n = static_cast<int>(text.size());
        auto selection = [&] {
            answer got = ask_typed("(ii)", path, text_iface, "GetSelection", g_variant_new("(i)", 0));
            // A failed question leaves -1 and -1, which can never equal a wanted range, since that
            // is cut to the text.
            std::pair<int, int> range{-1, -1};
            if (got.of_type("(ii)"))
                g_variant_get(got.reply, "(ii)", &range.first, &range.second);
            return range;
        };
        auto count = [&] { return int_in(ask_typed("(i)", path, text_iface, "GetNSelections", nullptr)); };
        int a = number(n), b = number(n);
        std::pair<int, int> wanted{std::clamp(std::min(a, b), 0, n), std::clamp(std::max(a, b), 0, n)};
        // Each end is cut to the text and the two are then put in order, as a caller may give them
        // either way round. For four characters, (10000000, -2) becomes (0, 4), and (7, 9) becomes
        // the empty (4, 4).
        wanted = {std::min(std::clamp(a, 0, n), std::clamp(b, 0, n)),
                  std::max(std::clamp(a, 0, n), std::clamp(b, 0, n))};
        std::string what = "(" + std::to_string(a) + ", " + std::to_string(b) + ") " + about;
        switch (pick(4)) {
        case 0: {
            int index = pick(3) ? 0 : number(2);
            bool set = bool_in(
                ask_typed("(b)", path, text_iface, "SetSelection", g_variant_new("(iii)", index, a, b)));
            // Only the first selection of an editable field must be accepted. Any other call may
            // be refused, but one that answers true is held to its word by the checks below.
            if (editable && index == 0) {
                EXPECT_TRUE(set) << "SetSelection" << what;
            }
            // Ends that meet after the cut select nothing, so a successful call must leave a count
            // of 0 and not one selection of no length.
            if (set && wanted.first < wanted.second) {
                EXPECT_EQ(count(), 1) << "SetSelection" << what;
                EXPECT_EQ(selection(), wanted) << "SetSelection" << what;
            } else if (set) {
                EXPECT_EQ(count(), 0) << "an empty selection " << what;
            }
            break;
        }
        case 1: {
            int before = count();
            bool added =
                bool_in(ask_typed("(b)", path, text_iface, "AddSelection", g_variant_new("(ii)", a, b)));
            // A text has at most one selection, so adding has to succeed only while there is none
            // and the range is not empty.
            if (editable && before == 0 && wanted.first < wanted.second) {
                EXPECT_TRUE(added) << "AddSelection" << what;
            }
            if (added) {
                EXPECT_EQ(selection(), wanted) << "AddSelection" << what;
            }
            break;
        }
        case 2: {
            int before = count();
            int index = pick(2) ? 0 : number(2);
            bool removed =
                bool_in(ask_typed("(b)", path, text_iface, "RemoveSelection", g_variant_new("(i)", index)));
            // Removal must succeed just for an index that existed beforehand. With at most one
            // selection, that leaves none.
            EXPECT_EQ(removed, index >= 0 && index < before) << "RemoveSelection(" << index << ") " << about;
            if (removed) {
                EXPECT_EQ(count(), 0) << about;
            }
            break;
        }
        case 3: {
            int selections = count();
            EXPECT_TRUE(selections == 0 || selections == 1) << selections << " selections " << about;
            std::pair<int, int> range = selection();
            EXPECT_TRUE(range.first >= 0 && range.first <= range.second && range.second <= n)
                << "a selection [" << range.first << ", " << range.second << ") " << about;
            break;
        }
        }
    }

    // An edit of a field, and the field's text read back after it.
    void edit(const std::string& path, std::u32string& text)
    {
        int n = static_cast<int>(text.size());
        std::u32string before = text;
        std::string what;
        switch (pick(6)) {
        case 0: {
            // Changes the text in held before the program is asked, so the comparison at the end
            // of this function sets the model's result against the field's.
            text = some_text();
            what = "SetTextContents(\"" + utf8_of(text) + "\")";
            ask_typed("(b)", path, editable_iface, "SetTextContents",
                      g_variant_new("(s)", utf8_of(text).c_str()));
            break;
        }
        case 1: {
            int at = number(n);
            std::u32string inserted = some_text();
            // Half the lengths are the true number of bytes. The others may be negative, too short
            // or too long, and may fall within a character.
            int bytes = pick(2) ? static_cast<int>(utf8_of(inserted).size())
                                : number(static_cast<int>(utf8_of(inserted).size()));
            what = "InsertText(" + std::to_string(at) + ", \"" + utf8_of(inserted) + "\", " +
                   std::to_string(bytes) + ")";
            ask_typed("(b)", path, editable_iface, "InsertText",
                      g_variant_new("(isi)", at, utf8_of(inserted).c_str(), bytes));
            // The whole characters whose bytes fit the length; all for a negative one.
            std::u32string taken;
            long long used = 0;
            for (char32_t c : inserted) {
                // Counts bytes one whole character at a time. With é followed by 1, which take two
                // bytes and one, a length of 1 takes nothing, 2 takes é, and 3 or more takes both.
                used += static_cast<long long>(utf8_of(std::u32string(1, c)).size());
                if (bytes >= 0 && used > bytes)
                    break;
                taken += c;
            }
            // The place is cut to the text: a negative one inserts at the beginning and one past
            // the end appends.
            text.insert(static_cast<std::size_t>(std::clamp(at, 0, n)), taken);
            break;
        }
        case 2:
        case 3: {
            int start = number(n), end = number(n);
            const char* member = pick(2) ? "DeleteText" : "CutText";
            what = std::string(member) + "(" + std::to_string(start) + ", " + std::to_string(end) + ")";
            ask_typed("(b)", path, editable_iface, member, g_variant_new("(ii)", start, end));
            // The same range rule as for GetText. In "1100", (1, -1) leaves "1", while (3, 1)
            // removes nothing and must still be answered with a boolean.
            int first = std::clamp(start, 0, n);
            int last = end < 0 || end > n ? n : end;
            if (last > first)
                text.erase(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first));
            break;
        }
        case 4:
            what = "CopyText";
            // Copying must leave the field as it was, which the comparison after the switch checks
            // because text is not changed here.
            ask_typed("(b)", path, editable_iface, "CopyText", g_variant_new("(ii)", number(n), number(n)));
            break;
        case 5:
            what = "PasteText";
            EXPECT_FALSE(
                bool_in(ask_typed("(b)", path, editable_iface, "PasteText", g_variant_new("(i)", number(n)))))
                << "a paste would read the clipboard on the UI thread";
            break;
        }
        // The read after every edit catches a wrong change at once, whatever the call itself
        // answered.
        EXPECT_EQ(utf8_of(t.text_at(path)), utf8_of(text)) << what << " on \"" << utf8_of(before) << "\"";
        text = t.text_at(path); // judged once: go on from what the field holds
    }

    // Mixes questions with a required type and questions that need only an answer in time. The
    // component calls are of the second sort, apart from the object at a far point, so an error
    // passes for them.
    void ask_accessible_or_component(const std::string& path)
    {
        const char* accessible = "org.a11y.atspi.Accessible";
        const char* component = "org.a11y.atspi.Component";
        switch (pick(8)) {
        case 0:
            ask_typed("((so))", path, accessible, "GetChildAtIndex", g_variant_new("(i)", number(12)));
            break;
        case 1:
            ask_typed("(a(so))", path, accessible, "GetChildren", nullptr);
            ask_typed("(i)", path, accessible, "GetIndexInParent", nullptr);
            ask_typed("(u)", path, accessible, "GetRole", nullptr);
            ask_typed("(au)", path, accessible, "GetState", nullptr);
            break;
        case 2:
            ask_typed("(v)", path, "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", accessible, pick(2) ? "Name" : "ChildCount"));
            ask_typed("(as)", path, accessible, "GetInterfaces", nullptr);
            break;
        case 3: {
            unsigned coordinates = kind();
            ask(path, component, "GetExtents", g_variant_new("(u)", coordinates));
            ask(path, component, "GetPosition", g_variant_new("(u)", coordinates));
            ask(path, component, "GetSize", nullptr);
            break;
        }
        case 4:
            ask(path, component, "Contains", g_variant_new("(iiu)", number(400), number(400), kind()));
            break;
        case 5: {
            int x = number(400), y = number(400);
            unsigned coordinates = kind();
            answer got =
                ask(path, component, "GetAccessibleAtPoint", g_variant_new("(iiu)", x, y, coordinates));
            // A point this far to either side, or an unknown coordinate kind, must yield the bus's
            // null object. The widening to long long is needed because the absolute value of
            // INT_MIN does not fit an int. Nearer points are not judged, since the window's place
            // decides them.
            if (std::abs(static_cast<long long>(x)) > 100000 || coordinates > 2) {
                // Stays null when the reply has another shape or is an error, and EXPECT_STREQ
                // then fails, so an error is not accepted here.
                const gchar* object = nullptr;
                if (got.of_type("((so))"))
                    g_variant_get(got.reply, "((&s&o))", nullptr, &object);
                EXPECT_STREQ(object, "/org/a11y/atspi/null") << "an object at (" << x << ", " << y << ")";
            }
            break;
        }
        case 6:
            ask(path, component, "GetLayer", nullptr);
            ask(path, component, "GetMDIZOrder", nullptr);
            ask(path, component, "GetAlpha", nullptr);
            break;
        case 7:
            // The call and the arguments are drawn apart, so each call gets its own signature at
            // times and the other's at others. Both have to be answered; what the answer says is
            // left open.
            ask(path, component, pick(2) ? "SetPosition" : "SetSize",
                pick(2) ? g_variant_new("(iiu)", number(9), number(9), kind())
                        : g_variant_new("(ii)", number(9), number(9)));
            break;
        }
    }

    // Only names, keys and presses that cannot start the clicking are asked. Clicking would go on
    // during the questions and spoil the idle check that follows them.
    void ask_action(const std::string& path, AtspiRole role)
    {
        const char* action = "org.a11y.atspi.Action";
        int index = number(3);
        switch (pick(3)) {
        case 0:
            ask(path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", action, "NActions"));
            ask(path, action, "GetActions", nullptr);
            break;
        case 1:
            ask(path, action,
                pick(2)   ? "GetName"
                : pick(2) ? "GetDescription"
                          : "GetKeyBinding",
                g_variant_new("(i)", index));
            break;
        case 2:
            // Start and Stop themselves would set the window clicking.
            if (role != ATSPI_ROLE_PUSH_BUTTON || index < 0 || index > 2)
                ask(path, action, "DoAction", g_variant_new("(i)", index));
            break;
        }
    }

    // Calls with the wrong arguments, of no such kind, or to no such object.
    void ask_what_is_not(const std::string& path)
    {
        const char* interfaces[] = {text_iface,
                                    editable_iface,
                                    "org.a11y.atspi.Accessible",
                                    "org.a11y.atspi.Component",
                                    "org.a11y.atspi.Action",
                                    "org.freedesktop.DBus.Properties",
                                    "org.a11y.atspi.Nothing"};
        const char* members[] = {"GetText",  "InsertText", "GetChildAtIndex", "GetAccessibleAtPoint",
                                 "DoAction", "Get",        "GetAll",          "Nothing"};
        // The interface and the member are drawn separately, so most pairs name a call that the
        // interface does not have. A pair may also be a proper call, and so nothing is required
        // beyond an answer in time.
        const char* interface = interfaces[pick(std::size(interfaces))];
        const char* member = members[pick(std::size(members))];
        // DoAction with an index is no wrong call: it would press Start.
        int index = std::string_view(member) == "DoAction" ? -1 - static_cast<int>(pick(3)) : number(4);
        GVariant* wrong[] = {g_variant_new("()"), g_variant_new("(s)", "x"), g_variant_new("(i)", index),
                             g_variant_new("(ss)", "org.a11y.atspi.Component", "AccessibleAtPoint"),
                             g_variant_new("(iiiiiiii)", 1, 2, 3, 4, 5, 6, 7, 8)};
        std::size_t w = pick(std::size(wrong));
        // A new variant is floating, and only the one that is sent is consumed by the call. The
        // other four are sunk and released here; without that each question would leak them.
        for (std::size_t i = 0; i < std::size(wrong); ++i)
            if (i != w)
                g_variant_unref(g_variant_ref_sink(wrong[i]));
        // One call in four goes to a made-up path below the accessible objects, either a drawn
        // number or a name under the root.
        std::string where = pick(4) ? path
                                    : std::string("/org/a11y/atspi/accessible/") +
                                          (pick(2) ? std::to_string(static_cast<unsigned>(number(4)))
                                                   : std::string("root/x"));
        ask(where, interface, member, wrong[w]);
    }

    // Gives an empty text for an answer of the wrong type. That alone could match an empty field,
    // but ask_typed has already recorded the failure by then.
    static std::u32string string_in(const answer& got)
    {
        const gchar* text = "";
        if (got.of_type("(s)"))
            g_variant_get(got.reply, "(&s)", &text);
        return characters_of(text);
    }

    static int int_in(const answer& got)
    {
        int value = INT_MIN;
        if (got.of_type("(i)"))
            g_variant_get(got.reply, "(i)", &value);
        return value;
    }

    static bool bool_in(const answer& got)
    {
        gboolean value = FALSE;
        if (got.of_type("(b)"))
            g_variant_get(got.reply, "(b)", &value);
        return value;
    }

    // Held by reference, so the fixture has to outlive the asker.
    RawQuestions& t;
    std::mt19937 random;
    std::vector<std::pair<std::string, AtspiRole>> objects;
    // The text each path should hold, in characters. The labels' entries stay as first read, so
    // their texts must not change while the questions run.
    std::map<std::string, std::u32string> held;
    // Counts single calls, which is finer than the question sets counted by the test, as one set
    // may make several calls.
    long asked = 0;
};

// The suite's own seed and count; PENDRAVEX_QUESTION_SEED and
// PENDRAVEX_QUESTIONS ask others.
unsigned question_seed()
{
    const char* seed = std::getenv("PENDRAVEX_QUESTION_SEED");
    // A fixed seed keeps the suite's ordinary runs alike. A seed from a failure's trace, put in
    // the variable, asks the same questions again.
    return seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 20270103u;
}

long question_count()
{
    const char* count = std::getenv("PENDRAVEX_QUESTIONS");
    // Counts rounds of ask_one, not single calls. A value of 0 leaves the loop empty and only the
    // checks after it are made.
    return count ? std::strtol(count, nullptr, 10) : 4000;
}

TEST_F(RawQuestions, ThousandsOfRandomQuestionsAreAnsweredAtOnceAndTrulyAndLeaveTheProgramIdle)
{
    unsigned seed = question_seed();
    // Puts the seed into every failure message of this test, so that the run can be repeated.
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The fields hold characters outside the Basic Multilingual Plane.
    set_text(delay, U"\U0001D7CF\U0001D7CF\U0001D7CE\U0001D7CE");
    set_text(variance, U"\U0001F44D\U0001F3FD 12");
    // A failed set_text returns only from itself, and the questions would then be judged from a
    // wrong start.
    ASSERT_FALSE(HasFatalFailure());
    random_asker asker(*this, seed);
    long count = question_count();
    for (long i = 0; i < count; ++i)
        ASSERT_TRUE(asker.ask_one()) << "stopped at question set " << i;
    ASSERT_TRUE(program_is_running()) << "exit status " << program_exit_status();
    // Processor time, not elapsed time. A program stuck in a loop would use about 1000 ms in the
    // second that follows, while an idle one stays far below the 200 allowed.
    long before = program_cpu_ms(program_pid());
    std::this_thread::sleep_for(1s);
    EXPECT_LT(program_cpu_ms(program_pid()) - before, 200) << "the program kept busy after the questions";

    // F9 still stops clicking at 50 ms within one wait.
    set_text(delay, U"50");
    set_text(variance, U"0");
    // Moves the focus to the test's own window, so that F5 and F9 have to work as keys for the
    // whole display and not as keys typed into the fields.
    focus_target();
    press_key("F5");
    // Waits of 50 ms leave room for about ten clicks here, so more than five shows a steady run
    // and allows for a slow machine.
    ASSERT_GT(collect_clicks(500ms).size(), 5u) << "F5 did not start clicking";
    press_key("F9");
    x_time stopped = server_time();
    auto clicks = collect_clicks(400ms);
    // The wait under way may still end in a click: 50 ms for that wait and 100 ms of slack. With
    // the stop at server time 10000, a click at 10040 passes and one at 10200 fails.
    EXPECT_EQ(count_after(clicks, stopped + 50 + 100), 0u) << "F9 did not stop the clicks within one wait";
}

} // namespace
