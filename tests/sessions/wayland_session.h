#pragma once

// Runs a command, in a child process the caller has forked, as part of a
// Wayland session: the compositor's socket named, and no X display unless
// one is given (as XWayland would be).

#include "run_to_end.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

[[noreturn]] inline void exec_in_wayland_session(const std::vector<std::string>& command,
                                                 const std::string& runtime_dir,
                                                 const std::string& wayland_display,
                                                 const char* x_display = nullptr)
{
    if (x_display)
        setenv("DISPLAY", x_display, 1);
    else
        unsetenv("DISPLAY");
    setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
    setenv("WAYLAND_DISPLAY", wayland_display.c_str(), 1);
    exec_command(command);
}
