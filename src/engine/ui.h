#pragma once

// What the engine, and the ways to click and to hear keys, ask of whichever
// window runs them: a way onto the UI thread and the lines they change.
// Each window (window_qt.cpp, window_win32.cpp) implements it, as does every
// test that stands in for a window.

#include <cstdint>
#include <functional>
#include <string_view>

// Queues fn to run on the UI thread at the next turn of the event loop,
// after everything queued before it. Callable from any thread. Returns false,
// dropping fn, when there is no window to run it.
bool post_to_ui(std::function<void()> fn);

// UI thread only.
void show_status_text(std::u16string_view text);
void show_next_delay(std::int64_t next_delay_ms);

// Sets the line under the logo row (notice_line.h alone calls it): a
// warning, in red, or a note; an empty text hides the line, which then
// takes no room. Does nothing before the window has made the row. UI
// thread only.
enum class notice_kind { warning, note };
void show_notice_row(std::u16string_view text, notice_kind kind);
