/*
 * Runs Orca as a child process whose debug record goes to a pseudo-terminal, and turns that record
 * into a list of utterances that callers can wait on. The reader thread begun by start() parses
 * the lines, updates the shared lists and flags under lock, and signals heard, on which the waits
 * sleep. A caller takes spoken_count() before a step and passes it as first afterwards, so that
 * earlier speech does not match. stop() ends the process, then the thread, then closes the
 * terminal, in that order.
 */
#include "orca_session.h"

#include "line_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// What Orca logs just before its event loop starts: Orca 43, and 44 on.
const char* const listening_marks[] = {"ORCA: Starting registry", "ORCA: Starting Atspi main event loop"};

// An utterance from a line of the record, "SPEECH OUTPUT: 'text'" and,
// for a key echoed, "SPEECH OUTPUT: 'key' voice"; false for other lines.
bool utterance_in(const std::string& line, std::string& text)
{
    const std::string marker = "SPEECH OUTPUT: '";
    auto at = line.find(marker);
    if (at == std::string::npos)
        return false;
    // What follows the text: its voice ("{'established': False}").
    text = line.substr(at + marker.size());
    // For "Start button' {'established': False}" this leaves "Start button' "; the trim, the
    // dropped quote and the second trim then give "Start button". With no voice, find() returns
    // npos and the whole text stays.
    text = text.substr(0, text.find("{'"));
    text = text.substr(0, text.find_last_not_of(' ') + 1);
    if (!text.empty() && text.back() == '\'')
        text.pop_back();
    text = text.substr(0, text.find_last_not_of(' ') + 1);
    return true;
}

} // namespace

bool orca_session::start(std::chrono::milliseconds limit)
{
    char dir_template[] = "/tmp/pendravex-orca-XXXXXX";
    if (!mkdtemp(dir_template))
        return false;
    home = dir_template;
    // A terminal in raw mode: Python writes a terminal line by line, and the
    // lines come through as written.
    record = posix_openpt(O_RDWR | O_NOCTTY);
    if (record < 0 || grantpt(record) != 0 || unlockpt(record) != 0)
        return false;
    std::string terminal = ptsname(record);
    record_terminal = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    termios mode{};
    if (record_terminal < 0 || tcgetattr(record_terminal, &mode) != 0)
        return false;
    // Without raw mode a newline would arrive as "\r\n", and the '\r' behind a closing quote would
    // keep utterance_in from removing that quote.
    cfmakeraw(&mode);
    if (tcsetattr(record_terminal, TCSANOW, &mode) != 0)
        return false;
    // read_complete_lines reads until nothing is left; on a blocking descriptor it would hang
    // there, and stop() would hang joining the thread.
    fcntl(record, F_SETFL, O_NONBLOCK);
    // Set before the thread exists, since read_record returns at once when it finds this false.
    reading = true;
    reader = std::thread([this] { read_record(); });

    process = fork();
    if (process == 0) {
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        setenv("HOME", home.c_str(), 1);
        // These would take precedence over HOME and lead Orca out of its own home.
        for (const char* dir : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            unsetenv(dir);
        std::string debug_file = "--debug-file=" + terminal;
        execlp("orca", "orca", "--replace", debug_file.c_str(), static_cast<char*>(nullptr));
        // Reached only if exec fails; _exit leaves the exit handlers and buffered output copied
        // from the parent alone. start() then returns false once its limit runs out.
        _exit(127);
    }
    if (process < 0)
        return false;
    std::unique_lock<std::mutex> held(lock);
    return heard.wait_for(held, limit, [this] { return listening; });
}

void orca_session::read_record()
{
    std::string pending;
    for (;;) {
        {
            std::lock_guard<std::mutex> held(lock);
            if (!reading)
                return;
        }
        // The timeout of 100 ms bounds how long a quiet record delays noticing that reading was
        // cleared.
        pollfd ready{record, POLLIN, 0};
        poll(&ready, 1, 100);
        std::vector<std::string> lines = read_complete_lines(record, pending);
        if (lines.empty())
            continue;
        std::lock_guard<std::mutex> held(lock);
        for (std::string& line : lines) {
            std::string text;
            if (utterance_in(line, text))
                utterances.push_back(text);
            for (const char* mark : listening_marks)
                listening = listening || line.find(mark) != std::string::npos;
            // The move empties line, so it comes after both searches.
            last_lines.push_back(std::move(line));
            if (last_lines.size() > 20)
                last_lines.erase(last_lines.begin());
        }
        heard.notify_all();
    }
}

std::size_t orca_session::spoken_count()
{
    std::lock_guard<std::mutex> held(lock);
    return utterances.size();
}

bool orca_session::wait_for_speech(std::size_t first, const std::vector<std::string>& wanted,
                                   std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> held(lock);
    return heard.wait_for(held, limit, [&] {
        // A first past the end is clamped, giving an empty list instead of an invalid range.
        std::vector<std::string> since(
            utterances.begin() + static_cast<long>(std::min(first, utterances.size())), utterances.end());
        return first_unspoken(since, wanted).empty();
    });
}

std::vector<std::string> orca_session::spoken_since(std::size_t first)
{
    std::lock_guard<std::mutex> held(lock);
    return {utterances.begin() + static_cast<long>(std::min(first, utterances.size())), utterances.end()};
}

std::string orca_session::record_tail()
{
    std::lock_guard<std::mutex> held(lock);
    return as_lines(last_lines);
}

void orca_session::stop()
{
    // The guard matters: kill() with -1 would signal every process the user may signal.
    if (process > 0) {
        kill(process, SIGTERM);
        // Nothing is wanted of its shutdown, which may take long (its
        // record has been read as it went): it is given a moment, then ended.
        bool ended = false;
        for (auto until = std::chrono::steady_clock::now() + 2s;
             !ended && std::chrono::steady_clock::now() < until;)
            if (!(ended = waitpid(process, nullptr, WNOHANG) == process))
                std::this_thread::sleep_for(50ms);
        if (!ended) {
            kill(process, SIGKILL);
            waitpid(process, nullptr, 0);
        }
        process = -1;
    }
    if (reader.joinable()) {
        {
            std::lock_guard<std::mutex> held(lock);
            reading = false;
        }
        // Joined with lock released, because the reader needs it to see the flag, and before the
        // descriptors it polls are closed.
        reader.join();
    }
    for (int* fd : {&record, &record_terminal})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

orca_session::~orca_session()
{
    stop();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!home.empty())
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
        // Moves past the match, so one utterance cannot serve two wanted texts: {"Start button"}
        // with wanted {"Start", "button"} returns "button".
        ++next;
    }
    return {};
}

std::string as_lines(const std::vector<std::string>& spoken)
{
    std::string lines;
    for (const std::string& s : spoken)
        lines += "  " + s + "\n";
    return lines;
}
