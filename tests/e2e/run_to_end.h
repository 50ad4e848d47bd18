#pragma once

// Runs a command in a child process and waits for it, as a shell would,
// but never past a limit: a command that hangs fails the test instead of
// holding the suite.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

// Replaces the calling process with the command, searched for in PATH.
[[noreturn]] inline void exec_command(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const auto& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// The command's exit status (128 plus the signal that ended it), or -1 if
// it ran past the limit and was killed.
inline int run_to_end(const std::vector<std::string>& command,
                      std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    pid_t child = fork();
    if (child == 0)
        exec_command(command);
    auto give_up = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
