#pragma once

// Orca, the screen reader of Linux desktops, run for real beside the
// program: from Debian's package, in a home of its own, on the session's
// accessibility bus. What it speaks is taken from its debug output, which
// it writes out in full once it has ended: a case acts, then ends Orca,
// then reads what was spoken, in order.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

class orca_session {
  public:
    // Starts Orca; false if it does not come up on the accessibility bus.
    bool start(std::chrono::milliseconds limit = std::chrono::seconds(30));

    // Ends Orca (as at a logout) and returns every utterance it spoke, in
    // order, as its debug output records them.
    std::vector<std::string> stop_and_read_speech();

    ~orca_session();

  private:
    pid_t process = -1;
    std::filesystem::path home;
};

// Whether the utterances, in order, hold each wanted text in turn (each
// within one utterance, later ones after earlier ones); the first missing
// one, or empty.
std::string first_unspoken(const std::vector<std::string>& spoken, const std::vector<std::string>& wanted);
