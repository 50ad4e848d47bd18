#include "orca_session.h"

#include "screen_reader.h"

#include <atspi/atspi.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Whether an application of that name is on the accessibility bus.
bool application_listed(const std::string& name)
{
    AtspiAccessible* desktop = atspi_get_desktop(0);
    gint apps = atspi_accessible_get_child_count(desktop, nullptr);
    bool found = false;
    for (gint a = 0; a < apps && !found; ++a) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, nullptr);
        if (!app)
            continue;
        found = name_of(app) == name;
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

} // namespace

bool orca_session::start(std::chrono::milliseconds limit)
{
    char dir_template[] = "/tmp/pendravex-orca-XXXXXX";
    if (!mkdtemp(dir_template))
        return false;
    home = dir_template;
    process = fork();
    if (process == 0) {
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        setenv("HOME", home.c_str(), 1);
        for (const char* dir : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            unsetenv(dir);
        std::string debug_file = "--debug-file=" + (home / "speech.log").string();
        execlp("orca", "orca", "--replace", debug_file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return process > 0 && pump_until([] { return application_listed("orca"); }, limit);
}

std::vector<std::string> orca_session::stop_and_read_speech()
{
    if (process > 0) {
        kill(process, SIGTERM);
        // It shuts down in its own time, writing out its record as it ends.
        bool ended = false;
        for (auto until = std::chrono::steady_clock::now() + 20s;
             !ended && std::chrono::steady_clock::now() < until;)
            if (!(ended = waitpid(process, nullptr, WNOHANG) == process))
                std::this_thread::sleep_for(50ms);
        if (!ended) {
            kill(process, SIGKILL);
            waitpid(process, nullptr, 0);
        }
        process = -1;
    }
    // "SPEECH OUTPUT: 'text'" and, for a key echoed, "SPEECH OUTPUT: 'key' voice".
    std::vector<std::string> spoken;
    std::ifstream log(home / "speech.log");
    const std::string marker = "SPEECH OUTPUT: '";
    for (std::string line; std::getline(log, line);) {
        auto at = line.find(marker);
        if (at == std::string::npos)
            continue;
        // What follows the text: its voice ("{'established': False}").
        std::string text = line.substr(at + marker.size());
        text = text.substr(0, text.find("{'"));
        text = text.substr(0, text.find_last_not_of(' ') + 1);
        if (!text.empty() && text.back() == '\'')
            text.pop_back();
        spoken.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    return spoken;
}

orca_session::~orca_session()
{
    stop_and_read_speech();
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

std::string first_unspoken(const std::vector<std::string>& spoken, const std::vector<std::string>& wanted)
{
    auto next = spoken.begin();
    for (const std::string& text : wanted) {
        next = std::find_if(next, spoken.end(),
                            [&](const std::string& s) { return s.find(text) != std::string::npos; });
        if (next == spoken.end())
            return text;
        ++next;
    }
    return {};
}
