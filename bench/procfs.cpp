/*
 * Reads the kernel's text files under /proc afresh on every call. The time and switch counters
 * only accumulate, so a single reading says little: cost_over subtracts two readings around a
 * sleep, and busiest_thread_share compares two maps taken with threads_cpu_us.
 */
#include "procfs.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

long long process_cpu_us(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or brackets, so fields are
    // counted from after the last one; the text then starts at field 3.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15)
            stime = std::stoll(field);
    }
    // Fields 14 and 15 are user and kernel time in clock ticks. At 100 ticks a second, 250 ticks
    // give 2,500,000 µs; multiplying first keeps the integer division from dropping fractions of a
    // second.
    return (utime + stime) * 1000000 / sysconf(_SC_CLK_TCK);
}

long long context_switches(pid_t pid)
{
    long long total = 0;
    // The process's own status file counts its main thread alone, so the threads are summed one by
    // one.
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        // Matching at position 0 keeps the "nonvoluntary" line from passing as the "voluntary"
        // one.
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stoll(line.substr(line.find(':') + 1));
    }
    return total;
}

long long status_kb(pid_t pid, const char* key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The number parser skips the padding and stops at the unit: "VmRSS:   5120 kB" gives 5120.
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(line.find(':') + 1));
    return -1;
}

pid_t find_process(const std::string& comm_name)
{
    // Entries that are not processes have no comm file, so the read fails and they are passed
    // over. The kernel cuts comm to 15 characters, so a longer name never matches.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == comm_name)
            return std::stoi(entry.path().filename());
    }
    return -1;
}

Cost cost_over(pid_t pid, std::chrono::seconds span)
{
    long long cpu0 = process_cpu_us(pid);
    long long sw0 = context_switches(pid);
    std::this_thread::sleep_for(span);
    // A span of 15 seconds scales both differences by 4.
    double scale = 60.0 / span.count();
    return {(process_cpu_us(pid) - cpu0) / 1000.0 * scale, (context_switches(pid) - sw0) * scale};
}

long long thread_cpu_us(pid_t pid, const std::string& tid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + tid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // A thread that has ended since it was listed leaves no text, and cutting an empty string
    // below would throw.
    if (text.empty())
        return 0;
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::stoll(field);
    return ticks * 1000000 / sysconf(_SC_CLK_TCK);
}

std::map<std::string, long long> threads_cpu_us(pid_t pid)
{
    std::map<std::string, long long> cpu;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
        cpu[task.path().filename()] = thread_cpu_us(pid, task.path().filename());
    return cpu;
}

// The busiest thread's share of a core between two snapshots: the worker,
// while clicking runs.
double busiest_thread_share(const std::map<std::string, long long>& before,
                            const std::map<std::string, long long>& after, double seconds)
{
    long long most = 0;
    for (auto& [tid, us] : after) {
        auto was = before.find(tid);
        // A thread missing from the first snapshot started in between, so all its time counts.
        most = std::max(most, us - (was == before.end() ? 0 : was->second));
    }
    // 1,500,000 µs over 3 seconds is a share of 0.5.
    return most / 1e6 / seconds;
}
