#pragma once

// Stand-ins for the window, the mouse and the clock, so the engine's threads
// can be stepped by a test. The test's own thread plays the UI thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Runs everything posted so far, in order, on the calling thread.
void run_posted();

// Takes everything posted so far without running it.
std::vector<std::function<void()>> take_posted();

// How post_to_ui fails from now on: it refuses (as with no window yet),
// throws (as when out of memory), or does not fail.
enum class post_failure { none, refused, thrown };
void fail_posts(post_failure how);

// What the fake window shows.
std::u16string shown_status_text();
std::int64_t shown_next_delay_ms(); // -1 before any draw
int next_delay_updates();           // how often the line was set
// The notice row as last set, and whether it shows a warning.
std::u16string shown_notice_text();
bool shown_notice_is_warning();

int click_count();

// Whether the fake desktop has yet to answer whether clicks may be sent;
// not at first.
void set_awaiting_permission(bool pending);

// The engine's clock is a fake one that moves only when the fake mouse
// clicks (by click_cost) and when a wait is let go (to its deadline plus
// wake_lateness), so that the test decides how late everything is.
void set_click_cost(std::chrono::nanoseconds cost);
void set_wake_lateness(std::chrono::nanoseconds lateness);

// Each wait_until blocks until the test lets it go, in the order they began.
// Returns false if fewer than count waits have begun within the limit.
bool await_waiting_workers(int count, std::chrono::milliseconds limit = std::chrono::seconds(10));
int waiting_worker_count();
void release_oldest_wait();

// Worker threads that have begun and not yet ended; a worker counts as
// ended once its thread is gone, after its last post. Waits until exactly
// count live, false if they do not within a few seconds.
int live_worker_count();
bool await_live_workers(int count);

// Lets every wait go, now and as they come, until no worker lives: each
// worker ends by itself once the flag is clear or its run outdated. False if
// one still lives after a few seconds.
bool let_all_workers_end();

// The deadline the n-th wait (from 0) was given, and that deadline less the
// fake clock's time when the wait began.
std::chrono::steady_clock::time_point wait_deadline(int n);
std::chrono::steady_clock::duration wait_lead(int n);

// What packaged_resource_directory answers; nothing at first.
void set_packaged_dir(std::optional<std::filesystem::path> dir);

// Sets everything back to its initial state; call with no worker running.
void reset_fakes();
