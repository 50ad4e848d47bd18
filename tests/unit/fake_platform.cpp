/*
 * Replaces the window, mouse and clock with plain variables under one mutex, so that a test can
 * step worker threads by hand. A worker entering wait_until takes a ticket, joins the waiting
 * queue and blocks on the condition variable until released_up_to reaches that ticket. Functions
 * given to post_to_ui pile up until the test runs or takes them. Tickets and their records keep
 * growing from test to test, and reset_fakes only moves the point from which a test counts its
 * own.
 */
#include "fake_platform.h"

#include "engine/mouse.h"
#include "engine/ui.h"
#include "engine/wait.h"
#include "resources/resources.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Never destroyed: a worker of an earlier test may still be on its way out
// when the test program ends.
std::mutex& mutex = *new std::mutex;
// Threads wait on this one variable with different conditions: a ticket let go, a number of waits
// reached, a number of workers living. Each change is therefore announced with notify_all, as
// notify_one might wake only a thread whose condition is still false.
std::condition_variable& changed = *new std::condition_variable;
std::deque<std::function<void()>> posted;
std::u16string status_text;
std::u16string notice_text;
bool notice_is_warning = false;
std::int64_t next_delay_ms = -1;
int next_delay_update_count = 0;
int clicks = 0;
std::deque<int> waiting;                                 // tickets of waits still blocked
std::vector<std::chrono::steady_clock::time_point> ends; // per ticket, across all tests
std::vector<std::chrono::steady_clock::duration> leads;  // per ticket, across all tests
std::size_t first_lead = 0;                              // this test's first ticket
int released_up_to = -1;                                 // tickets <= this may go
// Far from the clock's epoch, as a real steady clock is after boot.
const std::chrono::steady_clock::time_point fake_clock_start{std::chrono::hours(24 * 365)};
std::chrono::steady_clock::time_point fake_now = fake_clock_start;
std::chrono::nanoseconds click_cost{0};
std::chrono::nanoseconds wake_lateness{0};
post_failure failing_posts = post_failure::none;
int live_workers = 0; // worker threads that have begun and not yet ended
std::optional<std::filesystem::path> packaged_dir;
bool permission_pending = false;

} // namespace

// Both kinds of failure leave the queue untouched, and the lock is released even when the
// exception leaves the function.
bool post_to_ui(std::function<void()> fn)
{
    std::lock_guard lock(mutex);
    if (failing_posts == post_failure::thrown)
        throw std::bad_alloc();
    if (failing_posts == post_failure::refused)
        return false;
    posted.push_back(std::move(fn));
    return true;
}

std::vector<std::function<void()>> take_posted()
{
    std::lock_guard lock(mutex);
    std::vector<std::function<void()>> taken(std::make_move_iterator(posted.begin()),
                                             std::make_move_iterator(posted.end()));
    // The functions were moved out, but their emptied shells still sit in the deque until this
    // clears them.
    posted.clear();
    return taken;
}

void fail_posts(post_failure how)
{
    std::lock_guard lock(mutex);
    failing_posts = how;
}

void run_posted()
{
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(mutex);
            if (posted.empty())
                return;
            fn = std::move(posted.front());
            posted.pop_front();
        }
        // Runs with the mutex free, since a posted function may itself post or set the status
        // text, and locking this non-recursive mutex twice on one thread would be undefined.
        // Whatever it posts is run by this same loop, which ends only once the queue is empty.
        fn();
    }
}

void show_status_text(std::u16string_view text)
{
    std::lock_guard lock(mutex);
    status_text = text;
}

void show_notice_row(std::u16string_view text, notice_kind kind)
{
    std::lock_guard lock(mutex);
    notice_text = text;
    notice_is_warning = kind == notice_kind::warning;
}

std::u16string shown_notice_text()
{
    std::lock_guard lock(mutex);
    return notice_text;
}

bool shown_notice_is_warning()
{
    std::lock_guard lock(mutex);
    return notice_is_warning;
}

void show_next_delay(std::int64_t ms)
{
    std::lock_guard lock(mutex);
    next_delay_ms = ms;
    ++next_delay_update_count;
}

int next_delay_updates()
{
    std::lock_guard lock(mutex);
    return next_delay_update_count;
}

std::u16string shown_status_text()
{
    std::lock_guard lock(mutex);
    return status_text;
}

std::int64_t shown_next_delay_ms()
{
    std::lock_guard lock(mutex);
    return next_delay_ms;
}

void create_mouse() {}

bool awaits_permission_to_click()
{
    std::lock_guard lock(mutex);
    return permission_pending;
}

void set_awaiting_permission(bool pending)
{
    std::lock_guard lock(mutex);
    permission_pending = pending;
}

void click_left_button()
{
    std::lock_guard lock(mutex);
    ++clicks;
    fake_now += click_cost;
}

std::chrono::steady_clock::time_point read_clock()
{
    std::lock_guard lock(mutex);
    return fake_now;
}

void set_click_cost(std::chrono::nanoseconds cost)
{
    std::lock_guard lock(mutex);
    click_cost = cost;
}

void set_wake_lateness(std::chrono::nanoseconds lateness)
{
    std::lock_guard lock(mutex);
    wake_lateness = lateness;
}

int click_count()
{
    std::lock_guard lock(mutex);
    return clicks;
}

namespace {

// Lives as long as the worker thread that made it: it goes when the thread
// ends, after the worker's last post.
struct worker_lifetime {
    worker_lifetime()
    {
        std::lock_guard lock(mutex);
        ++live_workers;
        changed.notify_all();
    }
    ~worker_lifetime()
    {
        std::lock_guard lock(mutex);
        --live_workers;
        changed.notify_all();
    }
};

} // namespace

// The thread_local object is built the first time a thread gets here, which raises live_workers,
// and is destroyed at that thread's exit, which lowers it. A second call on the same thread counts
// nothing twice.
void prepare_precise_waits()
{
    // Every worker calls this once, first.
    thread_local worker_lifetime lifetime;
}

void end_precise_waits() {}

// One limit of ten real seconds covers the whole loop, not each round. The fake clock plays no
// part in it.
bool let_all_workers_end()
{
    std::unique_lock lock(mutex);
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (live_workers > 0) {
        if (!waiting.empty()) {
            // Tickets are queued in rising order, so the last one covers the rest: with 4 and 5
            // waiting, released_up_to becomes 5 and both go.
            released_up_to = std::max(released_up_to, waiting.back());
            waiting.clear();
            changed.notify_all();
        }
        // Gives up the mutex while waiting, so that released workers can finish or start another
        // wait. A new wait wakes the loop, which then lets that one go too.
        if (!changed.wait_until(lock, give_up, [] { return live_workers == 0 || !waiting.empty(); }))
            return false;
    }
    return true;
}

int live_worker_count()
{
    std::lock_guard lock(mutex);
    return live_workers;
}

bool await_live_workers(int count)
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return live_workers == count; });
}

void wait_until(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(mutex);
    ends.push_back(deadline);
    leads.push_back(deadline - fake_now);
    // The ticket is also the index of this wait's entries in ends and leads, so the three must be
    // filled under the same lock.
    int ticket = static_cast<int>(leads.size()) - 1;
    waiting.push_back(ticket);
    changed.notify_all();
    changed.wait(lock, [&] { return ticket <= released_up_to; });
    // Deadlines lie in the clock's range, however long the wait; the wake
    // stays there too.
    auto woke = std::max(fake_now, deadline);
    // The clock never runs backwards here: it may have passed the deadline while this thread was
    // blocked, and then the later time counts. With the clock at 10 ms, a deadline of 15 ms and a
    // lateness of 2 ms, it ends at 17 ms. Comparing the room left before the maximum avoids an
    // overflowing addition.
    fake_now = std::chrono::steady_clock::time_point::max() - woke < wake_lateness
                   ? std::chrono::steady_clock::time_point::max()
                   : woke + wake_lateness;
}

bool await_waiting_workers(int count, std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return static_cast<int>(waiting.size()) >= count; });
}

int waiting_worker_count()
{
    std::lock_guard lock(mutex);
    return static_cast<int>(waiting.size());
}

void release_oldest_wait()
{
    std::lock_guard lock(mutex);
    if (waiting.empty())
        return;
    released_up_to = waiting.front();
    // The ticket leaves the queue here and not in the woken worker, so a following
    // await_waiting_workers cannot count a wait that has already been let go.
    waiting.pop_front();
    changed.notify_all();
}

std::chrono::steady_clock::time_point wait_deadline(int n)
{
    std::lock_guard lock(mutex);
    // Throws std::out_of_range if this test's n-th wait has not begun yet, so await it first.
    return ends.at(first_lead + n);
}

std::chrono::steady_clock::duration wait_lead(int n)
{
    std::lock_guard lock(mutex);
    return leads.at(first_lead + n);
}

void reset_fakes()
{
    std::lock_guard lock(mutex);
    posted.clear();
    status_text.clear();
    next_delay_ms = -1;
    next_delay_update_count = 0;
    clicks = 0;
    // The records are kept, not cleared: tickets starting again from 0 would lie at or below
    // released_up_to and pass without blocking. After three earlier waits first_lead is 3, and
    // wait_lead(0) reads entry 3.
    first_lead = leads.size();
    fake_now = fake_clock_start;
    click_cost = {};
    wake_lateness = {};
    failing_posts = post_failure::none;
    permission_pending = false;
}

void set_packaged_dir(std::optional<std::filesystem::path> dir)
{
    std::lock_guard lock(mutex);
    packaged_dir = std::move(dir);
}

std::optional<std::filesystem::path> packaged_resource_directory()
{
    std::lock_guard lock(mutex);
    return packaged_dir;
}
