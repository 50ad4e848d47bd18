// The real program in GNOME's own Wayland session: its compositor (mutter,
// or gnome-shell where installed) run headless with no X display, GNOME's
// own portal backend and the real portal frontend. GNOME asks the user
// before it lets a program control the pointer, and from 48 on before it
// binds shortcuts; its dialogs are answered through AT-SPI, as a user of a
// screen reader would. A fullscreen Wayland window of the tests' own records
// the clicks and keys that arrive; the tests' own keys and pointer moves go
// through the compositor's remote-desktop service, as from real devices.
//
// The tests' own backend (tests/sessions/portal) stands in for two pieces only: the
// shortcuts portal where GNOME has none (before 48), to show that the
// program hears the desktop's shortcuts and, where they are bound, does not
// also listen on XWayland; and, where mutter runs alone, GNOME's
// remote-control indicator, which is part of gnome-shell, to end a session
// as its Stop does. Where gnome-shell runs, it ends the session itself.

#include "gnome_session.h"
#include "line_reader.h"

#include <signal.h>

namespace {

// Where gnome-shell runs, not mutter alone.
using GnomeShell = Gnome;

TEST_F(Gnome, WithoutAPortalTheWindowOpensAndSaysClicksCannotBeSent)
{
    start_portal_without_backends();
    start_program();
    EXPECT_TRUE(shows(ATSPI_ROLE_LABEL, no_way_notice));
    press("Start (F5)");
    EXPECT_TRUE(comes_to_show(running_text)) << "Start still sets the running state";
    EXPECT_TRUE(shows(ATSPI_ROLE_LABEL, no_way_notice)) << "and the notice stays";
    EXPECT_TRUE(program_runs());
}

TEST_F(Gnome, AllowedClicksArriveWithTheSetWaitsUntilStop)
{
    portal_question_monitor monitor;
    start_portal();
    start_program_asked(true);
    ASSERT_FALSE(HasFatalFailure());
    start_click_target();
    EXPECT_FALSE(shows(ATSPI_ROLE_LABEL, no_way_notice));
    // mutter takes a new session's first click in late, while it adds the
    // session's device; the waits are judged from the second click on.
    click_until_stopped(1);
    ASSERT_FALSE(HasFatalFailure());
    // On a loaded machine mutter may even drop that very first press while
    // adding the device: its release then arrives alone.
    if (button_events.rfind("RP", 0) == 0) {
        button_events.erase(0, 1);
        releases_us.erase(releases_us.begin());
    }
    ASSERT_EQ(button_events, whole_clicks(clicks_us.size()));
    // A release that overtook its press on the way would leave the button
    // held until the next click's release: a wait long. A busy machine has
    // once made mutter take in one release that late on its own; a fault of
    // the sender would do it again and again.
    std::vector<std::size_t> held_long;
    for (std::size_t i = 0; i < clicks_us.size(); ++i)
        if (releases_us[i] - clicks_us[i] >= 50'000)
            held_long.push_back(i);
    EXPECT_LE(held_long.size(), 1u) << "the button stayed down after clicks "
                                    << testing::PrintToString(held_long);
    expect_clicks_went_the_quickest_way(monitor.questions_from(program));
}

// gnome-shell ends remote control as its indicator's Stop does: the
// portal says so over D-Bus and the compositor lets go of the program's
// input socket. Either way clicking stops and the window says why. (mutter
// alone has no indicator; there the tests' stand-in ends the session.)
TEST_F(GnomeShell, WhenGnomeEndsRemoteControlClickingStopsAndTheWindowSaysWhy)
{
    start_portal();
    note_new_remote_access();
    start_program_asked(true);
    ASSERT_FALSE(HasFatalFailure());
    start_click_target();
    fill_in("Delay (ms):", "40");
    fill_in("Variance (ms):", "0");
    press("Start (F5)");
    ASSERT_TRUE(clicks_reach(3)) << "clicks did not arrive";
    end_noted_remote_access();
    EXPECT_TRUE(comes_to_show(withdrawn_notice));
    EXPECT_TRUE(comes_to_show(stopped_text)) << "the status does not claim clicking goes on";
    expect_no_more_clicks();
    EXPECT_TRUE(program_runs());
}

TEST_F(Gnome, WhenTheDesktopEndsRemoteControlClickingStopsAndTheWindowSaysWhy)
{
    start_clicking_through_stand_in();
    ASSERT_FALSE(HasFatalFailure());
    g_variant_unref(call_stand_in("EndRemoteControl", nullptr));
    EXPECT_TRUE(comes_to_show(withdrawn_notice));
    EXPECT_TRUE(comes_to_show(stopped_text)) << "the status does not claim clicking goes on";
    expect_no_more_clicks();
    press("Start (F5)");
    EXPECT_TRUE(comes_to_show(running_text)) << "Start still works as a button";
    EXPECT_EQ(clicks_after(600ms), clicks_after(0ms));
    EXPECT_TRUE(shows(ATSPI_ROLE_LABEL, withdrawn_notice));
}

// The portal's process that keeps the session ends while clicks go out,
// as in a crash or an update's restart: the frontend, or GNOME's backend.
// Neither says so; clicking stops as when GNOME ends remote control.
class GnomePortalEnds : public Gnome, public ::testing::WithParamInterface<const char*> {};

TEST_P(GnomePortalEnds, ClickingStopsAndTheWindowSaysWhy)
{
    start_portal();
    start_program_asked(true);
    ASSERT_FALSE(HasFatalFailure());
    start_click_target();
    fill_in("Delay (ms):", "40");
    fill_in("Variance (ms):", "0");
    press("Start (F5)");
    ASSERT_TRUE(clicks_reach(3)) << "clicks did not arrive" << describe_screen();
    kill_owner_of(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    expect_clicking_ends_with_the_portal();
}

INSTANTIATE_TEST_SUITE_P(Processes, GnomePortalEnds, ::testing::Values(portal_frontend_name, gnome_backend),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return info.param == std::string(gnome_backend) ? "Backend" : "Frontend";
                         });

// A portal's process ends while the desktop's question is still open (the
// user has not answered GNOME's dialog, or the stand-in leaves it open): no
// answer will come. Where the backend ends, the frontend answers the open
// question itself (response 2); where the frontend ends, nothing does. Either
// way the waiting line goes, the window says the portal stopped, and a
// Start clicks nothing. Each process ends only once the question has been
// asked: GNOME's dialog is up, or the stand-in holds it open.
struct asked_and_ended {
    const char* asker; // GNOME's own backend, or the stand-in
    const char* ends;  // the process whose bus name ends
    const char* name;
};

void PrintTo(const asked_and_ended& c, std::ostream* os)
{
    *os << c.name;
}

class GnomePortalEndsWhileAsking : public Gnome, public ::testing::WithParamInterface<asked_and_ended> {};

TEST_P(GnomePortalEndsWhileAsking, TheWindowStopsWaitingAndSaysWhy)
{
    bool gnome = GetParam().asker == std::string(gnome_backend);
    if (gnome) {
        start_portal();
    } else {
        start_stand_in();
        g_variant_unref(call_stand_in("AnswerStartsWith", g_variant_new("(s)", "never")));
        start_frontend(portals_folder({stand_in_remote_desktop}));
    }
    launch_program();
    await_program_window();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(comes_to_show(waiting_text));
    if (gnome) {
        ASSERT_NE(await_window({"Remote desktop", "Remote Desktop"}, 30s), nullptr) << "GNOME did not ask";
    } else {
        auto open_questions = [&] {
            GVariant* reply = call_stand_in("OpenQuestions", nullptr);
            guint32 open = 0;
            if (reply) {
                g_variant_get(reply, "(u)", &open);
                g_variant_unref(reply);
            }
            return open;
        };
        ASSERT_TRUE(pump_until([&] { return open_questions() > 0; }, 30s)) << "the stand-in was never asked";
    }
    kill_owner_of(GetParam().ends);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(comes_to_show(portal_gone_notice));
    EXPECT_TRUE(pump_until([&] { return !shows(ATSPI_ROLE_LABEL, waiting_text); }, 30s)) << "still waiting";
    start_click_target();
    fill_in("Delay (ms):", "40");
    fill_in("Variance (ms):", "0");
    press("Start (F5)");
    EXPECT_TRUE(comes_to_show(running_text));
    EXPECT_EQ(clicks_after(600ms), 0u) << "a click went out with the portal gone";
}

INSTANTIATE_TEST_SUITE_P(
    Processes, GnomePortalEndsWhileAsking,
    ::testing::Values(asked_and_ended{gnome_backend, gnome_backend, "GnomesBackendEnds"},
                      asked_and_ended{gnome_backend, portal_frontend_name, "FrontendEndsAsGnomeAsks"},
                      asked_and_ended{stand_in_name, stand_in_name, "StandInEnds"},
                      asked_and_ended{stand_in_name, portal_frontend_name, "FrontendEndsAsTheStandInAsks"}),
    [](const auto& info) { return std::string(info.param.name); });

// The backend's name passes straight to another process while clicks go
// out, as at an update's restart (--replace) or when a second instance takes
// it: the sessions went with the old owner, which lives on. Clicking stops
// and the window says the portal stopped.
TEST_F(Gnome, WhenAnotherProcessTakesTheBackendsNameClickingStopsAndTheWindowSaysWhy)
{
    start_clicking_through_stand_in();
    ASSERT_FALSE(HasFatalFailure());
    pid_t replaced = owner_of(stand_in_name);
    start({"/usr/bin/python3", PENDRAVEX_SOURCE_DIR "/tests/sessions/portal/test_backend.py", "--replace"});
    ASSERT_TRUE(
        pump_until([&] { return owner_of(stand_in_name) > 0 && owner_of(stand_in_name) != replaced; }, 30s))
        << "the second stand-in did not take the name";
    EXPECT_EQ(kill(replaced, 0), 0) << "the replaced stand-in should live on";
    expect_clicking_ends_with_the_portal();
}

// Ended while no clicks go out, the window says so at once, and a Start
// after it clicks nothing.
TEST_F(Gnome, WhenTheDesktopEndsRemoteControlBetweenRunsTheWindowSaysWhyAtOnce)
{
    start_clicking_through_stand_in();
    ASSERT_FALSE(HasFatalFailure());
    press("Stop (F9)");
    ASSERT_TRUE(comes_to_show(stopped_text));
    g_variant_unref(call_stand_in("EndRemoteControl", nullptr));
    EXPECT_TRUE(comes_to_show(withdrawn_notice));
    std::size_t stopped = clicks_after(0ms);
    press("Start (F5)");
    EXPECT_TRUE(comes_to_show(running_text)) << "Start still works as a button";
    EXPECT_EQ(clicks_after(600ms), stopped) << "a click went out after the desktop ended remote control";
}

// The window opens before GNOME asks, saying that it waits, and GNOME's
// question names it as its parent; Start pressed meanwhile shows running,
// and the first click goes out once the user allows. A second launch then
// asks nothing: it brings the first window forward and ends.
TEST_F(Gnome, TheWindowOpensBeforeTheQuestionAndClicksOnceAllowed)
{
    portal_question_monitor monitor;
    start_portal();
    start_click_target();
    launch_program();
    await_program_window();
    ASSERT_FALSE(HasFatalFailure()) << "the window waited for the desktop's question to be answered";
    EXPECT_TRUE(comes_to_show(waiting_text));
    fill_in("Delay (ms):", "50");
    fill_in("Variance (ms):", "0");
    press("Start (F5)");
    EXPECT_TRUE(comes_to_show(running_text));
    EXPECT_EQ(clicks_after(500ms), 0u) << "a click went out before the desktop allowed it";

    answer_remote_desktop_dialog(true);
    if (!HasFatalFailure() && gnome_binds_shortcuts())
        answer_shortcuts_dialog(true);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(clicks_reach(3)) << "no clicks once allowed" << describe_shell();
    EXPECT_TRUE(pump_until([&] { return !shows(ATSPI_ROLE_LABEL, waiting_text); }, 30s));
    press("Stop (F9)");
    EXPECT_TRUE(comes_to_show(stopped_text));

    std::vector<std::string> asked{"RemoteDesktop.Start"};
    if (gnome_binds_shortcuts())
        asked.push_back("GlobalShortcuts.BindShortcuts");
    expect_questions_name_the_window(monitor.questions_from(program), asked);
    expect_second_launch_asks_nothing(monitor);
    EXPECT_EQ(find_shown_window("Remote desktop"), nullptr);
    EXPECT_EQ(find_shown_window("Remote Desktop"), nullptr);
}

// Refused, Start pressed while GNOME asked returns to Stopped with no click,
// and the window says why; Start still works as a button afterwards.
TEST_F(Gnome, RefusedTheWindowSaysSoAndNoClickIsSent)
{
    start_portal();
    launch_program();
    await_program_window();
    ASSERT_FALSE(HasFatalFailure());
    start_click_target();
    fill_in("Delay (ms):", "40");
    fill_in("Variance (ms):", "0");
    press("Start (F5)");
    EXPECT_TRUE(comes_to_show(running_text));
    answer_remote_desktop_dialog(false);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(comes_to_show(refused_notice));
    EXPECT_TRUE(comes_to_show(stopped_text)) << "the status does not claim clicking goes on";
    if (gnome_binds_shortcuts())
        answer_shortcuts_dialog(true);
    press("Start (F5)");
    EXPECT_TRUE(comes_to_show(running_text)) << "Start still works as a button";
    EXPECT_EQ(clicks_after(1s), 0u) << "clicks were sent after the user refused";
    press("Stop (F9)");
    EXPECT_TRUE(comes_to_show(stopped_text));
    EXPECT_TRUE(program_runs());
}

// The program's window on XWayland (again the tests' X display): the
// desktop's dialog is given it as "x11:" and its X window's id in hex.
TEST_F(Gnome, OnXWaylandTheQuestionNamesTheX11Window)
{
    open_session();
    portal_question_monitor monitor;
    start_stand_in();
    start_frontend(portals_folder({stand_in_remote_desktop}));
    program_environment.push_back({"QT_QPA_PLATFORM", "xcb"});
    start_program(std::getenv("DISPLAY"));
    ASSERT_FALSE(HasFatalFailure());
    x_window x11_window = find_window("Pendravex");
    ASSERT_NE(x11_window, 0u) << "the window is not on the X display";
    char expected[32];
    std::snprintf(expected, sizeof expected, "x11:%lx", static_cast<unsigned long>(x11_window));
    std::vector<portal_question> started;
    ASSERT_TRUE(pump_until(
        [&] {
            started.clear();
            for (const portal_question& question : monitor.questions_from(program))
                if (question.method == "RemoteDesktop.Start")
                    started.push_back(question);
            return !started.empty();
        },
        10s))
        << "the program did not ask for clicks";
    EXPECT_EQ(started.front().parent_window, expected);
}

// A portal that fails without asking (response 2): the programs on
// XWayland can still be clicked, and the window says that they alone are.
TEST_F(Gnome, WhenThePortalFailsClicksReachXWaylandsProgramsAndTheWindowSaysSo)
{
    open_session();
    start_stand_in();
    g_variant_unref(call_stand_in("AnswerStartsWith", g_variant_new("(s)", "failed")));
    start_frontend(portals_folder({stand_in_remote_desktop}));
    start_program(std::getenv("DISPLAY"));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(comes_to_show(xwayland_only_notice));
    fill_in("Delay (ms):", "50");
    fill_in("Variance (ms):", "0");
    press("Start (F5)");
    EXPECT_TRUE(comes_to_show(running_text));
    EXPECT_GE(collect_clicks(1000ms).size(), 5u) << "no clicks reached the program on XWayland";
    press("Stop (F9)");
    EXPECT_TRUE(comes_to_show(stopped_text));
    EXPECT_TRUE(shows(ATSPI_ROLE_LABEL, xwayland_only_notice));
}

// A portal that will not serve the program at start-up, where the chooser
// tries it before XTest: the chooser goes on down its table, so that the
// programs on XWayland are still clicked, and the window says they alone
// are, and why.
struct start_up_refusal {
    const char* call;
    const char* why;
};

void PrintTo(const start_up_refusal& r, std::ostream* os)
{
    *os << r.call;
}

class GnomePortalRefusesAtStartUp : public Gnome, public ::testing::WithParamInterface<start_up_refusal> {};

TEST_P(GnomePortalRefusesAtStartUp, ClicksReachXWaylandsProgramsAndTheWindowSaysWhy)
{
    open_session();
    start_stand_in();
    g_variant_unref(call_stand_in("RefuseAtStartUp", g_variant_new("(s)", GetParam().call)));
    start_frontend(portals_folder({stand_in_remote_desktop}));
    start_program(std::getenv("DISPLAY"));
    ASSERT_FALSE(HasFatalFailure());
    const std::string said = xwayland_only_notice + ": " + GetParam().why;
    EXPECT_TRUE(comes_to_show(said)) << describe_shell();
    fill_in("Delay (ms):", "50");
    fill_in("Variance (ms):", "0");
    press("Start (F5)");
    EXPECT_TRUE(comes_to_show(running_text));
    EXPECT_GE(collect_clicks(1000ms).size(), 5u) << "no clicks reached the program on XWayland";
    press("Stop (F9)");
    EXPECT_TRUE(comes_to_show(stopped_text));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, GnomePortalRefusesAtStartUp,
    ::testing::Values(start_up_refusal{"CreateSession",
                                       "the desktop's portal made no remote-desktop session"},
                      start_up_refusal{"SelectDevices", "the desktop's portal offered no pointer"}),
    [](const auto& info) { return std::string(info.param.call); });

#ifdef EI_TEST_SERVER_BINARY
// Where the program clicks through libei: the stand-in portal hands out a
// connection to an emulated-input server of the tests' own, which offers
// what a compositor may offer, and reports what reaches it.
class GnomeStandInInputServer : public Gnome {
  protected:
    void start_server_and_program(const char* offered)
    {
        fs::path socket_path = runtime_dir / "eis-test";
        start({EI_TEST_SERVER_BINARY, socket_path.string(), offered}, &server_output, {}, nullptr,
              &server_input);
        ASSERT_TRUE(pump_until([&] { return said("listening") > 0; }, 30s)) << "the server did not start";
        start_stand_in({{"PENDRAVEX_TEST_EIS_SOCKET", socket_path.string()}});
        start_frontend(portals_folder({stand_in_remote_desktop}));
        start_program();
    }

    // How often the server has said what (see ei_test_server.cpp).
    std::size_t said(const std::string& what)
    {
        for (std::string& line : read_complete_lines(server_output, server_pending))
            server_lines.push_back(line);
        return std::count(server_lines.begin(), server_lines.end(), what);
    }

    void tell_server(const std::string& command)
    {
        std::string line = command + "\n";
        ASSERT_EQ(write(server_input, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }

    int server_output = -1;
    int server_input = -1;
    std::string server_pending;
    std::vector<std::string> server_lines;
};

// A compositor's socket that never offers a device with buttons: the
// program lets go of it and says in the window that it cannot click, and
// Start sends nothing.
TEST_F(GnomeStandInInputServer, ASocketWithNoDeviceWithButtonsLeavesTheWindowSayingNoClicksCanBeSent)
{
    start_server_and_program("no-buttons");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(pump_until([&] { return shows(ATSPI_ROLE_LABEL, no_way_notice); }, 30s))
        << "the window does not say that no clicks can be sent";
    EXPECT_EQ(said("connected"), 1u) << "the program did not take the server's socket";
    EXPECT_TRUE(pump_until([&] { return said("gone") > 0; }, 30s)) << "the program kept the socket open";
    press("Start (F5)");
    EXPECT_TRUE(comes_to_show(running_text));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(said("press"), 0u) << "a click was sent to a device that cannot take it";
}

// The compositor removes the device while clicks go out and offers a new
// one, as where the device's state changed under the program: clicking
// goes on by itself through the new device.
TEST_F(GnomeStandInInputServer, ClicksGoOnThroughTheDeviceThatReplacesARemovedOne)
{
    start_server_and_program("buttons");
    ASSERT_FALSE(HasFatalFailure());
    fill_in("Delay (ms):", "50");
    fill_in("Variance (ms):", "0");
    press("Start (F5)");
    ASSERT_TRUE(pump_until([&] { return said("press") >= 3; }, 30s)) << "clicks did not arrive";
    tell_server("replace");
    EXPECT_TRUE(pump_until([&] { return said("start") >= 2; }, 30s))
        << "emulation did not begin on the new device";
    std::size_t replaced = said("press");
    EXPECT_TRUE(pump_until([&] { return said("press") >= replaced + 3; }, 30s)) << "clicking did not go on";
    EXPECT_TRUE(shows(ATSPI_ROLE_LABEL, running_text));
    press("Stop (F9)");
    EXPECT_TRUE(comes_to_show(stopped_text));
}

// The compositor's server lets go of the program the moment the portal's
// backend ends, before the bus can say that the backend is gone: the window
// says the portal stopped, not that the desktop withdrew remote control.
TEST_F(GnomeStandInInputServer, LetGoAsTheBackendEndsItSaysThePortalStopped)
{
    start_server_and_program("buttons");
    ASSERT_FALSE(HasFatalFailure());
    fill_in("Delay (ms):", "50");
    fill_in("Variance (ms):", "0");
    press("Start (F5)");
    ASSERT_TRUE(pump_until([&] { return said("press") >= 3; }, 30s)) << "clicks did not arrive";
    pid_t backend = owner_of(stand_in_name);
    ASSERT_GT(backend, 0);
    tell_server("let-go");
    kill(backend, SIGKILL);
    EXPECT_TRUE(comes_to_show(portal_gone_notice));
    EXPECT_FALSE(shows(ATSPI_ROLE_LABEL, withdrawn_notice)) << "taken for the desktop's own end";
    EXPECT_TRUE(comes_to_show(stopped_text));
}
#endif

const char* const rerun_marker = "PENDRAVEX_GNOME_CASES_RUN_AGAIN";

std::vector<std::string> failed_cases()
{
    std::vector<std::string> failed;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const ::testing::TestInfo& test = *suite.GetTestInfo(j);
            if (test.result()->Failed())
                failed.push_back(std::string(suite.name()) + "." + test.name());
        }
    }
    return failed;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Where GNOME binds shortcuts itself, the stand-in has no place; where it
    // does not, GNOME's own shortcut cases cannot run. Each runs where it
    // applies, so that nothing is skipped and counted as passed.
    std::string inapplicable =
        gnome_binds_shortcuts()
            ? "GnomeStandInShortcuts.*:*/GnomeStandInShortcutAnswers.*:*/GnomeShortcutsEnd.*"
            : "GnomeShortcuts.*";
    if (!gnome_shell_installed())
        inapplicable += ":GnomeShell.*";
    if (!frontend_names_programs_by_their_entry())
        inapplicable += ":GnomeNamesProgramsByTheirEntry.*";
    std::string filter = GTEST_FLAG_GET(filter);
    GTEST_FLAG_SET(filter, filter + (filter.find('-') == std::string::npos ? "-" : ":") + inapplicable);
    int result = RUN_ALL_TESTS();
    // Cases that failed only where GNOME's backend crashed under them run
    // once more, in a fresh process; any other failure stands.
    std::vector<std::string> failed = failed_cases();
    bool all_crashed = std::all_of(failed.begin(), failed.end(), [](const std::string& name) {
        return std::find(cases_with_crashed_backend.begin(), cases_with_crashed_backend.end(), name) !=
               cases_with_crashed_backend.end();
    });
    if (result == 0 || failed.empty() || !all_crashed || std::getenv(rerun_marker))
        return result;
    std::string names;
    for (const std::string& name : failed)
        names += (names.empty() ? "" : ":") + name;
    std::printf("Running again, since GNOME's portal backend crashed under them: %s\n", names.c_str());
    std::fflush(stdout);
    setenv(rerun_marker, "1", 1);
    std::string rerun_filter = "--gtest_filter=" + names;
    execl("/proc/self/exe", argv[0], rerun_filter.c_str(), static_cast<char*>(nullptr));
    return result;
}
