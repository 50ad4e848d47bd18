// Clicks through KWin's fake input: KWin lists org_kde_kwin_fake_input only
// to a program it knows (the installed program's desktop entry names the
// protocol in X-KDE-Wayland-Interfaces, and KWin matches the entry's Exec
// with the program's own file), and then takes its button presses as a
// mouse's, at the seat's cursor, without asking the user. Anywhere else the
// protocol is not listed and the next way is tried. Opened once at start-up
// on a Wayland connection of the mouse's own, used only by click workers.

#include "mouse_kwin.h"

#include "fake-input-client-protocol.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>

namespace {

wl_display* display = nullptr;
org_kde_kwin_fake_input* fake_input = nullptr;

constexpr std::uint32_t button_released = 0; // wl_pointer.button_state
constexpr std::uint32_t button_pressed = 1;

// Version 1 has all it needs: authenticate and button.
void on_global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && !fake_input)
        fake_input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 1));
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registry_listener{on_global, on_global_remove};

} // namespace

way_outcome open_kwin_mouse(const desktop_session& session)
{
    if (!session.wayland)
        return {way_state::not_offered};
    display = wl_display_connect(nullptr);
    if (!display)
        return {way_state::failed, "the Wayland compositor no longer answers"};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, nullptr);
    if (wl_display_roundtrip(display) >= 0 && fake_input) {
        // KWin takes the device's input only once it is told who asks, and
        // why; it may show both to the user.
        org_kde_kwin_fake_input_authenticate(fake_input, "Pendravex",
                                             "Clicks the left mouse button at the pointer");
        if (wl_display_roundtrip(display) >= 0) {
            wl_registry_destroy(registry);
            return {way_state::opened};
        }
    }
    // Not a program KWin knows, not KWin, or a broken connection: the
    // session is left to the next way of clicking.
    if (fake_input)
        org_kde_kwin_fake_input_destroy(fake_input);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    display = nullptr;
    fake_input = nullptr;
    return {way_state::not_offered};
}

void click_kwin()
{
    org_kde_kwin_fake_input_button(fake_input, BTN_LEFT, button_pressed);
    org_kde_kwin_fake_input_button(fake_input, BTN_LEFT, button_released);
    wl_display_flush(display);
}
