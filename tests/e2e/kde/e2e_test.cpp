// The real program in KDE Plasma's own Wayland session: KWin run headless
// (--virtual), with KDE's own portal backend and the real portal frontend,
// and nothing standing in for any of them. Plasma 6 asks before it lets a
// program control the pointer; its dialog is answered through AT-SPI. Clicks go through KDE's
// remote-desktop portal into a fullscreen Wayland window of the tests' own,
// which has the keyboard focus; F5 and F9 are typed into the session through
// a remote-desktop keyboard of the tests' own, as a user's keyboard would.
// The program's window is read and used through AT-SPI.

#include "kde_session.h"

namespace {

TEST_F(Kde, ClicksArriveWithTheSetWaitsUntilStop)
{
    portal_question_monitor monitor;
    start_program_and_target();
    click_until_stopped(0);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(button_events, whole_clicks(clicks_us.size()));
    expect_clicks_went_the_quickest_way(monitor.questions_from(program));
}

// KDE ends remote control where the user chooses End in its tray item:
// clicking stops and the window says why, whichever way the clicks went.
TEST_F(Kde, WhenKdeEndsRemoteControlClickingStopsAndTheWindowSaysWhy)
{
    start_program_and_target();
    fill_in("Delay (ms):", "40");
    fill_in("Variance (ms):", "0");
    press("Start (F5)");
    ASSERT_TRUE(clicks_reach(3)) << "clicks did not arrive";
    end_remote_control_from_tray();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(comes_to_show(withdrawn_notice));
    EXPECT_TRUE(comes_to_show(stopped_text)) << "the status does not claim clicking goes on";
    expect_no_more_clicks();
    EXPECT_TRUE(program_runs());
}

// The portal's process that keeps the sessions ends while clicks go out, as
// in a crash or an update's restart: the frontend, or KDE's backend.
// Neither says so; clicking stops as when KDE ends remote control, and the
// shortcuts, kept by the same processes, end too.
class KdePortalEnds : public Kde, public ::testing::WithParamInterface<const char*> {};

TEST_P(KdePortalEnds, ClickingStopsAndTheWindowSaysWhy)
{
    start_program_and_target();
    fill_in("Delay (ms):", "40");
    fill_in("Variance (ms):", "0");
    press("Start (F5)");
    ASSERT_TRUE(clicks_reach(3)) << "clicks did not arrive";
    kill_owner_of(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    expect_clicking_ends_with_the_portal();
}

INSTANTIATE_TEST_SUITE_P(Processes, KdePortalEnds, ::testing::Values(portal_frontend_name, kde_backend),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return info.param == std::string(kde_backend) ? "Backend" : "Frontend";
                         });

TEST_F(Kde, ClosingTheWindowEndsTheProcessAtOnceWithNoClickAfter)
{
    start_program_and_target();
    fill_in("Delay (ms):", "40");
    fill_in("Variance (ms):", "0");
    press("Start (F5)");
    ASSERT_TRUE(clicks_reach(5)) << "clicks did not arrive";
    close_program_window();
    int status = -1;
    ASSERT_TRUE(program_ends_within(2s, status)) << "closing must end the process";
    program = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::size_t closed = clicks_after(200ms);
    EXPECT_EQ(clicks_after(500ms), closed) << "no click after the window closed";
}

TEST_F(Kde, F5AndF9TypedAnywhereStartAndStopAndTheDesktopKeepsThem)
{
    start_program_and_target();
    open_keyboard();
    ASSERT_FALSE(HasFatalFailure());
    expect_desktop_keys_start_and_stop();
}

// Where the frontend names a program started from the host by its desktop
// entry alone (xdg-desktop-portal 1.21 on), the program run as scripts/run
// runs it, no entry installed before: scripts/run gives the desktop one,
// and F5 and F9 are bound and work; with none, the window says that F5 and
// F9 are not bound, and why.
using KdeNamesProgramsByTheirEntry = Kde;

TEST_F(KdeNamesProgramsByTheirEntry, TheEntryScriptsRunWritesLetsPlasmaBindF5AndF9)
{
    remove_desktop_entry();
    install_desktop_entry_as_scripts_run_does();
    ASSERT_FALSE(HasFatalFailure());
    start_program_and_target();
    open_keyboard();
    ASSERT_FALSE(HasFatalFailure());
    expect_desktop_keys_start_and_stop();
}

TEST_F(KdeNamesProgramsByTheirEntry, WithNoEntryTheWindowSaysF5AndF9AreNotBound)
{
    remove_desktop_entry();
    start_program(false); // nothing to bind, so no question about keys
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(comes_to_show(unnamed_notice_here()));
}

// The entry the program comes with (the package's, or the one scripts/run
// writes for a build) asks KWin for its own fake input, which KWin grants a
// program whose entry it finds by the program's path: clicks then go
// straight to KWin, with no question from the portal, and no dialog to
// answer at any start. The entry is there as the session starts, as a
// package's is (an entry written while KWin runs may go unseen by a program
// that connects within 1.5 s of KWin's last look).
class KdeKnowsTheProgram : public Kde {
  protected:
    void install_entries_before_kwin_starts() override
    {
        remove_desktop_entry();
        if (!runs_installed_program())
            install_desktop_entry_as_scripts_run_does();
    }
};

TEST_F(KdeKnowsTheProgram, ThroughKWinsOwnInputClicksNeedNoQuestion)
{
    portal_question_monitor monitor;
    start_program_and_target();
    ASSERT_FALSE(HasFatalFailure());
    click_until_stopped(0);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(button_events, whole_clicks(clicks_us.size()));
    for (const portal_question& asked : monitor.questions_from(program))
        EXPECT_NE(asked.method.rfind("RemoteDesktop.", 0), 0u)
            << "the portal was asked " << asked.method << "; what KWin said of the program:\n"
            << kwin_said_of_the_program();
    EXPECT_EQ(remote_control_allowed, 0) << "a dialog asked to let the program control the pointer";
}

// KDE keeps a program's shortcuts under the name of its session; a second
// launch that uses the same name finds its keys again, and Plasma 6.7 does
// not ask the user about them again.
TEST_F(Kde, ASecondLaunchGetsItsKeysAgainWithoutAQuestion)
{
    start_program();
    ASSERT_FALSE(HasFatalFailure());
    kill(program, SIGTERM);
    waitpid(program, nullptr, 0);
    children.erase(std::find(children.begin(), children.end(), program));
    frame = nullptr;
    ASSERT_TRUE(pump_until([] { return find_frame("Pendravex") == nullptr; }, 30s));

    start_program_and_target(false);
    open_keyboard();
    ASSERT_FALSE(HasFatalFailure());
    type_key(KEY_F5);
    EXPECT_TRUE(comes_to_show(running_text)) << "F5 did not start clicking on the second launch";
    type_key(KEY_F9);
    EXPECT_TRUE(comes_to_show(stopped_text));
    EXPECT_EQ(find_shown_window("Global Shortcuts Requested"), nullptr)
        << "the kept shortcuts were asked about again";
}

// The program names its window as the parent of the desktop's dialogs; a
// second launch asks the desktop nothing, brings the first forward and ends.
TEST_F(Kde, TheQuestionsNameTheWindowAndASecondLaunchAsksNothing)
{
    portal_question_monitor monitor;
    start_program_and_target();
    ASSERT_FALSE(HasFatalFailure());
    expect_questions_name_the_window(monitor.questions_from(program),
                                     {"RemoteDesktop.Start", "GlobalShortcuts.BindShortcuts"});
    expect_second_launch_asks_nothing(monitor);
}

} // namespace

// The cases of a frontend that names programs by their entry run where it
// does (Debian's testing release), so that nothing is skipped and counted as
// passed.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!frontend_names_programs_by_their_entry()) {
        std::string filter = GTEST_FLAG_GET(filter);
        GTEST_FLAG_SET(filter, filter + (filter.find('-') == std::string::npos ? "-" : ":") +
                                   "KdeNamesProgramsByTheirEntry.*");
    }
    return RUN_ALL_TESTS();
}
