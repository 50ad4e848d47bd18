#pragma once

// KDE Plasma's own Wayland session, for the tests and the benchmark: KWin
// run headless (--virtual), with KDE's own portal backend and the real
// portal frontend; Plasma 6's dialog answered through AT-SPI.

#include "desktop_session.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const char* const kde_backend = "org.freedesktop.impl.portal.desktop.kde";
const fs::path kde_portal = "/usr/share/xdg-desktop-portal/portals/kde.portal";
constexpr std::uint32_t keyboard_device = 1; // the portal's device-type bit

// KWin's major version, from its package: asking KWin itself would start a
// Qt program on the session's bus.
inline int kwin_major_version()
{
    return std::atoi(package_version("kwin-wayland").c_str());
}

// Whether KDE's backend shows the user a dialog when a program binds its
// shortcuts: Plasma 6.7 does, 6.3 did not.
inline bool plasma_asks_to_bind_shortcuts()
{
    std::string version = package_version("xdg-desktop-portal-kde");
    int major = std::atoi(version.c_str());
    int minor = std::atoi(version.substr(version.find('.') + 1).c_str());
    return major > 6 || (major == 6 && minor >= 7);
}

inline bool backend_offers(const char* interface)
{
    GVariant* reply = call_on_bus(kde_backend, "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.DBus.Introspectable", "Introspect", nullptr, true);
    if (!reply)
        return false;
    const gchar* xml = nullptr;
    g_variant_get(reply, "(&s)", &xml);
    bool offered = std::string(xml).find(interface) != std::string::npos;
    g_variant_unref(reply);
    return offered;
}

class Kde : public DesktopSession {
  protected:
    void SetUp() override
    {
        DesktopSession::SetUp();
        if (HasFatalFailure())
            return;
        // KWin reads the desktop entries as it starts; after that, as a
        // program connects, only if it last looked 1.5 s before or more.
        install_entries_before_kwin_starts();
        if (HasFatalFailure())
            return;
        int version = kwin_major_version();
        add_environment("XDG_CURRENT_DESKTOP", "KDE");
        add_environment("KDE_FULL_SESSION", "true");
        add_environment("KDE_SESSION_VERSION", std::to_string(version));
        add_environment("QT_QPA_PLATFORM", "wayland");
        // (KWIN_UTILS says which desktop entry KWin found for a program.)
        environment kwin_environment{{"QT_LOGGING_RULES", "kwin_core.debug=true;KWIN_UTILS.debug=true"}};
        if (version >= 6)
            prepare_plasma_6_session(kwin_environment);
        ASSERT_FALSE(HasFatalFailure());
        // Debian's KWin carries a file capability that a container refuses
        // to grant; a plain copy has none.
        fs::path kwin = runtime_dir / "kwin_wayland";
        fs::copy_file("/usr/bin/kwin_wayland", kwin);
        start_logged(
            {kwin.string(), "--virtual", "--width", "1280", "--height", "720", "--socket", wayland_display},
            "kwin.log", kwin_environment);
        ASSERT_TRUE(pump_until([&] { return fs::exists(runtime_dir / wayland_display); }, 30s))
            << "KWin did not start";
        start_service({"/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde"}, kde_backend,
                      "KDE's portal backend");
        // KDE's backend can send input only once KWin lets it; until then a
        // remote-control session is refused.
        ASSERT_TRUE(pump_until(
            [&] {
                std::string log = file_text(runtime_dir / "kwin.log");
                return log.find("xdg-desktop-portal-kde\" \"org_kde_kwin_fake_input\"") != std::string::npos;
            },
            30s))
            << "KWin did not let KDE's backend send input";
        // The backend offers remote control once it has found KWin's screen
        // cast, some time after it has taken its bus name.
        ASSERT_TRUE(
            pump_until([] { return backend_offers("org.freedesktop.impl.portal.RemoteDesktop"); }, 30s))
            << "KDE's backend offers no remote control";
        start_frontend(portals_folder({kde_portal}));
    }

    // What a Plasma 6 login sets up before KWin: the applications menu and
    // KDE's service cache built from it, by which KWin finds which Wayland
    // interfaces a program such as KDE's portal backend may use; and
    // PipeWire, without which KWin offers the backend no screen cast, and the
    // backend no remote control.
    void prepare_plasma_6_session(environment& kwin_environment)
    {
        fs::create_directories(runtime_dir / "config/menus");
        std::ofstream(runtime_dir / "config/menus/applications.menu")
            << "<Menu><Name>Applications</Name><DefaultAppDirs/><DefaultDirectoryDirs/>"
               "<Include><All/></Include></Menu>\n";
        int status = -1;
        waitpid(start({"kbuildsycoca6"}), &status, 0);
        children.pop_back();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "kbuildsycoca6 failed";
        start({"pipewire"});
        ASSERT_TRUE(pump_until([&] { return fs::exists(runtime_dir / "pipewire-0"); }, 30s))
            << "PipeWire did not start";
        // Qt 6.8's KDE platform theme, without Plasma's own integration
        // installed, brings KWin down as it starts.
        kwin_environment.emplace_back("QT_QPA_PLATFORMTHEME", "generic");
    }

    // The session's own desktop entry for the program is in place already.
    virtual void install_entries_before_kwin_starts() {}

    // How often a dialog asking to let a program control the pointer was
    // answered.
    int remote_control_allowed = 0;

    // What KWin's log says of the program: the desktop entry it found for
    // it, and the restricted interfaces it gave or refused it.
    std::string kwin_said_of_the_program()
    {
        std::istringstream log(file_text(runtime_dir / "kwin.log"));
        const std::string path = fs::canonical(program_file()).string();
        std::string said;
        for (std::string line; std::getline(log, line);)
            if (line.find(path) != std::string::npos)
                said += line + "\n";
        return said;
    }

    // Plasma 6 asks before it lets a program control the pointer or type;
    // the user allows it, once: "Share" (6.3), "Approve" (6.7). Returns
    // whether it did.
    bool allow_remote_control_if_asked()
    {
        AtspiAccessible* dialog = find_shown_window("Remote control requested");
        if (!dialog)
            dialog = find_shown_window("Remote Control");
        if (!dialog)
            return false;
        std::vector<control> controls = controls_of(dialog);
        const control* share = find_named(controls, ATSPI_ROLE_PUSH_BUTTON, {"Share", "Approve"});
        if (!share || !act_on(*share))
            return false;
        ++remote_control_allowed;
        return true;
    }

    // Plasma 6.7 asks whether to add a program's shortcuts, showing their
    // keys; the user adds them with OK. Returns whether it asked.
    bool add_shortcuts_if_asked()
    {
        AtspiAccessible* dialog = find_shown_window("Global Shortcuts Requested");
        if (!dialog)
            return false;
        std::vector<control> controls = controls_of(dialog);
        for (const char* key : {"F5", "F9"})
            EXPECT_NE(find_named(controls, ATSPI_ROLE_PUSH_BUTTON, {key}), nullptr)
                << "the dialog does not show " << key << ": " << describe(controls);
        const control* ok = find_named(controls, ATSPI_ROLE_PUSH_BUTTON, {"OK"});
        return ok && act_on(*ok);
    }

    // The program's window, once the desktop has let it click; on a first
    // launch where Plasma asks about the shortcuts, also once they are added.
    void start_program(bool first_launch = true)
    {
        launch_program();
        bool allowed = false;
        ASSERT_TRUE(pump_until(
            [&] {
                allowed = allowed || allow_remote_control_if_asked();
                return (frame = find_frame("Pendravex", program)) != nullptr;
            },
            30s))
            << "the window did not open";
        // The window comes first, then the desktop's questions.
        bool added = !first_launch || !plasma_asks_to_bind_shortcuts();
        ASSERT_TRUE(pump_until(
            [&] {
                allowed = allowed || allow_remote_control_if_asked();
                added = added || add_shortcuts_if_asked();
                return added && !shows(ATSPI_ROLE_LABEL, waiting_text);
            },
            30s))
            << "the desktop did not answer; the windows shown:" << describe_windows();
    }

    // A remote-control session of the tests' own with a keyboard, through
    // which keys are typed into the session as from a real keyboard.
    void open_keyboard()
    {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string("keyboard"));
        portal_response created = request_from_portal("org.freedesktop.portal.RemoteDesktop", "CreateSession",
                                                      nullptr, &options, 10s);
        ASSERT_EQ(created.code, 0u);
        const gchar* handle = nullptr;
        ASSERT_TRUE(g_variant_lookup(created.results, "session_handle", "&s", &handle));
        keyboard_session = handle;
        g_variant_unref(created.results);

        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(keyboard_device));
        portal_response selected =
            request_from_portal("org.freedesktop.portal.RemoteDesktop", "SelectDevices",
                                g_variant_new("(o)", keyboard_session.c_str()), &options, 10s);
        ASSERT_EQ(selected.code, 0u);
        g_variant_unref(selected.results);

        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        bool allowed = false;
        portal_response started =
            request_from_portal("org.freedesktop.portal.RemoteDesktop", "Start",
                                g_variant_new("(os)", keyboard_session.c_str(), ""), &options, 30s,
                                [&] { allowed = allowed || allow_remote_control_if_asked(); });
        ASSERT_EQ(started.code, 0u) << "KDE refused the tests' keyboard";
        g_variant_unref(started.results);
    }

    // Presses and releases a key on the tests' remote-desktop keyboard.
    void type_key(unsigned code) override
    {
        for (std::uint32_t state : {1u, 0u}) {
            GVariant* reply = call_on_bus("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                          "org.freedesktop.portal.RemoteDesktop", "NotifyKeyboardKeycode",
                                          g_variant_new("(oa{sv}iu)", keyboard_session.c_str(), nullptr,
                                                        static_cast<int>(code), state));
            if (reply)
                g_variant_unref(reply);
        }
        std::this_thread::sleep_for(100ms);
    }

    // The program, able to click, and the target over it with the keyboard
    // focus.
    void start_program_and_target(bool first_launch = true)
    {
        start_program(first_launch);
        ASSERT_FALSE(HasFatalFailure());
        for (const control& c : controls_now())
            ASSERT_NE(c.name.rfind("No clicks", 0), 0u) << "the window says: " << c.name;
        start_click_target();
        ASSERT_TRUE(pump_until([&] { return (read_target(), target_focused); }, 30s))
            << "the target did not get the keyboard focus";
    }

    // Closes the program's window as the window's close button does, through
    // a KWin script.
    void close_program_window()
    {
        fs::path script = runtime_dir / "close.js";
        std::ofstream(script) << "const windows = workspace.windowList ? workspace.windowList()"
                                 " : workspace.clientList();\n"
                                 "for (const w of windows)\n"
                                 "    if (w.caption === 'Pendravex')\n"
                                 "        w.closeWindow();\n";
        GVariant* loaded = call_on_bus("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                                       g_variant_new("(ss)", script.c_str(), "pendravex-close"));
        ASSERT_NE(loaded, nullptr);
        gint32 id = -1;
        g_variant_get(loaded, "(i)", &id);
        g_variant_unref(loaded);
        GVariant* ran = call_on_bus("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "start", nullptr);
        ASSERT_NE(ran, nullptr) << "script " << id;
        g_variant_unref(ran);
    }

    // Chooses "End" in the menu of the item that KDE's portal shows in the
    // system tray while a program controls the pointer, as a user ends it
    // there. The item and its menu are KDE's own, on the session bus.
    void end_remote_control_from_tray()
    {
        tray_item item;
        ASSERT_TRUE(pump_until([&] { return !(item = remote_control_item()).connection.empty(); }, 30s))
            << "KDE's portal shows no item for the remote-control session";
        const gchar* all_properties[] = {nullptr};
        GVariant* layout = call_on_bus(item.connection.c_str(), item.menu.c_str(), "com.canonical.dbusmenu",
                                       "GetLayout", g_variant_new("(ii^as)", 0, -1, all_properties));
        ASSERT_NE(layout, nullptr);
        GVariant* root = g_variant_get_child_value(layout, 1);
        int end_entry = find_menu_entry(root, "End");
        g_variant_unref(root);
        g_variant_unref(layout);
        ASSERT_GE(end_entry, 0) << "the item's menu has no End";
        GVariant* done =
            call_on_bus(item.connection.c_str(), item.menu.c_str(), "com.canonical.dbusmenu", "Event",
                        g_variant_new("(isvu)", end_entry, "clicked", g_variant_new_int32(0), 0u));
        ASSERT_NE(done, nullptr);
        g_variant_unref(done);
    }

    struct tray_item {
        std::string connection; // on the session bus
        std::string menu;       // its menu's object path
    };

    // The status notifier item of KDE's portal, if it shows one: on one of
    // the backend's connections, at /StatusNotifierItem.
    static tray_item remote_control_item()
    {
        GVariant* names = call_on_bus("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "ListNames", nullptr);
        if (!names)
            return {};
        pid_t backend = owner_of(kde_backend);
        tray_item found;
        GVariantIter* iter = nullptr;
        const gchar* name = nullptr;
        g_variant_get(names, "(as)", &iter);
        while (found.connection.empty() && g_variant_iter_loop(iter, "&s", &name)) {
            if (name[0] != ':' || owner_of(name) != backend)
                continue;
            GVariant* menu =
                call_on_bus(name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                            g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), true);
            if (!menu)
                continue;
            GVariant* path = nullptr;
            g_variant_get(menu, "(v)", &path);
            found = {name, g_variant_get_string(path, nullptr)};
            g_variant_unref(path);
            g_variant_unref(menu);
        }
        g_variant_iter_free(iter);
        g_variant_unref(names);
        return found;
    }

    // The id of the menu entry labelled so (a '&' marks a mnemonic), in a
    // dbusmenu layout (ia{sv}av), or -1.
    static int find_menu_entry(GVariant* entry, const std::string& label)
    {
        gint32 id = -1;
        GVariant* properties = nullptr;
        GVariant* children = nullptr;
        g_variant_get(entry, "(i@a{sv}@av)", &id, &properties, &children);
        const gchar* text = nullptr;
        std::string shown;
        if (g_variant_lookup(properties, "label", "&s", &text))
            for (const char* c = text; *c; ++c)
                if (*c != '&')
                    shown += *c;
        int found = shown == label ? id : -1;
        for (gsize i = 0; found < 0 && i < g_variant_n_children(children); ++i) {
            GVariant* boxed = g_variant_get_child_value(children, i);
            GVariant* child = g_variant_get_variant(boxed);
            found = find_menu_entry(child, label);
            g_variant_unref(child);
            g_variant_unref(boxed);
        }
        g_variant_unref(properties);
        g_variant_unref(children);
        return found;
    }

    bool program_ends_within(std::chrono::milliseconds limit, int& status)
    {
        return pump_until([&] { return waitpid(program, &status, WNOHANG) == program; }, limit);
    }

    std::string keyboard_session;
};
