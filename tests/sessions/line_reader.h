#pragma once

// Reports from a target program of the tests' own, one per line, read from
// a non-blocking pipe without waiting.

#include <unistd.h>

#include <string>
#include <vector>

// The complete lines that have arrived on fd since the last call; a line
// still on its way stays in pending.
inline std::vector<std::string> read_complete_lines(int fd, std::string& pending)
{
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        pending.append(buffer, static_cast<std::size_t>(got));
    std::vector<std::string> lines;
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
        lines.push_back(pending.substr(0, end));
        pending.erase(0, end + 1);
    }
    return lines;
}
