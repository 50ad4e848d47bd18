#pragma once

// The control window: one column of rows built once at start-up, and the
// only way for other threads to reach it, post_to_ui. Each platform has its
// own window_*.cpp; field_texts.cpp is shared.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Creates the top-level window with its title and size. Nothing can be
// posted before this.
void create_window();

// Adds a red line saying why clicks cannot be sent, where the session
// offers no way to send them; nothing otherwise.
void add_click_notice_row();

// Adds the captions, fields, buttons and status lines below the logo row.
void add_control_rows();

// Shows the window on screen.
void show_window();

// Once the window is on screen, asks the desktop for what it must allow
// (clicks, the hot keys), naming the window as the parent of its dialogs.
// Nothing to ask on most desktops.
void ask_desktop_for_permissions();

// Runs the event loop until the window is closed.
void run_event_loop();

// Queues fn to run on the UI thread at the next turn of the event loop,
// after everything queued before it. Callable from any thread. Returns false,
// dropping fn, when there is no window to run it.
bool post_to_ui(std::function<void()> fn);

// UI thread only.
void show_status_text(std::u16string_view text);
void show_next_delay(std::int64_t next_delay_ms);

// The fields' current texts, readable from any thread without blocking. The
// UI thread publishes a new copy on every edit.
std::shared_ptr<const std::u16string> read_delay_text();
std::shared_ptr<const std::u16string> read_variance_text();
void publish_delay_text(std::u16string text);
void publish_variance_text(std::u16string text);

// The next-delay line for a drawn wait: "Next click delay: 975 ms".
std::u16string format_next_delay_text(std::int64_t next_delay_ms);
