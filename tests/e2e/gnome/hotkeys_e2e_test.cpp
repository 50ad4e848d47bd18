// F5 and F9 in GNOME's own Wayland session: the shortcuts GNOME binds
// itself from 48 on (its dialog answered as a user does), the stand-in's
// where GNOME has none, the actions a custom shortcut runs, and F5 heard on
// XWayland where nothing else hears it. The session is set up as for the
// clicks' cases (e2e_test.cpp, whose main runs these too).

#include "gnome_session.h"

namespace {

// Whether the program has asked the stand-in to bind its shortcuts.
bool stand_in_was_asked_for_shortcuts()
{
    GVariant* bound = call_stand_in("Bound", nullptr);
    if (!bound)
        return false;
    const gchar* shortcuts = "";
    g_variant_get(bound, "(&s)", &shortcuts);
    bool asked = *shortcuts != '\0';
    g_variant_unref(bound);
    return asked;
}

// Where GNOME has no shortcuts portal (before 48), users bind F5 and F9 in
// Settings to the command that runs the program's actions; the command, as
// GNOME would run it, starts and stops clicking.
TEST_F(Gnome, TheActionsACustomShortcutRunsStartAndStopClicking)
{
    start_portal();
    start_program_asked(true);
    ASSERT_FALSE(HasFatalFailure());
    start_click_target();
    fill_in("Delay (ms):", "100");
    fill_in("Variance (ms):", "0");
    auto run_action = [&](const char* action) {
        int status = -1;
        waitpid(start({"gapplication", "action", PENDRAVEX_APP_ID, action}), &status, 0);
        children.pop_back();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << action << ": status " << status;
    };
    run_action("start-clicking");
    EXPECT_TRUE(comes_to_show(running_text));
    EXPECT_TRUE(clicks_reach(4)) << "start-clicking did not start clicking";
    run_action("stop-clicking");
    EXPECT_TRUE(comes_to_show(stopped_text));
    expect_no_more_clicks();
}

// GNOME 48 and later bind the shortcuts themselves, once the user adds them.
using GnomeShortcuts = Gnome;

TEST_F(GnomeShortcuts, AddedF5AndF9StartAndStopFromAnyWindowWhichDoesNotGetThem)
{
    start_portal();
    start_program_asked(true);
    ASSERT_FALSE(HasFatalFailure());
    start_click_target();
    await_keys_bound_in_shell({KEY_F5, KEY_F9});
    expect_desktop_keys_start_and_stop();
}

// Where the frontend names a program started from the host by its desktop
// entry alone (xdg-desktop-portal 1.21 on), the program run as scripts/run
// runs it, no entry installed before: scripts/run gives the desktop one,
// and F5 and F9 are bound and work; with none, the window says that F5 and
// F9 are not bound, and why, and its buttons work.
using GnomeNamesProgramsByTheirEntry = Gnome;

TEST_F(GnomeNamesProgramsByTheirEntry, TheEntryScriptsRunWritesLetsGnomeBindF5AndF9)
{
    remove_desktop_entry();
    install_desktop_entry_as_scripts_run_does();
    ASSERT_FALSE(HasFatalFailure());
    start_portal();
    start_program_asked(true);
    ASSERT_FALSE(HasFatalFailure());
    start_click_target();
    await_keys_bound_in_shell({KEY_F5, KEY_F9});
    expect_desktop_keys_start_and_stop();
}

TEST_F(GnomeNamesProgramsByTheirEntry, WithNoEntryTheWindowSaysF5AndF9AreNotBound)
{
    remove_desktop_entry();
    start_portal();
    launch_program();
    answer_remote_desktop_dialog(true);
    await_program_window();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(comes_to_show(unnamed_notice_here()));
    press("Start (F5)");
    EXPECT_TRUE(comes_to_show(running_text)) << "the buttons no longer work";
    press("Stop (F9)");
    EXPECT_TRUE(comes_to_show(stopped_text));
}

// Cancelled, the shortcuts are not bound; the program runs as where the
// desktop offers none, and its buttons work.
TEST_F(GnomeShortcuts, CancelledTheButtonsStillWork)
{
    start_portal();
    launch_program();
    answer_remote_desktop_dialog(true);
    answer_shortcuts_dialog(false);
    await_program_window();
    ASSERT_FALSE(HasFatalFailure());
    start_click_target();
    fill_in("Delay (ms):", "50");
    fill_in("Variance (ms):", "0");
    type_key(KEY_F5);
    EXPECT_FALSE(pump_until([&] { return shows(ATSPI_ROLE_LABEL, running_text); }, 1500ms))
        << "F5 started clicking with no shortcut bound";
    press("Start (F5)");
    EXPECT_TRUE(comes_to_show(running_text));
    EXPECT_TRUE(clicks_reach(3)) << "clicks did not arrive" << describe_screen();
    press("Stop (F9)");
    EXPECT_TRUE(comes_to_show(stopped_text));
}

using GnomeStandInShortcuts = Gnome;

TEST_F(GnomeStandInShortcuts, TheDesktopsShortcutsStartAndStopClicking)
{
    start_portal(true);
    start_program_asked(true);
    ASSERT_FALSE(HasFatalFailure());
    start_click_target();
    GVariant* bound = call_stand_in("Bound", nullptr);
    ASSERT_NE(bound, nullptr);
    const gchar* shortcuts = nullptr;
    g_variant_get(bound, "(&s)", &shortcuts);
    EXPECT_STREQ(shortcuts, "start-clicking=F5 stop-clicking=F9");
    g_variant_unref(bound);
    fill_in("Delay (ms):", "100");
    fill_in("Variance (ms):", "0");

    g_variant_unref(call_stand_in("Activate", g_variant_new("(s)", "start-clicking")));
    EXPECT_TRUE(comes_to_show(running_text));
    ASSERT_TRUE(clicks_reach(4)) << "the start shortcut did not start clicking";
    g_variant_unref(call_stand_in("Activate", g_variant_new("(s)", "stop-clicking")));
    EXPECT_TRUE(comes_to_show(stopped_text));
    expect_no_more_clicks();
}

// An X display beside the compositor stands for XWayland: the virtual X
// server the tests run on. The program hears F5 there only where the desktop
// offers no shortcuts of its own; where it does, one key press must not be
// heard twice, on both paths.
TEST_F(Gnome, WithoutTheShortcutsPortalF5OnXWaylandStillStarts)
{
    open_session();
    start_portal_without_backends();
    start_program(std::getenv("DISPLAY"));
    press_key("F5");
    EXPECT_TRUE(comes_to_show(running_text)) << "F5 on the X display was not heard";
    press_key("F9");
    EXPECT_TRUE(comes_to_show(stopped_text));
}

TEST_F(GnomeStandInShortcuts, WithTheShortcutsPortalAKeyIsHeardThereOnly)
{
    open_session();
    start_portal(true);
    launch_program(std::getenv("DISPLAY"));
    answer_remote_desktop_dialog(true);
    await_program_window();
    ASSERT_FALSE(HasFatalFailure());
    press_key("F5");
    EXPECT_FALSE(pump_until([&] { return shows(ATSPI_ROLE_LABEL, running_text); }, 1500ms))
        << "F5 was heard on the X display too";
    g_variant_unref(call_stand_in("Activate", g_variant_new("(s)", "start-clicking")));
    EXPECT_TRUE(comes_to_show(running_text)) << "the desktop's shortcut was not heard";
}

// The shortcuts session ends (here the stand-in's, which plays GNOME's
// shortcuts): its process ends, or it lives on and closes the session, as
// when the user withdraws the shortcuts in the desktop's settings. The window
// says that F5 and F9 no longer reach the program, its buttons still work,
// and where XWayland runs, F5 is heard there from then on.
class GnomeShortcutsEnd : public GnomeStandInShortcuts, public ::testing::WithParamInterface<const char*> {};

TEST_P(GnomeShortcutsEnd, TheWindowSaysSoAndXWaylandStillHearsF5)
{
    open_session();
    start_portal(true);
    launch_program(std::getenv("DISPLAY"));
    answer_remote_desktop_dialog(true);
    await_program_window();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pump_until(stand_in_was_asked_for_shortcuts, 30s))
        << "the program did not ask for the shortcuts";
    if (GetParam() == std::string("closed"))
        g_variant_unref(call_stand_in("CloseShortcuts", nullptr));
    else
        kill_owner_of(stand_in_name);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(comes_to_show(keys_gone_notice));

    press("Start (F5)");
    EXPECT_TRUE(comes_to_show(running_text)) << "the buttons no longer work";
    press("Stop (F9)");
    EXPECT_TRUE(comes_to_show(stopped_text));
    press_key("F5");
    EXPECT_TRUE(comes_to_show(running_text)) << "F5 on XWayland was not heard";
    press_key("F9");
    EXPECT_TRUE(comes_to_show(stopped_text));
}

INSTANTIATE_TEST_SUITE_P(Ways, GnomeShortcutsEnd, ::testing::Values("ended", "closed"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return info.param == std::string("closed") ? "ClosedByTheDesktop"
                                                                        : "ItsProcessEnded";
                         });

// Each answer a desktop really gives to the bind, from the stand-in: where
// the keys end up bound, the desktop's shortcuts are heard and F5 on an
// XWayland window is not (one press, heard once); where nothing is bound,
// F5 and F9 still work over XWayland windows.
struct shortcut_answer {
    const char* answer;
    bool bound;
};

void PrintTo(const shortcut_answer& a, std::ostream* os)
{
    *os << a.answer;
}

class GnomeStandInShortcutAnswers : public Gnome, public ::testing::WithParamInterface<shortcut_answer> {};

TEST_P(GnomeStandInShortcutAnswers, KeysAreHeardWhereTheDesktopBoundThemAndOnXWaylandOtherwise)
{
    open_session();
    start_portal(true);
    g_variant_unref(call_stand_in("AnswerBindsWith", g_variant_new("(s)", GetParam().answer)));
    launch_program(std::getenv("DISPLAY"));
    answer_remote_desktop_dialog(true);
    await_program_window();
    ASSERT_FALSE(HasFatalFailure());
    // The program has asked once the window is up; its answer is judged
    // within moments.
    ASSERT_TRUE(pump_until(stand_in_was_asked_for_shortcuts, 30s))
        << "the program did not ask for the shortcuts";
    std::this_thread::sleep_for(500ms);

    if (GetParam().bound) {
        press_key("F5");
        EXPECT_FALSE(pump_until([&] { return shows(ATSPI_ROLE_LABEL, running_text); }, 1500ms))
            << "F5 was heard on the X display too";
        g_variant_unref(call_stand_in("Activate", g_variant_new("(s)", "start-clicking")));
        EXPECT_TRUE(comes_to_show(running_text)) << "the desktop's start shortcut was not heard";
        g_variant_unref(call_stand_in("Activate", g_variant_new("(s)", "stop-clicking")));
        EXPECT_TRUE(comes_to_show(stopped_text)) << "the desktop's stop shortcut was not heard";
    } else {
        press_key("F5");
        EXPECT_TRUE(comes_to_show(running_text)) << "F5 on the X display was not heard";
        press_key("F9");
        EXPECT_TRUE(comes_to_show(stopped_text)) << "F9 on the X display was not heard";
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, GnomeStandInShortcutAnswers,
                         ::testing::Values(shortcut_answer{"done-with-keys", true},
                                           shortcut_answer{"done-empty-then-changed", true},
                                           shortcut_answer{"failed-with-keys", true},
                                           shortcut_answer{"done-no-keys", true},
                                           shortcut_answer{"cancelled", false}));

} // namespace
