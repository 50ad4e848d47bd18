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
#include "field_texts.h"
#include "mouse.h"
#include "texts.h"
#include "ui.h"
#include "wait.h"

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

// The next-delay line shows the latest draw. At short waits the worker draws
// faster than anyone can read, and each update wakes the UI thread just as a
// click goes out, which makes the display deliver the clicks less evenly
// (measured at 10 ms waits: with an update every frame, 40 % more intervals
// arrived shorter than the wait than from a sender with no window; with one
// every quarter second, about as many). So the worker posts an update at most
// once a reading pace, and always before a wait of that length or longer and
// when it ends, so the line never stays behind. At most one update is queued
// at a time; when it runs it shows whatever draw is latest by then.
constexpr std::chrono::milliseconds reading_pace{250};
// How often a started worker looks again whether the desktop has answered
// its question about clicks; only while it has not, and only when started.
constexpr std::chrono::milliseconds answer_poll{10};
std::atomic<std::int64_t> latest_draw_ms{0};
std::atomic<bool> draw_update_queued{false};

void show_latest_draw()
{
    draw_update_queued.store(false);
    show_next_delay(latest_draw_ms.load());
}

void post_latest_draw()
{
    if (!draw_update_queued.exchange(true) && !post_to_ui(show_latest_draw))
        draw_update_queued.store(false);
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
    auto posted_at = read_clock() - reading_pace;
    bool draw_unposted = false;
    while (clicking.load() && is_latest_run(run_number)) {
        if (awaits_permission_to_click()) {
            // The first click goes out as soon as the desktop allows it, and
            // a Stop meanwhile is seen at once.
            std::this_thread::sleep_for(answer_poll);
            continue;
        }
        auto delay_text = read_delay_text();
        auto variance_text = read_variance_text();
        std::int64_t next_delay_ms = draw_next_delay_ms(*delay_text, *variance_text, generator);
        latest_draw_ms.store(next_delay_ms);
        auto now = read_clock();
        draw_unposted = next_delay_ms < reading_pace.count() && now - posted_at < reading_pace;
        if (!draw_unposted) {
            post_latest_draw();
            posted_at = now;
        }
        click_left_button();
        wait_until(due_after(read_clock(), next_delay_ms));
    }
    end_precise_waits();
    if (!is_latest_run(run_number))
        return;
    if (draw_unposted)
        post_latest_draw();
    post_to_ui([run_number] {
        if (is_latest_run(run_number))
            show_status_text(stopped_status_text);
    });
}
