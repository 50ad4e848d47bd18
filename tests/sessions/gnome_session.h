#pragma once

// GNOME's own Wayland session, for the tests and the benchmark: its
// compositor (mutter, or gnome-shell where installed) run headless with no
// X display, GNOME's own portal backend and the real portal frontend, its
// dialogs answered through AT-SPI as a user of a screen reader would; the
// tests' own keys and pointer moves go through the compositor's
// remote-desktop service, as from real devices.

#include "desktop_session.h"
#include "x_session.h"

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string no_way_notice = "No clicks here: this desktop offers no way in";
const std::string refused_notice = "No clicks: refused; restart to be asked again";
const char* const gnome_backend = "org.freedesktop.impl.portal.desktop.gnome";
const char* const stand_in_name = "org.freedesktop.impl.portal.desktop.pendravextest";
const char* const mutter_remote_desktop = "org.gnome.Mutter.RemoteDesktop";
const fs::path gnome_portal = "/usr/share/xdg-desktop-portal/portals/gnome.portal";
const fs::path stand_in_shortcuts =
    PENDRAVEX_SOURCE_DIR "/tests/sessions/portal/pendravex-test-shortcuts.portal";
const fs::path stand_in_remote_desktop =
    PENDRAVEX_SOURCE_DIR "/tests/sessions/portal/pendravex-test-remote-desktop.portal";

// The cases during which GNOME's own backend died of a signal.
inline std::vector<std::string> cases_with_crashed_backend;

inline bool gnome_shell_installed()
{
    return fs::exists("/usr/bin/gnome-shell");
}

inline bool gnome_binds_shortcuts()
{
    std::ifstream description(gnome_portal);
    std::string text((std::istreambuf_iterator<char>(description)), std::istreambuf_iterator<char>());
    return text.find("GlobalShortcuts") != std::string::npos;
}

class Gnome : public DesktopSession {
  protected:
    void SetUp() override
    {
        DesktopSession::SetUp();
        if (HasFatalFailure())
            return;
        add_environment("XDG_CURRENT_DESKTOP", "GNOME");
        std::vector<std::string> compositor{"mutter",   "--headless",        "--wayland",
                                            "--no-x11", "--virtual-monitor", "1280x720"};
        if (gnome_shell_installed()) {
            // gnome-shell asks the system bus for logind and the like; an
            // empty one of its own keeps it from the machine's.
            start({"dbus-daemon", "--session", "--nofork",
                   "--address=unix:path=" + (runtime_dir / "system_bus").string()});
            ASSERT_TRUE(pump_until([&] { return fs::exists(runtime_dir / "system_bus"); }, 30s));
            add_environment("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (runtime_dir / "system_bus").string());
            compositor[0] = "gnome-shell";
            compositor.push_back("--unsafe-mode"); // lets the tests end remote control as its indicator does
        }
        // Its input topic says which device each button came from, should
        // clicks not arrive.
        start_logged(compositor, "compositor.log", {{"MUTTER_DEBUG", "input"}});
        ASSERT_TRUE(pump_until([&] { return fs::exists(runtime_dir / wayland_display); }, 30s))
            << compositor[0] << " did not start";
        // GNOME's backend offers remote control only once the compositor's
        // own service is there.
        await_name(mutter_remote_desktop, "the compositor's remote desktop");
        // GNOME's dialog for shortcuts comes from a service the bus starts.
        export_environment_to_bus();
        open_input_devices();
        ASSERT_FALSE(HasFatalFailure());
        // Until its start-up animation has ended, gnome-shell lays a pane
        // over the whole screen that takes every click.
        if (gnome_shell_installed()) {
            ASSERT_TRUE(pump_until(
                [&] { return eval_in_shell("Main.layoutManager._startingUp", true) == "false"; }, 60s))
                << "gnome-shell's start-up never ended" << describe_shell();
        }
        // gnome-shell starts in the overview, which keeps the keyboard.
        type_key(KEY_ESC);
    }

    void TearDown() override
    {
        note_backend_crash();
        DesktopSession::TearDown();
    }

    // GNOME's backend (43 and 48 alike) now and then dies of a segmentation
    // fault as one of its dialogs closes: GTK 4, answering an AT-SPI question
    // about the application's windows, builds its reply from a window that
    // has none any more. The tests ask only the dialog itself until it has
    // gone (press_and_await_close) and look for the program's window in the
    // program alone, which made it rare; should it still happen, the session
    // dies with the backend, the program rightly says that no clicks can be
    // sent, and a user would start it again. Such a case is noted here and
    // run once more (see main).
    void note_backend_crash()
    {
        int status = 0;
        if (backend <= 0 || waitpid(backend, &status, WNOHANG) != backend)
            return;
        children.erase(std::remove(children.begin(), children.end(), backend), children.end());
        if (!WIFSIGNALED(status))
            return;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        cases_with_crashed_backend.push_back(std::string(test->test_suite_name()) + "." + test->name());
        std::printf("GNOME's portal backend died of signal %d (%s) during this case\n", WTERMSIG(status),
                    strsignal(WTERMSIG(status)));
    }

    // A keyboard and a pointer of the tests' own, from the compositor's
    // remote-desktop service. A new device's very first event may be lost
    // while the compositor adds it; so one is sent that matters to nobody.
    void open_input_devices()
    {
        GVariant* created = call_on_bus(mutter_remote_desktop, "/org/gnome/Mutter/RemoteDesktop",
                                        mutter_remote_desktop, "CreateSession", nullptr);
        ASSERT_NE(created, nullptr);
        const gchar* path = nullptr;
        g_variant_get(created, "(&o)", &path);
        input_session = path;
        g_variant_unref(created);
        GVariant* started = call_on_bus(mutter_remote_desktop, input_session.c_str(),
                                        "org.gnome.Mutter.RemoteDesktop.Session", "Start", nullptr);
        ASSERT_NE(started, nullptr);
        g_variant_unref(started);
        type_key(KEY_LEFTSHIFT);
    }

    void type_key(unsigned code) override
    {
        for (bool pressed : {true, false})
            notify_input("NotifyKeyboardKeycode",
                         g_variant_new("(ub)", code, static_cast<gboolean>(pressed)));
        std::this_thread::sleep_for(100ms);
    }

    // Sends one event through the tests' own remote-desktop session.
    void notify_input(const char* method, GVariant* arguments)
    {
        GVariant* reply = call_on_bus(mutter_remote_desktop, input_session.c_str(),
                                      "org.gnome.Mutter.RemoteDesktop.Session", method, arguments);
        if (reply)
            g_variant_unref(reply);
    }

    // A user puts the pointer on the window to click into. The window has
    // it once the compositor has sent it there (wl_pointer.enter), which it
    // does at a motion. The target says it is ready once it has drawn, and
    // gnome-shell 48 may not yet show it then: a move landing before finds
    // the background or the top bar under the pointer, and the target, once
    // shown under the still pointer, gets no enter, nor any click, until the
    // pointer moves again (though gnome-shell's own pick finds it there, and
    // a click focuses it). So, once on the target, the pointer is moved a
    // little, aside and back, until the target says it has it.
    void move_pointer_onto_target()
    {
        bring_pointer_to_target();
        if (HasFatalFailure())
            return;
        auto has_pointer = [&] { return (read_target(), target_has_pointer()); };
        for (int step = 0; step < 20 && !pump_until(has_pointer, 1s); ++step) {
            double aside = step % 2 == 0 ? 5.0 : -5.0;
            notify_input("NotifyPointerMotionRelative", g_variant_new("(dd)", aside, aside));
        }
        ASSERT_TRUE(has_pointer()) << "the target never had the pointer" << describe_screen();
    }

    // A headless mutter or gnome-shell has no pointer position until the
    // pointer first moves; a small first move gives it one.
    void bring_pointer_to_target()
    {
        notify_input("NotifyPointerMotionRelative", g_variant_new("(dd)", 5.0, 5.0));
        if (!gnome_shell_installed())
            return;
        // gnome-shell then has it in the top left corner, or puts it in the
        // middle of the screen once its start-up has ended. Near the corner,
        // gnome-shell 50 was seen to keep only one axis of a move away from
        // the edge the pointer lay on, and at times to take it as a push into
        // its hot corner and open the overview; so along an edge the pointer
        // goes along it first. It is brought to the target's upper left, one
        // move at a time, each given time to land.
        for (int tries = 0; tries < 6; ++tries) {
            int x = 0;
            int y = 0;
            std::string at = eval_in_shell("global.get_pointer().slice(0, 2)");
            ASSERT_EQ(std::sscanf(at.c_str(), "[%d,%d]", &x, &y), 2)
                << "gnome-shell says the pointer is at " << at;
            bool near_x = std::abs(x - 200) < 20;
            bool near_y = std::abs(y - 200) < 20;
            if (near_x && near_y)
                return;
            bool along_top = y <= 0 && !near_x;
            bool along_left = !along_top && x <= 0 && !near_y;
            notify_input("NotifyPointerMotionRelative",
                         g_variant_new("(dd)", along_left ? 0.0 : 200.0 - x, along_top ? 0.0 : 200.0 - y));
            std::this_thread::sleep_for(300ms);
        }
        ADD_FAILURE() << "the pointer does not come to the target's upper left" << describe_shell();
    }

    // The target, with the pointer on it and, as after a click of the
    // right button (which it does not count), the keyboard focus.
    void start_click_target()
    {
        DesktopSession::start_click_target();
        move_pointer_onto_target();
        ASSERT_FALSE(HasFatalFailure());
        for (bool pressed : {true, false})
            notify_input("NotifyPointerButton",
                         g_variant_new("(ib)", BTN_RIGHT, static_cast<gboolean>(pressed)));
        pump_until([&] { return (read_target(), target_focused); }, 30s);
    }

    // From now on gnome-shell notes each new remote-access session (the
    // tests' own input session comes before), so that it can end them as
    // its own indicator's Stop ends one: through the session's handle.
    // gnome-shell runs JavaScript sent to it only in its unsafe mode, which
    // the tests start it in.
    void note_new_remote_access()
    {
        eval_in_shell("const controller = global.backend.get_remote_access_controller();"
                      "globalThis.pendravexTestHandles = [];"
                      "controller.connect('new-handle', (_, h) => globalThis.pendravexTestHandles.push(h));");
    }

    void end_noted_remote_access()
    {
        std::string ended = eval_in_shell("globalThis.pendravexTestHandles.forEach(h => h.stop());"
                                          "globalThis.pendravexTestHandles.length");
        EXPECT_EQ(ended, "1") << "gnome-shell saw no session of the program's, or several";
    }

    // GNOME's backend answers the program once the user has added the
    // shortcuts, and has gnome-shell grab their keys after that: on a busy
    // machine a key typed as soon as the program has its answer may still
    // reach the focused window. Waits until gnome-shell has a binding for
    // each key (an evdev code; X keycodes are 8 more).
    void await_keys_bound_in_shell(std::initializer_list<unsigned> codes)
    {
        for (unsigned code : codes) {
            std::string script = "global.display.get_keybinding_action(" + std::to_string(code + 8) + ", 0)";
            EXPECT_TRUE(pump_until([&] { return eval_in_shell(script.c_str()) != "0"; }, 20s))
                << "gnome-shell never bound the key " << code;
        }
    }

    // What gnome-shell shows where the pointer is: for a message when
    // clicks do not arrive.
    std::string describe_shell()
    {
        if (!gnome_shell_installed())
            return {};
        return "\n  gnome-shell: " +
               eval_in_shell(
                   "const [x, y] = global.get_pointer();"
                   "const under = global.stage.get_actor_at_pos(1, x, y);"
                   "const d = a => `${a} ${a.constructor.name} at ${a.get_position()} size ${a.get_size()}"
                   " reactive ${a.reactive} visible ${a.visible} name ${a.name}`;"
                   "`pointer at ${x},${y} over ${d(under)} in ${under?.get_parent()};"
                   " uiGroup holds ${Main.layoutManager.uiGroup.get_children().filter(a => a.reactive && "
                   "a.visible).map(d).join(', ')};"
                   " overview ${Main.overview.visible}; modal ${Main.modalCount};"
                   " focus ${global.display.focus_window?.get_title()}; windows ` +"
                   "global.get_window_actors().map(a => { const w = a.meta_window;"
                   " const r = w.get_frame_rect();"
                   " return `${w.get_title()} ${r.x},${r.y} ${r.width}x${r.height}"
                   " fullscreen ${w.is_fullscreen()} layer ${w.get_layer()}`; }).join('; ')");
    }

    // Why clicks may not have arrived: what is under the pointer, and the
    // windows shown.
    std::string describe_screen()
    {
        read_target();
        return describe_shell() + "; the target " + (target_has_pointer() ? "has" : "does not have") +
               " the pointer (" + pointer_events + "); the windows shown:" + describe_windows() +
               "\nThe compositor said:\n" + log_excerpt(runtime_dir / "compositor.log", 20);
    }

    // What gnome-shell says the script gave; quietly, an empty text where it
    // cannot run it (not yet, early in its start).
    std::string eval_in_shell(const char* script, bool quiet = false)
    {
        GVariant* reply = call_on_bus("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                                      g_variant_new("(s)", script), quiet);
        if (!reply) {
            if (!quiet)
                ADD_FAILURE() << "gnome-shell did not run the script";
            return {};
        }
        gboolean ran = false;
        const gchar* result = nullptr;
        g_variant_get(reply, "(b&s)", &ran, &result);
        std::string text = ran || !quiet ? result : "";
        g_variant_unref(reply);
        if (!quiet) {
            EXPECT_TRUE(ran) << script << ": " << text;
        }
        return text;
    }

    std::string input_session;
    pid_t backend = -1; // GNOME's backend, once started

    // GNOME's backend, and the frontend using it (with the tests' shortcuts
    // stand-in, if asked, where GNOME has none).
    void start_portal(bool with_stand_in_shortcuts = false)
    {
        // gnome-shell 50's notification service has the bus start the portal
        // as the shell starts; that frontend would start GNOME's backend
        // again each time it is ended, so it is ended first.
        end_started_by_bus("/usr/libexec/xdg-desktop-portal", portal_frontend_name);
        start_service({"/usr/libexec/xdg-desktop-portal-gnome"}, gnome_backend, "GNOME's portal backend");
        backend = owner_of(gnome_backend);
        std::vector<fs::path> portals{gnome_portal};
        if (with_stand_in_shortcuts) {
            start_stand_in();
            portals.push_back(stand_in_shortcuts);
        }
        start_frontend(portals_folder(portals));
    }

    // The stand-in plays GNOME's backend, granting at once, so that it can end
    // the session as the indicator's Stop would; clicks of 40 ms arrive.
    void start_clicking_through_stand_in()
    {
        start_stand_in();
        start_frontend(portals_folder({stand_in_remote_desktop}));
        start_program();
        start_click_target();
        fill_in("Delay (ms):", "40");
        fill_in("Variance (ms):", "0");
        press("Start (F5)");
        ASSERT_TRUE(clicks_reach(3)) << "clicks did not arrive" << describe_window() << describe_screen()
                                     << "\nThe stand-in said:\n"
                                     << log_excerpt(runtime_dir / "stand-in.log", 20);
    }

    void start_stand_in(const environment& extra = {})
    {
        start_service({"/usr/bin/python3", PENDRAVEX_SOURCE_DIR "/tests/sessions/portal/test_backend.py"},
                      stand_in_name, "the tests' stand-in backend", extra, "stand-in.log");
    }

    // The frontend with no desktop backend at all: it offers neither remote
    // desktop nor shortcuts.
    void start_portal_without_backends()
    {
        start_frontend(portals_folder({}));
    }

    // GNOME asks before the program's window opens: its dialog's switch
    // "Allow remote interaction", then Share; or Cancel.
    void answer_remote_desktop_dialog(bool allow)
    {
        AtspiAccessible* dialog = await_window({"Remote desktop", "Remote Desktop"}, 30s);
        ASSERT_NE(dialog, nullptr) << "GNOME did not ask; the windows shown:" << describe_windows();
        std::vector<control> controls = controls_of(dialog);
        if (allow) {
            const control* interaction = find_switch(controls, {"Allow remote interaction"});
            ASSERT_NE(interaction, nullptr) << "the dialog shows " << describe(controls);
            ASSERT_TRUE(act_on(*interaction));
            ASSERT_TRUE(pump_until([&] { return is_checked(*interaction); }, 30s));
        }
        const control* button = find_named(controls, ATSPI_ROLE_PUSH_BUTTON, {allow ? "Share" : "Cancel"});
        ASSERT_NE(button, nullptr) << "the dialog shows " << describe(controls);
        press_and_await_close(dialog, *button);
    }

    // From 48 on, GNOME asks whether to add the shortcuts, showing their keys.
    void answer_shortcuts_dialog(bool add)
    {
        AtspiAccessible* dialog = await_window({"Add Keyboard Shortcuts"}, 30s);
        ASSERT_NE(dialog, nullptr) << "GNOME did not ask about the shortcuts; the windows shown:"
                                   << describe_windows();
        std::vector<control> controls = controls_of(dialog);
        for (const char* shown : {"Start clicking", "F5", "Stop clicking", "F9"})
            EXPECT_NE(find_control(controls, ATSPI_ROLE_LABEL, shown), nullptr) << shown;
        const control* button = find_named(controls, ATSPI_ROLE_PUSH_BUTTON, {add ? "Add" : "Cancel"});
        ASSERT_NE(button, nullptr) << "the dialog shows " << describe(controls);
        press_and_await_close(dialog, *button);
    }

    // Presses a dialog's button, then waits until the dialog itself says it
    // has gone, before anything asks its application about its windows: GTK
    // 4 (GNOME's backend) may crash answering that while a window closes.
    void press_and_await_close(AtspiAccessible* dialog, const control& button)
    {
        ASSERT_TRUE(act_on(button));
        pump_until([&] { return !is_shown(dialog); }, 5s);
    }

    static bool is_shown(AtspiAccessible* window)
    {
        AtspiStateSet* states = atspi_accessible_get_state_set(window);
        bool shown = !atspi_state_set_contains(states, ATSPI_STATE_DEFUNCT) &&
                     (atspi_state_set_contains(states, ATSPI_STATE_VISIBLE) ||
                      atspi_state_set_contains(states, ATSPI_STATE_SHOWING));
        g_object_unref(states);
        return shown;
    }

    void start_program_asked(bool allow)
    {
        launch_program();
        answer_remote_desktop_dialog(allow);
        if (!HasFatalFailure() && gnome_binds_shortcuts())
            answer_shortcuts_dialog(true);
        if (!HasFatalFailure())
            await_program_window();
    }
};

// Calls a method of the stand-in's test interface.
inline GVariant* call_stand_in(const char* method, GVariant* arguments)
{
    return call_on_bus(stand_in_name, "/org/freedesktop/portal/desktop", "org.pendravex.TestBackend", method,
                       arguments);
}
