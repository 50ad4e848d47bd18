// The faithful sender's clicks through the wlroots virtual pointer, from the
// protocol alone: a pointer of its own on the seat, and each click a press
// and a release, each a frame, flushed to the compositor at once.

#include "faithful_sender.h"

#include "virtual-pointer-client-protocol.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstring>

namespace {

// Filled by open_virtual_pointer and its registry callback, then used by each click; null until
// then.
wl_display* display = nullptr;
wl_seat* seat = nullptr;
zwlr_virtual_pointer_manager_v1* manager = nullptr;
zwlr_virtual_pointer_v1* pointer = nullptr;

// Runs within the first roundtrip, once for each global the compositor offers. The first seat is
// kept and later ones are ignored. Both are bound at version 1.
void on_global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

// Does nothing, but must exist: libwayland aborts on an event whose listener entry is null.
void on_global_remove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registry_listener{on_global, on_global_remove};

std::uint32_t now_ms()
{
    using namespace std::chrono;
    // The protocol's times are 32-bit milliseconds, so this wraps after about 49.7 days.
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

// Must have returned true before the first click. The first roundtrip brings in the globals; the
// second makes the compositor handle the new pointer, so that a protocol error shows here as a
// failure.
bool open_virtual_pointer()
{
    display = wl_display_connect(nullptr);
    if (!display)
        return false;
    wl_registry_add_listener(wl_display_get_registry(display), &registry_listener, nullptr);
    if (wl_display_roundtrip(display) < 0 || !seat || !manager)
        return false;
    pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
    return wl_display_roundtrip(display) >= 0;
}

// The four requests only queue in the client's buffer until the flush, which sends them without
// waiting for an answer.
void click_through_virtual_pointer()
{
    zwlr_virtual_pointer_v1_button(pointer, now_ms(), BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(pointer);
    zwlr_virtual_pointer_v1_button(pointer, now_ms(), BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer);
    wl_display_flush(display);
}
