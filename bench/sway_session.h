#pragma once

// sway's own session, for the benchmark: sway run headless as nobody (it
// refuses to run as root) in the session's runtime directory, no portal; the
// program clicks through the wlroots virtual pointer there.

#include "desktop_session.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class Sway : public DesktopSession {
  protected:
    void SetUp() override
    {
        DesktopSession::SetUp();
        if (HasFatalFailure())
            return;
        passwd* nobody = getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        ASSERT_EQ(chown(runtime_dir.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        fs::path config = runtime_dir / "sway.config";
        std::ofstream(config) << "output HEADLESS-1 resolution 1280x720\nxwayland disable\n";
        chmod(config.c_str(), 0644);
        start({"env", "WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "setpriv",
               "--reuid=nobody", "--regid=nogroup", "--clear-groups", "sway", "-c", config.string()});
        ASSERT_TRUE(pump_until([&] { return !(wayland_display = compositor_socket()).empty(); }, 30s))
            << "sway did not start";
    }

    // The socket sway made, whichever number it took.
    std::string compositor_socket()
    {
        for (const auto& entry : fs::directory_iterator(runtime_dir)) {
            std::string name = entry.path().filename().string();
            if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos)
                return name;
        }
        return {};
    }

    // wtype names keys as XKB does; the tests' keys are these.
    void type_key(unsigned code) override
    {
        const char* name = code == KEY_F5 ? "F5" : code == KEY_F6 ? "F6" : code == KEY_F9 ? "F9" : nullptr;
        ASSERT_NE(name, nullptr) << "no name here for key " << code;
        int status = -1;
        waitpid(start({"wtype", "-k", name}), &status, 0);
        children.pop_back();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wtype failed";
    }
};
