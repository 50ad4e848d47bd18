// A keyboard and a pointer of the tests' own in a Wayland session, made
// through the compositor's virtual-keyboard and wlroots virtual-pointer
// protocols. The keyboard carries the standard keymap (xkbcommon's default
// names), so that each key has the code a real keyboard gives it: Mir does
// not reliably read a virtual keyboard's codes in the keymap the device
// sent, so keys typed with a keymap of their own making (as wtype's are)
// may come out there as other keys. Reads its orders from standard input, one
// per line, once it has said "ready", and sends each before reading the next:
//   press CODE, release CODE   a key by its evdev code
//   move X Y                   the cursor to that point of a WIDTH x HEIGHT output
//   virtual_input WIDTH HEIGHT
// Ends when its input ends.

#include "virtual-keyboard-client-protocol.h"
#include "virtual-pointer-client-protocol.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

wl_seat* seat = nullptr;
zwp_virtual_keyboard_manager_v1* keyboard_manager = nullptr;
zwlr_virtual_pointer_manager_v1* pointer_manager = nullptr;

void on_global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        keyboard_manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        pointer_manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registry_listener{on_global, on_global_remove};

std::uint32_t now_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// Hands the keymap to the compositor in a memory file, as the protocol asks.
bool send_keymap(zwp_virtual_keyboard_v1* keyboard, xkb_keymap* keymap)
{
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (!text)
        return false;
    std::size_t size = std::strlen(text) + 1;
    int fd = memfd_create("pendravex-test-keymap", MFD_CLOEXEC);
    bool written = fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size);
    std::free(text);
    if (written)
        zwp_virtual_keyboard_v1_keymap(keyboard, XKB_KEYMAP_FORMAT_TEXT_V1, fd,
                                       static_cast<std::uint32_t>(size));
    if (fd >= 0)
        close(fd);
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    std::uint32_t width = static_cast<std::uint32_t>(std::atoi(argv[1]));
    std::uint32_t height = static_cast<std::uint32_t>(std::atoi(argv[2]));
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return 1;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, nullptr);
    wl_display_roundtrip(display);
    if (!seat || !keyboard_manager || !pointer_manager) {
        std::fprintf(stderr, "virtual_input: the compositor offers no virtual keyboard or pointer\n");
        return 1;
    }
    zwp_virtual_keyboard_v1* keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboard_manager, seat);
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointer_manager, seat);
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names standard{};
    xkb_keymap* keymap =
        context ? xkb_keymap_new_from_names(context, &standard, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    if (!keymap || !send_keymap(keyboard, keymap))
        return 1;
    // The modifiers' state follows the keys, as a real keyboard's does in
    // the compositor; a virtual keyboard sends it itself.
    xkb_state* state = xkb_state_new(keymap);
    if (!state || wl_display_roundtrip(display) < 0)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);

    char line[128];
    while (std::fgets(line, sizeof line, stdin)) {
        char order[16] = {};
        unsigned first = 0;
        unsigned second = 0;
        int read = std::sscanf(line, "%15s %u %u", order, &first, &second);
        bool pressed = std::strcmp(order, "press") == 0;
        if (read == 2 && (pressed || std::strcmp(order, "release") == 0)) {
            zwp_virtual_keyboard_v1_key(keyboard, now_ms(), first, pressed ? 1 : 0);
            // xkbcommon's codes are the evdev codes plus 8.
            xkb_state_update_key(state, first + 8, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
            zwp_virtual_keyboard_v1_modifiers(keyboard,
                                              xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                              xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                              xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                                              xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
        } else if (read == 3 && std::strcmp(order, "move") == 0) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), first, second, width, height);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else {
            std::fprintf(stderr, "virtual_input: no such order: %s", line);
            return 2;
        }
        if (wl_display_roundtrip(display) < 0)
            return 1;
    }
    return 0;
}
