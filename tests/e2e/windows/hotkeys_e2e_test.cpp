// F5 and F9 on Windows as users press them: with modifiers, after pauses,
// while clicking for long, and as Windows treats a keyboard hook and Wine
// does not (dropped without notice, slow, its thread held, the session
// locked and resumed).

#include "wait_checks.h"
#include "windows/wine_program.h"

#include <gtest/gtest.h>

namespace {

// A start key and a stop key, pressed with modifiers held across them.
struct HeldKeys {
    std::vector<const char*> start_modifiers;
    std::vector<const char*> stop_modifiers;
};

void PrintTo(const HeldKeys& keys, std::ostream* os)
{
    for (const auto* modifiers : {&keys.start_modifiers, &keys.stop_modifiers}) {
        for (const char* modifier : *modifiers)
            *os << modifier << "+";
        *os << (modifiers == &keys.start_modifiers ? "F5, " : "F9");
    }
}

class WindowsHotKeys : public WindowsBuild, public ::testing::WithParamInterface<HeldKeys> {};

TEST_P(WindowsHotKeys, StartAndStopClicksIntoTheFocusedTargetWhichStillGetsTheKeys)
{
    ASSERT_NE(launch(fs::temp_directory_path()), 0u);
    read_target_reports();
    std::size_t keys_before = target_keys.size();

    std::size_t before = target_clicks_after(0ms);
    press_key("F6", GetParam().start_modifiers);
    EXPECT_EQ(target_clicks_after(300ms), before) << "F6 does nothing";

    press_key("F5", GetParam().start_modifiers);
    EXPECT_GE(target_clicks_after(1000ms), before + 5) << "F5 starts clicking";

    press_key("F9", GetParam().stop_modifiers);
    std::size_t stopped = target_clicks_after(50ms + 300ms); // the current wait, and slack
    EXPECT_EQ(target_clicks_after(500ms), stopped) << "no click after F9 and the current wait";

    std::vector<unsigned> keys(target_keys.begin() + static_cast<long>(keys_before), target_keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), 0x74u), keys.end()) << "the target still gets F5";
    EXPECT_NE(std::find(keys.begin(), keys.end(), 0x78u), keys.end()) << "the target still gets F9";
}

// Alt makes Windows report F5 as a system key; the hook takes both kinds.
INSTANTIATE_TEST_SUITE_P(Modifiers, WindowsHotKeys,
                         ::testing::Values(HeldKeys{{}, {}}, HeldKeys{{"Alt_L"}, {"Control_L"}},
                                           HeldKeys{{"Control_L"}, {"Alt_L"}}));

// Windows removes a keyboard hook that missed its time-out and tells no
// one. Taken away behind the listener's back, the hook comes back: F5
// typed into another program still starts clicking, within 5 s, once, and
// F9 then stops it at once.
TEST_F(WindowsAsUsersMeetIt, F5StillStartsClickingAfterWindowsDropsTheHook)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "40", "0"), 0u);
    int installs = ask("drop-hook");
    ASSERT_GE(installs, 1) << "the program took no request";
    press_key("F5");
    EXPECT_TRUE(clicking_starts_within(5s)) << "F5 went unheard once the hook was gone";
    EXPECT_EQ(ask("count-installs"), installs + 1) << "the hook was not installed again";
    press_key("F9");
    std::size_t stopped = target_clicks_after(400ms);
    EXPECT_EQ(target_clicks_after(400ms), stopped) << "F9 did not stop clicking through the new hook";
    // The press heard by the witness alone was acted on once: one start,
    // and nothing undid the stop.
    EXPECT_EQ(target_clicks_after(2s), stopped);
}

// A hook that is only slow (as on a busy machine) is not taken for gone:
// each press is acted on once, when the hook has reported it, and the hook
// is never installed again.
TEST_F(WindowsAsUsersMeetIt, ASlowHookIsNotTakenForGone)
{
    set_program_command({"sh", "-c", "PENDRAVEX_TEST_SLOW_HOOK_MS=600 exec wine \"$0\" 2>>\"$1\"",
                         program_for_tests.string(), reports.string()});
    ASSERT_NE(launch(fs::temp_directory_path(), "40", "0"), 0u);
    int installs = ask("count-installs");
    ASSERT_GE(installs, 1) << "the program took no request";
    press_key("F5");
    EXPECT_TRUE(clicking_starts_within(5s)) << "F5 went unheard";
    press_key("F9");
    std::this_thread::sleep_for(hook_grace + 1s);
    std::size_t stopped = target_clicks_after(0ms);
    EXPECT_EQ(target_clicks_after(1s), stopped) << "F9 did not stop clicking for good";
    EXPECT_EQ(ask("count-installs"), installs) << "a slow hook was taken for gone";
}

// The hook is dropped between F5, which it heard, and F9, which only the
// witness hears: F9 still stops clicking, once the grace has run out, and
// the hook is installed again, once.
TEST_F(WindowsAsUsersMeetIt, F9StillStopsClickingWhenWindowsDropsTheHookAfterF5)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "40", "0"), 0u);
    press_key("F5");
    ASSERT_TRUE(clicking_starts_within(5s));
    int installs = ask("drop-hook");
    ASSERT_GE(installs, 1) << "the program took no request";
    press_key("F9");
    std::this_thread::sleep_for(5s);
    std::size_t stopped = target_clicks_after(0ms);
    EXPECT_EQ(target_clicks_after(1s), stopped) << "F9 did not stop clicking within 5 s";
    EXPECT_EQ(ask("count-installs"), installs + 1) << "the hook was not installed again, once";
}

// The hook gone while it clicks, and F9 held down, its repeats coming as
// long as it is held: clicking stops once the grace has run out, while the
// key is still held, not when it is let go.
TEST_F(WindowsAsUsersMeetIt, F9HeldWithTheHookGoneStopsClickingWhileItIsHeld)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "40", "0"), 0u);
    press_key("F5");
    ASSERT_TRUE(clicking_starts_within(5s));
    ASSERT_GE(ask("drop-hook"), 1) << "the program took no request";
    hold_key("F9");
    auto held_until = std::chrono::steady_clock::now() + hook_grace + 6s;
    // Stopped: no click for 400 ms, ten waits.
    bool stopped_while_held = false;
    for (std::size_t last = target_clicks_after(0ms);
         !stopped_while_held && std::chrono::steady_clock::now() < held_until;) {
        std::size_t now = target_clicks_after(400ms);
        stopped_while_held = now == last;
        last = now;
    }
    release_key("F9");
    EXPECT_TRUE(stopped_while_held) << "clicking went on for as long as F9 was held";
    std::size_t after = target_clicks_after(0ms);
    EXPECT_EQ(target_clicks_after(hook_grace + 500ms), after) << "clicking started again";
}

// The hook misses F5, as Windows passes a press on without a hook that was
// late once, and reports the F9 typed right after it, while the thread that
// hears them is held (as a loaded machine holds it), so that both presses'
// raw input waits behind the hook's report of F9: the F5 the witness heard
// is acted on first, and clicking ends stopped.
TEST_F(WindowsAsUsersMeetIt, AMissedF5ThenAReportedF9EndStopped)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "40", "0"), 0u);
    int installs = ask("miss-next-press");
    ASSERT_GE(installs, 1) << "the program took no request";
    std::size_t running = count_reported("Running");
    ASSERT_EQ(ask("hold-witness 3000"), installs) << "the witness's thread was not held";
    press_key("F5");
    press_key("F9");
    ASSERT_EQ(count_reported("witness thread held"), 0u)
        << "typed after the hold: the case asks nothing of it";
    ASSERT_TRUE(reported_within("witness thread held for 3000 ms", 30s));
    auto resumed = std::chrono::steady_clock::now();
    EXPECT_TRUE(reported_more_within("Running", running, resumed + hook_grace + 5s)) << "F5 was lost";
    std::this_thread::sleep_for(hook_grace + 500ms);
    std::size_t after = target_clicks_after(0ms);
    EXPECT_EQ(target_clicks_after(1s), after) << "clicking was left running: F9 was acted on before F5";
    EXPECT_EQ(ask("count-installs"), installs) << "a hook that missed one press was taken for gone";
}

// The hook's thread held (as paging, a debugger or a loaded machine holds a
// thread; the tests' door holds it on request) for 3 s and for 9 s, with
// F5 and F9 typed in pairs inside the hold, as a user does: the first
// press waits for the hook a grace, and no press after it waits again, as
// the witness knows the hook is gone; clicking ends stopped, and the hook
// is installed again once, on a thread the held one cannot keep waiting.
struct HeldHook {
    std::chrono::milliseconds hold;
    int pairs; // of F5 then F9, 300 ms apart
};

void PrintTo(const HeldHook& c, std::ostream* os)
{
    *os << c.hold.count() << " ms, " << c.pairs << " pairs";
}

class WindowsHeldHook : public WindowsAsUsersMeetIt, public ::testing::WithParamInterface<HeldHook> {};

TEST_P(WindowsHeldHook, CostsOneGraceNotOnePerPress)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "50", "0"), 0u);
    int installs = ask("count-installs");
    std::string hold = "hold-hook " + std::to_string(GetParam().hold.count());
    auto held_at = std::chrono::steady_clock::now();
    ASSERT_EQ(ask(hold.c_str()), installs) << "the hook's thread was not held";
    for (int pair = 0; pair < GetParam().pairs; ++pair) {
        SCOPED_TRACE("pair " + std::to_string(pair + 1));
        // The first pair waits one grace; each after it is acted on at once.
        // (Acted on together, F5 and F9 may leave no click between them:
        // the status line's changes tell that each was acted on.)
        auto limit = pair == 0 ? hook_grace + 2s : 700ms;
        std::size_t running = count_reported("Running"), stopped = count_reported("Stopped");
        press_key("F5");
        auto typed = std::chrono::steady_clock::now();
        ASSERT_LT(typed, held_at + GetParam().hold) << "typed after the hold: the case asks nothing of it";
        std::this_thread::sleep_for(300ms); // a user's quick pair
        press_key("F9");
        EXPECT_TRUE(reported_more_within("Running", running, typed + limit))
            << "F5 not acted on within " << limit.count() << " ms of its press";
        EXPECT_TRUE(reported_more_within("Stopped", stopped, std::chrono::steady_clock::now() + limit))
            << "F9 not acted on";
        std::size_t last = target_clicks_after(0ms);
        EXPECT_EQ(target_clicks_after(200ms), last) << "clicking went on after F9";
    }
    EXPECT_EQ(ask("count-installs"), installs + 1) << "the hook was not installed again, once";
    // Once the held thread runs again, nothing it reports late is acted on.
    ASSERT_TRUE(reported_within("hook thread held for " + std::to_string(GetParam().hold.count()) + " ms",
                                GetParam().hold + 30s));
    std::size_t after = target_clicks_after(0ms);
    EXPECT_EQ(target_clicks_after(1s), after) << "a late report started clicking again";
    std::size_t before = target_clicks_after(0ms);
    press_key("F5");
    EXPECT_TRUE(a_click_within(before, std::chrono::steady_clock::now(), 700ms)) << "F5 after the hold";
    press_key("F9");
    std::size_t stopped = target_clicks_after(400ms);
    EXPECT_EQ(target_clicks_after(300ms), stopped) << "F9 after the hold";
}

INSTANTIATE_TEST_SUITE_P(Held, WindowsHeldHook, ::testing::Values(HeldHook{3000ms, 2}, HeldHook{9000ms, 4}));

// What Windows sends the listener at a change of the session, and to every
// top-level window at a change of power, and whether the hook, which
// Windows may have dropped meanwhile, is installed again at once.
struct SessionEvent {
    const char* what;
    const char* kind; // seam_probe's: "session" or "power"
    unsigned code;
    bool installs_again;
};

TEST_F(WindowsAsUsersMeetIt, TheHookIsInstalledAgainAsTheUserComesBack)
{
    const SessionEvent events[] = {
        {"the session locked", "session", 0x7 /* WTS_SESSION_LOCK */, false},
        {"the session unlocked", "session", 0x8 /* WTS_SESSION_UNLOCK */, true},
        {"a logon", "session", 0x5 /* WTS_SESSION_LOGON */, true},
        {"the console disconnected", "session", 0x2 /* WTS_CONSOLE_DISCONNECT */, false},
        {"the console connected", "session", 0x1 /* WTS_CONSOLE_CONNECT */, true},
        {"a remote connection", "session", 0x3 /* WTS_REMOTE_CONNECT */, true},
        {"a suspend", "power", 0x4 /* PBT_APMSUSPEND */, false},
        {"a resume by itself", "power", 0x12 /* PBT_APMRESUMEAUTOMATIC */, true},
        {"a resume by the user", "power", 0x7 /* PBT_APMRESUMESUSPEND */, true},
    };
    ASSERT_NE(launch(fs::temp_directory_path(), "40", "0"), 0u);
    auto registered = reported();
    EXPECT_NE(std::find(registered.begin(), registered.end(), "session changes registered"), registered.end())
        << "the listener did not register for the session's changes";
    int installs = ask("count-installs");
    ASSERT_GE(installs, 1) << "the program took no request";
    for (const SessionEvent& event : events) {
        SCOPED_TRACE(event.what);
        std::string send = std::string(event.kind) + " " + std::to_string(event.code);
        if (!event.installs_again) {
            ask(send.c_str());
            std::this_thread::sleep_for(500ms);
            EXPECT_EQ(ask("count-installs"), installs) << "installed again for nothing";
            continue;
        }
        ask("drop-hook");
        ask(send.c_str());
        ++installs;
        for (int i = 0; i < 30 && ask("count-installs") != installs; ++i)
            std::this_thread::sleep_for(100ms);
        EXPECT_EQ(ask("count-installs"), installs) << "not installed again at once";
        press_key("F5");
        EXPECT_TRUE(clicking_starts_within(1s)) << "F5, with the hook installed again";
        press_key("F9");
        target_clicks_after(300ms);
    }
    std::this_thread::sleep_for(hook_grace + 1s);
    EXPECT_EQ(ask("count-installs"), installs) << "the witness had to step in: a hook was not back";
}

// The program as shipped (scripts/package-windows' own build, as the zip
// and the installer carry it), its hot keys pressed as users press them:
// after a pause, while it clicks or not. Windows may stop calling a hook
// whose thread has other input waiting once no key has come for a few
// seconds; F5 and F9 must act at once all the same.
class WindowsKeysAfterAPause : public WindowsBuild {
  protected:
    void SetUp() override
    {
        WindowsBuild::SetUp();
        ASSERT_TRUE(fs::exists(shipped_program))
            << "no release build in " << shipped_program << "; make it first: scripts/package-windows";
        set_program_command({"wine", shipped_program.string()});
    }

    // Clicks that come after the key, at the 50 ms wait: those under way
    // when it was pressed and the one the wait under way may end in.
    static constexpr std::size_t clicks_within_one_wait = 3;
    const fs::path shipped_program = PENDRAVEX_WINDOWS_PACKAGE_DIR "/stage/Pendravex/pendravex.exe";
    static constexpr std::chrono::seconds pause{10};
};

class WindowsClickingForLong : public WindowsKeysAfterAPause,
                               public ::testing::WithParamInterface<std::chrono::seconds> {};

TEST_P(WindowsClickingForLong, F9StopsWithinOneWait)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "50", "0"), 0u);
    std::size_t before = target_clicks_after(0ms);
    press_key("F5");
    ASSERT_GT(target_clicks_after(1s), before + 5) << "F5 did not start clicking";
    std::this_thread::sleep_for(GetParam()); // no key meanwhile, only clicks
    std::size_t at_f9 = target_clicks_after(0ms);
    press_key("F9");
    std::size_t after_f9 = target_clicks_after(400ms);
    EXPECT_LE(after_f9 - at_f9, clicks_within_one_wait) << "F9 was acted on late";
    EXPECT_EQ(target_clicks_after(1s), after_f9) << "clicking went on after F9";
}

INSTANTIATE_TEST_SUITE_P(Pauses, WindowsClickingForLong, ::testing::Values(10s, 30s),
                         [](const ::testing::TestParamInfo<std::chrono::seconds>& info) {
                             return "After" + std::to_string(info.param.count()) + "s";
                         });

TEST_F(WindowsKeysAfterAPause, F5StartsWithinOneWait)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "50", "0"), 0u);
    std::this_thread::sleep_for(pause);
    std::size_t before = target_clicks_after(0ms);
    press_key("F5");
    EXPECT_GT(target_clicks_after(300ms), before) << "F5 was acted on late, or not at all";
    press_key("F9");
    std::size_t stopped = target_clicks_after(400ms);
    EXPECT_EQ(target_clicks_after(1s), stopped);
}

// F5 then F9 0.7 s apart, after a pause: one start, and one stop.
TEST_F(WindowsKeysAfterAPause, F5ThenF9GiveOneStartAndOneStop)
{
    ASSERT_NE(launch(fs::temp_directory_path(), "50", "0"), 0u);
    std::this_thread::sleep_for(pause);
    std::size_t before = target_clicks_after(0ms);
    press_key("F5");
    std::size_t at_f9 = target_clicks_after(700ms);
    press_key("F9");
    EXPECT_GE(at_f9, before + 8) << "F5 did not start clicking at once";
    std::size_t after_f9 = target_clicks_after(400ms);
    EXPECT_LE(after_f9 - at_f9, clicks_within_one_wait) << "F9 was acted on late";
    EXPECT_EQ(target_clicks_after(2s), after_f9) << "clicking went on after F9";
}

} // namespace
