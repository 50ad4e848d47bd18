// The click engine: a running flag, the two operations the buttons and hot
// keys call on the UI thread, and the worker that clicks. Start reading at
// start_clicking.
//
// Every accepted start gets a new run number. A worker clicks only while the
// flag is set and its own number is still the latest, so a Stop followed by a
// Start during the old worker's last wait leaves exactly one worker clicking:
// the old one wakes, sees it is outdated and ends quietly.

#include "engine.h"

#include "delay.h"
#include "mouse.h"
#include "wait.h"
#include "window/texts.h"
#include "window/window.h"

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

namespace {

std::atomic<bool> clicking{false};
std::atomic<std::uint64_t> latest_run{0};

bool is_latest_run(std::uint64_t run_number)
{
    return latest_run.load() == run_number;
}

// The next click is due one drawn wait after the previous click was sent,
// never sooner: a click that came late, because the machine was busy or the
// process was paused, is not made up for by a shorter wait after it. A run
// therefore takes a little longer than the sum of its waits.
std::chrono::steady_clock::time_point due_after(std::chrono::steady_clock::time_point sent,
                                                std::int64_t wait_ms)
{
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    // Saturate: a wait of up to 2^63 ms must not overflow the clock.
    auto room = steady_clock::time_point::max() - sent;
    if (std::chrono::duration_cast<milliseconds>(room).count() <= wait_ms)
        return steady_clock::time_point::max();
    return sent + milliseconds(wait_ms);
}

} // namespace

void start_clicking()
{
    if (clicking.load())
        return;
    clicking.store(true);
    show_status_text(running_status_text);
    std::uint64_t run_number = latest_run.load() + 1;
    latest_run.store(run_number);
    try {
        std::thread(click_loop, run_number).detach();
    } catch (const std::system_error&) {
        clicking.store(false);
        show_status_text(stopped_status_text);
    }
}

void stop_clicking()
{
    clicking.store(false);
}

bool is_clicking()
{
    return clicking.load();
}

void click_loop(std::uint64_t run_number)
{
    prepare_precise_waits();
    std::mt19937_64 generator = make_seeded_generator();
    while (clicking.load() && is_latest_run(run_number)) {
        auto delay_text = read_delay_text();
        auto variance_text = read_variance_text();
        std::int64_t next_delay_ms = draw_next_delay_ms(*delay_text, *variance_text, generator);
        post_to_ui([next_delay_ms] { show_next_delay(next_delay_ms); });
        click_left_button();
        wait_until(due_after(read_clock(), next_delay_ms));
    }
    end_precise_waits();
    if (!is_latest_run(run_number))
        return;
    post_to_ui([run_number] {
        if (is_latest_run(run_number))
            show_status_text(stopped_status_text);
    });
}
