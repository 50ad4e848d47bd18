#pragma once

// Orca, the screen reader of Linux desktops, run for real beside the
// program: from Debian's package, in a home of its own, on the session's
// accessibility bus. What it speaks is read from its debug record as it
// writes it: the record goes to a terminal of the tests' own, which Orca's
// Python writes to line by line (to a file it would write in blocks, and the
// last of them only when it ends). So a case can wait for each thing it
// makes Orca say, however slow a busy machine makes Orca.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class orca_session {
  public:
    // Starts Orca and waits until it listens (its event loop runs); false
    // if it does not within the limit.
    bool start(std::chrono::milliseconds limit = std::chrono::seconds(120));

    // How many utterances Orca has spoken so far: what a step makes it say
    // is what comes after.
    std::size_t spoken_count();

    // Waits until the utterances from the first'th on hold each wanted text
    // in turn; false if they do not within the limit.
    bool wait_for_speech(std::size_t first, const std::vector<std::string>& wanted,
                         std::chrono::milliseconds limit = std::chrono::seconds(30));

    // The utterances from the first'th on, in order.
    std::vector<std::string> spoken_since(std::size_t first);

    // What Orca wrote of its start, for a failure's message.
    std::string record_tail();

    // Ends Orca, as at a logout.
    void stop();

    ~orca_session();

  private:
    void read_record();

    pid_t process = -1;
    std::filesystem::path home;
    int record = -1;          // the terminal's side the tests read
    int record_terminal = -1; // Orca's side, held open so that reading never ends early
    std::thread reader;
    std::mutex lock;
    std::condition_variable heard;
    bool reading = false;
    bool listening = false;
    std::vector<std::string> utterances;
    std::vector<std::string> last_lines;
};

// Whether the utterances, in order, hold each wanted text in turn (each
// within one utterance, later ones after earlier ones); the first missing
// one, or empty.
std::string first_unspoken(const std::vector<std::string>& spoken, const std::vector<std::string>& wanted);

// The utterances one to a line, for a failure's message.
std::string as_lines(const std::vector<std::string>& spoken);
