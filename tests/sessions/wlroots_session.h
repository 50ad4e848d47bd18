#pragma once

// The sessions of the compositors that offer the wlroots virtual pointer:
// sway, labwc and Miriway, each run headless as nobody (sway refuses to run
// as root) in the session's runtime directory, with no portal and no X
// display; the program clicks through the virtual pointer there. F5 and F9 are bound in the compositor's
// configuration to the program's actions, as the README has users of these
// desktops bind them. The bound commands run as nobody and reach the
// program over the session bus: cases that press them run under
// run-with-session-bus with shared-session-bus.conf, which lets every user
// on the bus.

#include "desktop_session.h"
#include "line_reader.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A bound command as the compositor runs it: the program's action through
// GLib's tool, as the README gives it.
inline std::string action_command(const char* action)
{
    return std::string("gapplication action " PENDRAVEX_APP_ID " ") + action;
}

class WlrootsSession : public DesktopSession {
  protected:
    void SetUp() override
    {
        DesktopSession::SetUp();
        if (HasFatalFailure())
            return;
        passwd* nobody = getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        ASSERT_EQ(chown(runtime_dir.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }

    // A wlroots compositor, headless, as nobody; then a keyboard that stays.
    // The headless seat has no keyboard of its own; each wtype brings one for
    // as long as it runs. One that stays keeps the seat's keyboard, and with
    // it every window's, in place between the keys typed.
    void start_compositor(const std::vector<std::string>& command)
    {
        start_as_nobody({"WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"},
                        command);
        ASSERT_FALSE(HasFatalFailure());
        start({"wtype", "-s", "600000"});
    }

    // A compositor as nobody, with these settings (NAME=VALUE) besides the
    // session's, until its socket is there.
    void start_as_nobody(const std::vector<std::string>& settings, const std::vector<std::string>& command)
    {
        std::vector<std::string> words{"env"};
        words.insert(words.end(), settings.begin(), settings.end());
        words.insert(words.end(), {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
        words.insert(words.end(), command.begin(), command.end());
        start(words);
        ASSERT_TRUE(pump_until([&] { return !(wayland_display = compositor_socket()).empty(); }, 30s))
            << command[0] << " did not start";
    }

    // The socket the compositor made, whichever number it took.
    std::string compositor_socket()
    {
        for (const auto& entry : fs::directory_iterator(runtime_dir)) {
            std::string name = entry.path().filename().string();
            if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos)
                return name;
        }
        return {};
    }

    // A command in the session, to its end; its exit status.
    int run(const std::vector<std::string>& command)
    {
        pid_t child = start(command);
        int status = -1;
        waitpid(child, &status, 0);
        children.erase(std::remove(children.begin(), children.end(), child), children.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Types keys into the focused window: wtype's own arguments.
    void type(const std::vector<std::string>& keys)
    {
        std::vector<std::string> command{"wtype"};
        command.insert(command.end(), keys.begin(), keys.end());
        ASSERT_EQ(run(command), 0) << "wtype failed";
        std::this_thread::sleep_for(150ms);
    }

    // wtype names keys as XKB does; the tests' keys are these.
    void type_key(unsigned code) override
    {
        const char* name = code == KEY_F5 ? "F5" : code == KEY_F6 ? "F6" : code == KEY_F9 ? "F9" : nullptr;
        ASSERT_NE(name, nullptr) << "no name here for key " << code;
        type({"-k", name});
    }

    // Waits until the target has, or has not, the keyboard focus.
    bool target_comes_to(bool focused)
    {
        return pump_until([&] { return (read_target(), target_focused == focused); }, 30s);
    }

    // Whether the program has ended within the limit; its status if so.
    bool program_exited_within(std::chrono::milliseconds limit, int& status)
    {
        bool ended = pump_until([&] { return waitpid(program, &status, WNOHANG) == program; }, limit);
        if (ended) {
            children.erase(std::remove(children.begin(), children.end(), program), children.end());
            program = -1;
        }
        return ended;
    }
};

// sway: clicks go to the window under the cursor, keys to the window that has
// the focus, each moved on its own through sway's commands.
class SwaySession : public WlrootsSession {
  protected:
    void SetUp() override
    {
        WlrootsSession::SetUp();
        if (HasFatalFailure())
            return;
        fs::path config = runtime_dir / "sway.config";
        std::ofstream(config) << "output HEADLESS-1 resolution 1280x720\nxwayland disable\n"
                                 "focus_follows_mouse no\n"
                                 "bindsym F5 exec "
                              << action_command("start-clicking") << "\nbindsym F9 exec "
                              << action_command("stop-clicking") << "\n";
        chmod(config.c_str(), 0644);
        start_compositor({"sway", "-c", config.string()});
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(pump_until([&] { return !ipc_socket().empty(); }, 30s))
            << "sway's IPC socket did not appear";
    }

    std::string ipc_socket()
    {
        for (const auto& entry : fs::directory_iterator(runtime_dir))
            if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0)
                return entry.path().string();
        return {};
    }

    int swaymsg(const std::string& message)
    {
        return run({"swaymsg", "-s", ipc_socket(), message});
    }

    std::string swaymsg_tree()
    {
        std::string command = "swaymsg -s " + ipc_socket() + " -t get_tree";
        FILE* out = popen(command.c_str(), "r");
        std::string text;
        char buffer[4096];
        while (out && std::fgets(buffer, sizeof buffer, out))
            text += buffer;
        if (out)
            pclose(out);
        return text;
    }

    // The tests' window, tiled: it takes the left half of the screen, a
    // window opened after it the right.
    void start_tiled_click_target()
    {
        start({CLICK_TARGET_BINARY}, &target_output);
        ASSERT_TRUE(pump_until([&] { return (read_target(), target_ready); }, 20s))
            << "the target did not show";
    }
};

// labwc has no command interface to place windows or the cursor: the
// target, fullscreen, covers the output, so that it lies under the cursor;
// the program's window opens over it and takes the focus, and a click gives
// it back to the target, as labwc focuses what is clicked.
class LabwcSession : public WlrootsSession {
  protected:
    void SetUp() override
    {
        WlrootsSession::SetUp();
        if (HasFatalFailure())
            return;
        fs::create_directories(runtime_dir / "labwc");
        std::ofstream(runtime_dir / "labwc/rc.xml")
            << "<?xml version=\"1.0\"?>\n<labwc_config><keyboard>\n"
               "<keybind key=\"F5\"><action name=\"Execute\" command=\""
            << action_command("start-clicking")
            << "\"/></keybind>\n"
               "<keybind key=\"F9\"><action name=\"Execute\" command=\""
            << action_command("stop-clicking") << "\"/></keybind>\n</keyboard></labwc_config>\n";
        start_compositor({"labwc", "-C", (runtime_dir / "labwc").string()});
    }
};

// Miriway, Mir's own desktop, on Mir's virtual display, which needs no GPU.
// It gives programs the wlroots virtual pointer only where its configuration
// adds it (add-wayland-extensions, in miriway-shell.config), and runs a
// command for an unmodified key bound in its live settings (command_plain,
// in miriway-shell.settings): both written as the README has Miriway's
// users write them, in the user's configuration folder. (Mir reads only the
// first miriway-shell.config it finds: here the tests' own.) Keys are typed
// on the tests' own keyboard, which has the standard keymap, so that each
// key's code means the same key in Mir's own keymap too: Mir does not
// reliably read wtype's keys in the keymap wtype sends (one of its own
// making, where the first key typed has code 1), and Miriway's bindings
// then see other keys.
class MiriwaySession : public WlrootsSession {
  protected:
    static constexpr int output_width = 1280;
    static constexpr int output_height = 720;

    void SetUp() override
    {
        WlrootsSession::SetUp();
        if (HasFatalFailure())
            return;
        // Miriway writes its settings back to the folder: nobody's.
        fs::path config = runtime_dir / "config";
        fs::create_directories(config);
        // The tests' own keyboard needs the virtual keyboard, which no
        // user's configuration asks for.
        std::ofstream(config / "miriway-shell.config")
            << "add-wayland-extensions=zwlr_virtual_pointer_manager_v1:zwp_virtual_keyboard_manager_v1\n";
        std::ofstream(config / "miriway-shell.settings")
            << "command_plain=F5:" << action_command("start-clicking")
            << "\ncommand_plain=F9:" << action_command("stop-clicking") << "\n";
        passwd* nobody = getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        for (const fs::path& path :
             {config, config / "miriway-shell.config", config / "miriway-shell.settings"})
            ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << path;
        const std::string size = std::to_string(output_width) + "x" + std::to_string(output_height);
        start_as_nobody({"XDG_CONFIG_HOME=" + config.string(), "HOME=" + runtime_dir.string()},
                        {"miriway-shell", "--platform-display-libs=mir:virtual", "--virtual-output", size});
        ASSERT_FALSE(HasFatalFailure());
        int said = -1;
        start({VIRTUAL_INPUT_BINARY, std::to_string(output_width), std::to_string(output_height)}, &said, {},
              nullptr, &input);
        std::string pending;
        bool ready = pump_until(
            [&] {
                std::vector<std::string> lines = read_complete_lines(said, pending);
                return std::find(lines.begin(), lines.end(), "ready") != lines.end();
            },
            10s);
        close(said);
        ASSERT_TRUE(ready) << "Miriway gave the tests no keyboard and pointer";
        // Orders to a keyboard that has ended fail, rather than end the tests.
        std::signal(SIGPIPE, SIG_IGN);
    }

    void TearDown() override
    {
        if (input >= 0)
            close(input);
        WlrootsSession::TearDown();
    }

    // One order to the tests' keyboard and pointer.
    void order(const std::string& line)
    {
        std::string whole = line + "\n";
        ASSERT_EQ(write(input, whole.data(), whole.size()), static_cast<ssize_t>(whole.size()));
    }

    void type_key(unsigned code) override
    {
        order("press " + std::to_string(code));
        order("release " + std::to_string(code));
        std::this_thread::sleep_for(100ms);
    }

    // A key with a modifier held, as Ctrl+A.
    void type_with(unsigned modifier, unsigned code)
    {
        order("press " + std::to_string(modifier));
        type_key(code);
        order("release " + std::to_string(modifier));
    }

    // A field's whole text replaced by these digits, typed as a user types them.
    void replace_field_text(const std::string& digits)
    {
        type_with(KEY_LEFTCTRL, KEY_A);
        static constexpr unsigned digit_keys[] = {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4,
                                                  KEY_5, KEY_6, KEY_7, KEY_8, KEY_9};
        for (char digit : digits)
            type_key(digit_keys[digit - '0']);
    }

    void move_cursor_to(int x, int y)
    {
        order("move " + std::to_string(x) + " " + std::to_string(y));
        std::this_thread::sleep_for(100ms);
    }

    int input = -1;
};
