// A Wayland window for the end-to-end tests on a real compositor: a plain
// xdg-shell toplevel that reports on standard output every left-button press
// and release it receives ("click MICROSECONDS MILLISECONDS", "release ...":
// when it arrived, on the monotonic clock, and the event's own time stamp,
// which the sending device gives), every key pressed while it has the
// keyboard focus ("key CODE", the evdev code), "focused" and "unfocused" as
// it gets and loses the focus, and "pointer entered" and "pointer left" as
// the pointer comes and goes. With --fullscreen it covers the whole output,
// so that it lies under the pointer wherever the compositor keeps it.

#include "xdg-shell-client-protocol.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

wl_compositor* compositor = nullptr;
wl_shm* shm = nullptr;
wl_seat* seat = nullptr;
xdg_wm_base* wm_base = nullptr;
wl_surface* surface = nullptr;
int width = 640;
int height = 480;
bool configured = false;

long long now_us()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void on_button(void*, wl_pointer*, std::uint32_t, std::uint32_t time_ms, std::uint32_t button,
               std::uint32_t state)
{
    if (button != BTN_LEFT)
        return;
    std::printf("%s %lld %u\n", state == WL_POINTER_BUTTON_STATE_PRESSED ? "click" : "release", now_us(),
                time_ms);
    std::fflush(stdout);
}

void on_enter(void*, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t)
{
    std::printf("pointer entered\n");
    std::fflush(stdout);
}
void on_leave(void*, wl_pointer*, std::uint32_t, wl_surface*)
{
    std::printf("pointer left\n");
    std::fflush(stdout);
}
void on_motion(void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
void on_axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}

// The seat is bound at version 1, so only these events are ever sent.
wl_pointer_listener make_pointer_listener()
{
    wl_pointer_listener listener{};
    listener.enter = on_enter;
    listener.leave = on_leave;
    listener.motion = on_motion;
    listener.button = on_button;
    listener.axis = on_axis;
    return listener;
}
const wl_pointer_listener pointer_listener = make_pointer_listener();

void on_keymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t)
{
    close(fd);
}
void on_keyboard_enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*)
{
    std::printf("focused\n");
    std::fflush(stdout);
}
void on_keyboard_leave(void*, wl_keyboard*, std::uint32_t, wl_surface*)
{
    std::printf("unfocused\n");
    std::fflush(stdout);
}
void on_key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state)
{
    // Releases too: a desktop may keep a bound key's press from the focused
    // program yet pass it the release.
    std::printf("%s %u\n", state == WL_KEYBOARD_KEY_STATE_PRESSED ? "key" : "keyup", key);
    std::fflush(stdout);
}
void on_modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                  std::uint32_t)
{
}
// The seat is bound at version 1, so only these events are ever sent.
wl_keyboard_listener make_keyboard_listener()
{
    wl_keyboard_listener listener{};
    listener.keymap = on_keymap;
    listener.enter = on_keyboard_enter;
    listener.leave = on_keyboard_leave;
    listener.key = on_key;
    listener.modifiers = on_modifiers;
    return listener;
}
const wl_keyboard_listener keyboard_listener = make_keyboard_listener();

// Devices may come late: on a desktop whose only pointer and keyboard are
// those a remote-control session adds, the seat gains them only then.
// A pointer or keyboard can come and go: a virtual pointer is the seat's
// only pointer while the program that made it runs, so each program started
// after another needs a new wl_pointer.
void on_capabilities(void*, wl_seat* s, std::uint32_t capabilities)
{
    static wl_pointer* pointer = nullptr;
    static wl_keyboard* keyboard = nullptr;
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !pointer) {
        pointer = wl_seat_get_pointer(s);
        wl_pointer_add_listener(pointer, &pointer_listener, nullptr);
    } else if (!(capabilities & WL_SEAT_CAPABILITY_POINTER) && pointer) {
        wl_pointer_destroy(pointer);
        pointer = nullptr;
    }
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard) {
        keyboard = wl_seat_get_keyboard(s);
        wl_keyboard_add_listener(keyboard, &keyboard_listener, nullptr);
    } else if (!(capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && keyboard) {
        wl_keyboard_destroy(keyboard);
        keyboard = nullptr;
    }
}
void on_seat_name(void*, wl_seat*, const char*) {}
const wl_seat_listener seat_listener{on_capabilities, on_seat_name};

void on_ping(void*, xdg_wm_base* base, std::uint32_t serial)
{
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener wm_base_listener{on_ping};

void on_global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        compositor =
            static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0) {
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        wl_seat_add_listener(seat, &seat_listener, nullptr);
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        wm_base = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(wm_base, &wm_base_listener, nullptr);
    }
}
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registry_listener{on_global, on_global_remove};

// A white buffer of the window's size.
void attach_buffer()
{
    int stride = width * 4;
    int size = stride * height;
    int fd = memfd_create("click-target", 0);
    if (fd < 0 || ftruncate(fd, size) != 0)
        return;
    void* pixels = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED)
        return;
    std::memset(pixels, 0xFF, static_cast<std::size_t>(size));
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, width, height);
    wl_surface_commit(surface);
}

void on_surface_configure(void*, xdg_surface* xs, std::uint32_t serial)
{
    xdg_surface_ack_configure(xs, serial);
    attach_buffer();
    if (!configured) {
        configured = true;
        std::printf("ready\n");
        std::fflush(stdout);
    }
}
const xdg_surface_listener surface_listener{on_surface_configure};

void on_toplevel_configure(void*, xdg_toplevel*, std::int32_t w, std::int32_t h, wl_array*)
{
    if (w > 0 && h > 0) {
        width = w;
        height = h;
    }
}
void on_toplevel_close(void*, xdg_toplevel*) {}
// xdg_wm_base is bound at version 1, so only these events are ever sent.
xdg_toplevel_listener make_toplevel_listener()
{
    xdg_toplevel_listener listener{};
    listener.configure = on_toplevel_configure;
    listener.close = on_toplevel_close;
    return listener;
}
const xdg_toplevel_listener toplevel_listener = make_toplevel_listener();

} // namespace

int main(int argc, char** argv)
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return 1;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, nullptr);
    wl_display_roundtrip(display);
    if (!compositor || !shm || !seat || !wm_base)
        return 1;
    surface = wl_compositor_create_surface(compositor);
    xdg_surface* xs = xdg_wm_base_get_xdg_surface(wm_base, surface);
    xdg_surface_add_listener(xs, &surface_listener, nullptr);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(xs);
    xdg_toplevel_add_listener(toplevel, &toplevel_listener, nullptr);
    xdg_toplevel_set_title(toplevel, "Pendravex test target");
    xdg_toplevel_set_app_id(toplevel, "pendravex-test-target");
    if (argc > 1 && std::strcmp(argv[1], "--fullscreen") == 0)
        xdg_toplevel_set_fullscreen(toplevel, nullptr);
    wl_surface_commit(surface);
    while (wl_display_dispatch(display) != -1) {
    }
    return 0;
}
