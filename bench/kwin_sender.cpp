// The faithful sender's clicks through KWin's fake input, from the protocol
// alone: KWin lists it to the sender as to Pendravex, by a desktop entry of
// its own that asks for it; each click a press and a release, flushed to
// KWin at once.

#include "faithful_sender.h"

#include "fake-input-client-protocol.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>

namespace {

wl_display* display = nullptr;
org_kde_kwin_fake_input* fake_input = nullptr;

void on_global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && !fake_input)
        fake_input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 1));
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registry_listener{on_global, on_global_remove};

} // namespace

bool open_fake_input()
{
    display = wl_display_connect(nullptr);
    if (!display)
        return false;
    wl_registry_add_listener(wl_display_get_registry(display), &registry_listener, nullptr);
    if (wl_display_roundtrip(display) < 0 || !fake_input)
        return false;
    org_kde_kwin_fake_input_authenticate(fake_input, "faithful sender", "the benchmark");
    return wl_display_roundtrip(display) >= 0;
}

void click_through_fake_input()
{
    org_kde_kwin_fake_input_button(fake_input, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
    org_kde_kwin_fake_input_button(fake_input, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    wl_display_flush(display);
}
