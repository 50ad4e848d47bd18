// Asking the desktop, once the window is on screen, for what it must allow:
// first clicks, then the hot keys, one question at a time, each naming the
// window as the parent of the desktop's dialog so that the dialog sits on
// it. A window is named to the portals as "x11:XID" or, on Wayland, by a
// handle the compositor gives out for it (xdg-foreign), which Qt has no
// public way to ask for: the handle is asked for on Qt's own Wayland
// connection, on an event queue of ours.

#include "desktop_permissions.h"
#include "window_qt.h"

#include "engine/ui.h"
#include "hotkeys/listener_linux.h"
#include "mouse/mouse_linux.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include "xdg-foreign-unstable-v1-client-protocol.h"
#include "xdg-foreign-unstable-v2-client-protocol.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The exporters the compositor offers; the second version is preferred.
struct exporters {
    zxdg_exporter_v2* v2 = nullptr;
    zxdg_exporter_v1* v1 = nullptr;
};

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    auto* found = static_cast<exporters*>(data);
    if (std::strcmp(interface, zxdg_exporter_v2_interface.name) == 0)
        found->v2 =
            static_cast<zxdg_exporter_v2*>(wl_registry_bind(registry, name, &zxdg_exporter_v2_interface, 1));
    else if (std::strcmp(interface, zxdg_exporter_v1_interface.name) == 0)
        found->v1 =
            static_cast<zxdg_exporter_v1*>(wl_registry_bind(registry, name, &zxdg_exporter_v1_interface, 1));
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registry_listener = {on_global, on_global_remove};

void on_handle_v2(void* data, zxdg_exported_v2*, const char* handle)
{
    *static_cast<std::string*>(data) = handle;
}

void on_handle_v1(void* data, zxdg_exported_v1*, const char* handle)
{
    *static_cast<std::string*>(data) = handle;
}

const zxdg_exported_v2_listener exported_v2_listener = {on_handle_v2};
const zxdg_exported_v1_listener exported_v1_listener = {on_handle_v1};

// The window's handle for other programs of the session, or empty where
// the compositor gives none. The export, and the queue it answers on, are
// kept for the program's life: the handle lasts as long as the export.
std::string export_wayland_window(QWindow* window)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window));
    if (!display || !surface)
        return {};
    wl_event_queue* queue = wl_display_create_queue(display);
    auto* ours = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(ours), queue);
    wl_registry* registry = wl_display_get_registry(ours);
    exporters found;
    wl_registry_add_listener(registry, &registry_listener, &found);
    std::string handle;
    if (wl_display_roundtrip_queue(display, queue) >= 0) {
        if (found.v2) {
            zxdg_exported_v2* exported = zxdg_exporter_v2_export_toplevel(found.v2, surface);
            zxdg_exported_v2_add_listener(exported, &exported_v2_listener, &handle);
        } else if (found.v1) {
            zxdg_exported_v1* exported = zxdg_exporter_v1_export(found.v1, surface);
            zxdg_exported_v1_add_listener(exported, &exported_v1_listener, &handle);
        }
        wl_display_roundtrip_queue(display, queue);
    }
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(ours);
    return handle;
}

// How the portals name the window, or empty where it cannot be named.
std::string window_handle_for_desktop()
{
    QWidget* root = window_root();
    QString platform = QGuiApplication::platformName();
    if (platform == QStringLiteral("xcb")) {
        char handle[32];
        std::snprintf(handle, sizeof handle, "x11:%llx", static_cast<unsigned long long>(root->winId()));
        return handle;
    }
    if (platform == QStringLiteral("wayland")) {
        std::string handle = export_wayland_window(root->windowHandle());
        return handle.empty() ? handle : "wayland:" + handle;
    }
    return {};
}

} // namespace

void ask_desktop_for_permissions()
{
    // At the event loop's first turn, once the window is on screen.
    post_to_ui([] {
        std::string parent = window_handle_for_desktop();
        ask_desktop_for_clicks(parent, [parent] { ask_desktop_for_keys(parent); });
    });
}
