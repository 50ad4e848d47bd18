// The senders on X11, each run into the receiver: Pendravex driven by its
// hot keys, the benchmark's faithful sender, and xdotool.

#include "x11_runs.h"

#include "procfs.h"
#include "receiver.h"
#include "stamps_at_sending.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

using namespace std::chrono_literals;
using std::chrono::steady_clock;
namespace fs = std::filesystem;

// Zero until a caller stores the started program's window; set_fields needs it set.
x_window app = 0;

// The program's focus rests in the delay field: where it starts, and where
// this leaves it.
void set_fields(const std::string& delay, const std::string& variance, x_window receiver)
{
    focus(app);
    replace_field_text(delay);
    press_key("Tab");
    replace_field_text(variance);
    // Steps back from the variance field to the delay field. Without it the next call would type
    // the delay into the variance.
    press_key("Tab", {"Shift_L"});
    focus(receiver);
}

// The count before F5 marks where this run's stamps begin, so earlier clicks stay out.
std::vector<long long> run_for(std::chrono::milliseconds duration)
{
    std::size_t first = clicks_so_far();
    press_key("F5");
    std::this_thread::sleep_for(duration);
    press_key("F9");
    return clicks_since(first);
}

// Polls every millisecond, so the result is that coarse at best. Gives NAN if no window with a
// width shows within 20 s. A window of that name already open would be taken for the new one.
double seconds_to_window(const std::string& binary)
{
    auto started = steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        execl(binary.c_str(), "pendravex", static_cast<char*>(nullptr));
        _exit(127);
    }
    double seconds = NAN;
    while (steady_clock::now() - started < 20s) {
        x_window window = find_window("Pendravex");
        if (window && window_width(window) > 0) {
            seconds = std::chrono::duration<double>(steady_clock::now() - started).count();
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    // The program is ended whether or not its window came, and reaped so that no zombie stays
    // behind.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::this_thread::sleep_for(200ms);
    return seconds;
}

// Pendravex, started and stopped with its hot keys once count clicks arrived.
Samples run_ours(pid_t pid, int delay_ms, std::size_t count, x_window receiver)
{
    set_fields(std::to_string(delay_ms), "0", receiver);
    return run_ours_keeping_fields(pid, delay_ms, count);
}

// The same, with the fields as they are.
Samples run_ours_keeping_fields(pid_t pid, int delay_ms, std::size_t count)
{
    // Both marks and the CPU readings come before F5, so that nothing of this run is missed.
    std::size_t first = clicks_so_far();
    std::size_t first_sent = sent_so_far();
    auto threads_before = threads_cpu_us(pid);
    auto started = steady_clock::now();
    press_key("F5");
    // Twice the nominal time plus 5 s: 500 clicks at 10 ms may take 15 s. A sender that stalls
    // ends the wait with fewer clicks.
    auto limit = std::chrono::milliseconds(static_cast<long long>(delay_ms) * count * 2) + 5s;
    while (clicks_so_far() - first < count && steady_clock::now() - started < limit)
        std::this_thread::sleep_for(1ms);
    // The time and the CPU readings are both taken before F9, so they cover the same stretch.
    double seconds = std::chrono::duration<double>(steady_clock::now() - started).count();
    auto threads_after = threads_cpu_us(pid);
    press_key("F9");
    // Lets a click still due or on its way arrive now, and not in the next run's stamps.
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms) + 200ms);
    auto stamps = clicks_since(first);
    auto server = server_stamps_since(first);
    // More than count clicks may have come by the time of F9; the extra ones are cut from both
    // lists.
    stamps.resize(std::min(stamps.size(), count));
    server.resize(std::min(server.size(), count));
    Samples samples = samples_of(stamps, server, sent_since(first_sent, count), delay_ms);
    samples.busy_seconds = seconds;
    // The share times the run's length gives back CPU seconds: 0.05 over 10 s is 0.5 s.
    samples.cpu_seconds = busiest_thread_share(threads_before, threads_after, seconds) * seconds;
    // On Linux the main thread's id equals the process id, which picks the UI thread out of the
    // readings.
    std::string ui_thread = std::to_string(pid);
    samples.ui_cpu_seconds = (threads_after[ui_thread] - threads_before[ui_thread]) / 1e6;
    return samples;
}

// The faithful sender: its own X connection; it clicks (press, release,
// flush), then waits exactly the set wait from the moment the click was
// handed over, by a sleep that ends 0.3 ms early and a spin on the clock for
// the rest.
Samples run_faithful_sender(int delay_ms, std::size_t count)
{
    std::size_t first = clicks_so_far();
    std::size_t first_sent = sent_so_far();
    double cpu_seconds = 0;
    double seconds = 0;
    std::thread sender([&] {
        Display* display = XOpenDisplay(nullptr);
        // The kernel may otherwise end a sleep late, by 50 us as a rule, to group wakeups; this
        // asks for 1 ns. It holds for the calling thread, so it is set inside it.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        timespec cpu0{};
        // This clock counts the calling thread alone, so both readings must be made in here.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
        auto started = steady_clock::now();
        auto sent = started;
        for (std::size_t i = 0; i < count; ++i) {
            // The first click goes at once, so count clicks have count - 1 waits.
            if (i > 0) {
                // Counted from the last handover and not from a fixed schedule, so a late click
                // moves the later ones too. At 10 ms it sleeps until 9.7 ms and spins to 10.
                auto due = sent + std::chrono::milliseconds(delay_ms);
                auto wake = due - 300us;
                // With a wait under 0.3 ms this moment is already past, and the spin does all of
                // it.
                if (wake > steady_clock::now())
                    std::this_thread::sleep_until(wake);
                while (steady_clock::now() < due) {
                }
            }
            write_send_stamp(); // as the preloaded senders pay for theirs
            XTestFakeButtonEvent(display, Button1, True, CurrentTime);
            XTestFakeButtonEvent(display, Button1, False, CurrentTime);
            // Xlib holds both events in its buffer until this; only then is the click handed over
            // and sent taken.
            XFlush(display);
            sent = steady_clock::now();
        }
        timespec cpu1{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
        seconds = std::chrono::duration<double>(steady_clock::now() - started).count();
        cpu_seconds = (cpu1.tv_sec - cpu0.tv_sec) + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e9;
        XCloseDisplay(display);
    });
    // The thread writes seconds and cpu_seconds without a lock; they may be read only after the
    // join.
    sender.join();
    std::this_thread::sleep_for(300ms);
    Samples samples =
        samples_of(clicks_since(first), server_stamps_since(first), sent_since(first_sent, count), delay_ms);
    samples.busy_seconds = seconds;
    samples.cpu_seconds = cpu_seconds;
    return samples;
}

// The peer: xdotool's repeated click, its CPU taken from the child's usage.
Samples run_xdotool(int delay_ms, std::size_t count)
{
    std::size_t first = clicks_so_far();
    std::size_t first_sent = sent_so_far();
    auto started = steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        // Called in the child just before the exec, since it acts on the next program started.
        preload_send_stamps(true);
        std::string repeat = std::to_string(count);
        std::string delay = std::to_string(delay_ms);
        execlp("xdotool", "xdotool", "click", "--repeat", repeat.c_str(), "--delay", delay.c_str(), "1",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // Gives the usage of this child alone, where getrusage would add up all children reaped so
    // far.
    wait4(child, &status, 0, &usage);
    double seconds = std::chrono::duration<double>(steady_clock::now() - started).count();
    // A failure is only reported; the samples are still made from whatever clicks arrived.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "bench: xdotool failed\n");
    std::this_thread::sleep_for(300ms);
    Samples samples =
        samples_of(clicks_since(first), server_stamps_since(first), sent_since(first_sent, count), delay_ms);
    samples.busy_seconds = seconds;
    // User and system time of the whole process, its startup included, as seconds includes it too.
    samples.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                          (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return samples;
}
