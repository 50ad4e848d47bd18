#pragma once

// What the end-to-end tests need to act as a screen reader: the window's
// controls as AT-SPI shows them, their actions, and the bus's events.

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

inline const std::string running_text = "Status: \u2714\uFE0F Running";
inline const std::string waiting_text = "Waiting for the desktop to allow clicks";
inline const std::string stopped_text = "Status: \u274C Stopped";
inline const std::string withdrawn_notice = "No clicks: the desktop ended remote control";
inline const std::string xwayland_only_notice = "Clicks reach only programs that run on XWayland";
inline const std::string portal_gone_notice = "No clicks: the desktop's portal stopped";
inline const std::string keys_gone_notice = "F5 and F9 no longer reach Pendravex";
inline const std::string keys_unnamed_notice = "F5 and F9 not bound: no desktop entry";

struct control {
    AtspiAccessible* object;
    AtspiRole role;
    std::string name;
};

// AT-SPI counts offsets in characters: a text as its characters.
inline std::u32string characters_of(const char* utf8)
{
    glong count = 0;
    gunichar* ucs4 = g_utf8_to_ucs4_fast(utf8 ? utf8 : "", -1, &count);
    std::u32string text(reinterpret_cast<const char32_t*>(ucs4), static_cast<std::size_t>(count));
    g_free(ucs4);
    return text;
}

inline std::string utf8_of(const std::u32string& text)
{
    gchar* utf8 = g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(text.data()),
                                 static_cast<glong>(text.size()), nullptr, nullptr, nullptr);
    std::string bytes = utf8 ? utf8 : "";
    g_free(utf8);
    return bytes;
}

// The processor time a process has used, in milliseconds.
inline long program_cpu_ms(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    if (line.rfind(')') == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::stol(field);
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

inline std::string name_of(AtspiAccessible* object)
{
    gchar* name = atspi_accessible_get_name(object, nullptr);
    std::string text = name ? name : "";
    g_free(name);
    return text;
}

inline void collect_controls(AtspiAccessible* object, std::vector<control>& found)
{
    gint count = atspi_accessible_get_child_count(object, nullptr);
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
        if (!child)
            continue;
        found.push_back({child, atspi_accessible_get_role(child, nullptr), name_of(child)});
        collect_controls(child, found);
    }
}

// The top-level frame of that title, among every application on the bus, or
// only among those of one process. Asking other processes about their windows
// while they open or close one is not harmless: GTK 4 has been seen to crash
// answering it.
inline AtspiAccessible* find_frame(const std::string& title, pid_t process = -1)
{
    AtspiAccessible* desktop = atspi_get_desktop(0);
    gint apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint a = 0; a < apps; ++a) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, nullptr);
        if (!app ||
            (process > 0 && static_cast<pid_t>(atspi_accessible_get_process_id(app, nullptr)) != process))
            continue;
        gint frames = atspi_accessible_get_child_count(app, nullptr);
        for (gint f = 0; f < frames; ++f) {
            AtspiAccessible* frame = atspi_accessible_get_child_at_index(app, f, nullptr);
            if (frame && name_of(frame) == title)
                return frame;
        }
    }
    return nullptr;
}

inline std::vector<std::string> names_with_role(const std::vector<control>& controls, AtspiRole role)
{
    std::vector<std::string> names;
    for (const control& c : controls)
        if (c.role == role)
            names.push_back(c.name);
    return names;
}

// What a screen reader would read out, for a failure's message: each
// control's role and name.
inline std::string describe(const std::vector<control>& controls)
{
    std::string text;
    for (const control& c : controls) {
        gchar* role = atspi_role_get_name(c.role);
        text += std::string(text.empty() ? "" : ", ") + (role ? role : "?") + " \"" + c.name + "\"";
        g_free(role);
    }
    return text;
}

inline const control* find_control(const std::vector<control>& controls, AtspiRole role,
                                   const std::string& name)
{
    for (const control& c : controls)
        if (c.role == role && c.name == name)
            return &c;
    return nullptr;
}

// Runs the bus's events until done() holds, or gives up.
template <typename Done> bool pump_until(Done done, std::chrono::milliseconds limit)
{
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// What a screen reader does when it starts: tells applications, through the
// accessibility bus's status, that someone is listening.
inline void turn_accessibility_on()
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr) << "no session bus";
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    ASSERT_NE(reply, nullptr) << (error ? error->message : "no reply");
    g_variant_unref(reply);
    static bool initialised = atspi_init() == 0;
    ASSERT_TRUE(initialised);
}
