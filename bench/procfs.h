#pragma once

// What /proc tells of a process: its processor time, overall and per
// thread, its context switches and its memory.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>

long long process_cpu_us(pid_t pid);
long long context_switches(pid_t pid);
// A line of /proc/PID/status in KiB ("VmRSS:", "VmHWM:"), or -1.
long long status_kb(pid_t pid, const char* key);
// The first process of that command name, or -1.
pid_t find_process(const std::string& comm_name);

struct Cost {
    double cpu_ms_per_min;
    double switches_per_min;
};

// Processor time and context switches per minute, over span.
Cost cost_over(pid_t pid, std::chrono::seconds span);

long long thread_cpu_us(pid_t pid, const std::string& tid);
std::map<std::string, long long> threads_cpu_us(pid_t pid);
// The busiest thread's share of a core between two snapshots: the worker,
// while clicking runs.
double busiest_thread_share(const std::map<std::string, long long>& before,
                            const std::map<std::string, long long>& after, double seconds);
