#pragma once

// Runs a command in a child process and waits for it, as a shell would,
// but never past a limit: a command that hangs fails the test instead of
// holding the suite.

#include <fcntl.h>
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
// it ran past the limit and was killed. With output, what it wrote to its
// standard output and error is kept there.
inline int run_to_end(const std::vector<std::string>& command,
                      std::chrono::milliseconds limit = std::chrono::seconds(20),
                      std::string* output = nullptr)
{
    int ends[2] = {-1, -1};
    if (output && pipe(ends) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        if (output) {
            dup2(ends[1], STDOUT_FILENO);
            dup2(ends[1], STDERR_FILENO);
            close(ends[0]);
        }
        exec_command(command);
    }
    if (output) {
        close(ends[1]);
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
    }
    auto read_output = [&] {
        char buffer[4096];
        ssize_t got = 0;
        while (output && (got = read(ends[0], buffer, sizeof buffer)) > 0)
            output->append(buffer, static_cast<std::size_t>(got));
    };
    auto give_up = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        read_output();
        if (std::chrono::steady_clock::now() > give_up) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            if (output)
                close(ends[0]);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    read_output();
    if (output)
        close(ends[0]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
