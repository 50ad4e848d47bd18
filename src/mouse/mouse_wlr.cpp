// Clicks through the wlroots virtual pointer: a pointer device of the
// program's own that the compositor treats as a real mouse, at the position
// of the seat's cursor. Created once at start-up on a Wayland connection of
// the mouse's own, used only by click workers.

#include "mouse_wlr.h"

#include "virtual-pointer-client-protocol.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstring>

namespace {

wl_display* display = nullptr;
wl_seat* seat = nullptr;
zwlr_virtual_pointer_manager_v1* pointer_manager = nullptr;
zwlr_virtual_pointer_v1* pointer = nullptr;

constexpr std::uint32_t button_released = 0; // wl_pointer.button_state
constexpr std::uint32_t button_pressed = 1;

void on_global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        pointer_manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registry_listener{on_global, on_global_remove};

// Event times are milliseconds of an unspecified base; the steady clock's
// will do, as for a real mouse.
std::uint32_t now_ms()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

way_outcome open_wlr_mouse(const desktop_session& session)
{
    if (!session.wayland)
        return {way_state::not_offered};
    // libwayland is kept quiet from the session's probe on.
    display = wl_display_connect(nullptr);
    if (!display)
        return {way_state::failed, "the Wayland compositor no longer answers"};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, nullptr);
    if (wl_display_roundtrip(display) >= 0 && pointer_manager && seat) {
        pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointer_manager, seat);
        if (wl_display_roundtrip(display) >= 0)
            return {way_state::opened};
    }
    // A compositor without the protocol (or a broken connection): the
    // session is left to the next way of clicking.
    if (pointer)
        zwlr_virtual_pointer_v1_destroy(pointer);
    if (pointer_manager)
        zwlr_virtual_pointer_manager_v1_destroy(pointer_manager);
    if (seat)
        wl_seat_destroy(seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    display = nullptr;
    pointer = nullptr;
    pointer_manager = nullptr;
    seat = nullptr;
    return {way_state::not_offered};
}

void click_wlr()
{
    zwlr_virtual_pointer_v1_button(pointer, now_ms(), BTN_LEFT, button_pressed);
    zwlr_virtual_pointer_v1_frame(pointer);
    zwlr_virtual_pointer_v1_button(pointer, now_ms(), BTN_LEFT, button_released);
    zwlr_virtual_pointer_v1_frame(pointer);
    wl_display_flush(display);
}
