// The real program in a GNOME-like Wayland session: GNOME's compositor,
// mutter, run headless with no X display at all, on a private session bus.
// mutter offers no virtual pointer, so clicks go through the desktop portal:
// the real xdg-desktop-portal frontend, with a desktop backend of the tests'
// own (tests/portal) that stands in for GNOME's dialog alone — it grants or
// refuses as told — and hands the clicks to mutter's own remote-desktop
// service. A fullscreen Wayland window of the tests' own records the clicks
// that arrive. The program is driven as a screen reader user drives it,
// through AT-SPI.

#include "line_reader.h"
#include "screen_reader.h"
#include "wayland_session.h"
#include "x_session.h"

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string no_way_notice = "No clicks here: this desktop offers no way in";
const std::string refused_notice = "No clicks: refused; restart to be asked again";
const std::string withdrawn_notice = "No clicks: the desktop ended remote control";
const char* const portal_name = "org.freedesktop.portal.Desktop";
const char* const backend_name = "org.freedesktop.impl.portal.desktop.pendravextest";

GDBusConnection* session_bus()
{
    static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    return bus;
}

// The bus daemon's answer about a name, or nullptr.
GVariant* ask_bus_about(const char* method, const char* name)
{
    return g_dbus_connection_call_sync(session_bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", method, g_variant_new("(s)", name), nullptr,
                                       G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
}

bool name_has_owner(const char* name)
{
    GVariant* reply = ask_bus_about("NameHasOwner", name);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    return owned;
}

// Ends the portal frontend that owns the portal's name, if any: one that the
// bus started on demand for an earlier test would answer with no backend.
void stop_portal_frontend()
{
    GVariant* reply = ask_bus_about("GetConnectionUnixProcessID", portal_name);
    if (!reply)
        return;
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    kill(static_cast<pid_t>(pid), SIGTERM);
    pump_until([] { return !name_has_owner(portal_name); }, 10s);
}

// Calls a method of the backend's test interface.
GVariant* call_backend(const char* method, GVariant* arguments)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        session_bus(), backend_name, "/org/freedesktop/portal/desktop", "org.pendravex.TestBackend", method,
        arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    EXPECT_NE(reply, nullptr) << method << ": " << (error ? error->message : "no reply");
    if (error)
        g_error_free(error);
    return reply;
}

// mutter, headless, with no X display, in a runtime directory of its own.
class GnomeSession : public ::testing::Test {
  protected:
    void SetUp() override
    {
        turn_accessibility_on();
        stop_portal_frontend();
        char dir_template[] = "/tmp/pendravex-mutter-XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        runtime_dir = dir_template;
        start({"mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor", "1280x720"});
        ASSERT_TRUE(pump_until([&] { return fs::exists(runtime_dir / "wayland-0"); }, 20s))
            << "mutter did not start";
    }

    void TearDown() override
    {
        // The program first, then what it talks to.
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            kill(*child, SIGTERM);
            waitpid(*child, nullptr, 0);
        }
        stop_portal_frontend();
        fs::remove_all(runtime_dir);
    }

    // A child in the Wayland-only session, quiet unless its output is asked
    // for, with extra environment variables.
    pid_t start(const std::vector<std::string>& command, int* output = nullptr,
                const std::vector<std::pair<std::string, std::string>>& environment = {},
                const char* x_display = nullptr)
    {
        int pipe_ends[2] = {-1, -1};
        if (output && pipe(pipe_ends) != 0)
            return -1;
        pid_t child = fork();
        if (child == 0) {
            int quiet = open("/dev/null", O_WRONLY);
            dup2(output ? pipe_ends[1] : quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            for (const auto& [name, value] : environment)
                setenv(name.c_str(), value.c_str(), 1);
            exec_in_wayland_session(command, runtime_dir.string(), "wayland-0", x_display);
        }
        if (output) {
            close(pipe_ends[1]);
            *output = pipe_ends[0];
            fcntl(*output, F_SETFL, O_NONBLOCK);
        }
        children.push_back(child);
        return child;
    }

    // The real frontend, with the tests' backend as this desktop's.
    void start_portal(const std::string& answer)
    {
        start({"/usr/bin/python3", PENDRAVEX_SOURCE_DIR "/tests/portal/test_backend.py", "--answer", answer});
        ASSERT_TRUE(pump_until([] { return name_has_owner(backend_name); }, 20s))
            << "the backend did not start";
        start_frontend(PENDRAVEX_SOURCE_DIR "/tests/portal");
    }

    // The real frontend with no desktop backend at all, whatever backends
    // this machine has installed: it offers neither remote desktop nor
    // shortcuts.
    void start_portal_without_backends()
    {
        fs::create_directory(runtime_dir / "no-backends");
        start_frontend(runtime_dir / "no-backends");
    }

    void start_frontend(const fs::path& backends_dir)
    {
        start({"/usr/libexec/xdg-desktop-portal"}, nullptr,
              {{"XDG_DESKTOP_PORTAL_DIR", backends_dir.string()}, {"XDG_CURRENT_DESKTOP", "pendravex-test"}});
        ASSERT_TRUE(pump_until([] { return name_has_owner(portal_name); }, 20s))
            << "the portal did not start";
    }

    // A window covering the output, so that it lies under the pointer. Shown
    // after the program's window, and so above it.
    void start_click_target()
    {
        start({CLICK_TARGET_BINARY, "--fullscreen"}, &target_output);
        ASSERT_TRUE(pump_until([&] { return (read_target(), target_ready); }, 20s))
            << "the target did not show";
    }

    // With an X display beside the compositor, if asked, as XWayland is.
    void start_program(const char* x_display = nullptr)
    {
        program = start({PENDRAVEX_BINARY}, nullptr, {}, x_display);
        ASSERT_TRUE(pump_until([&] { return (frame = find_frame("Pendravex")) != nullptr; }, 30s))
            << "the window did not open";
    }

    std::vector<control> controls_now()
    {
        std::vector<control> now;
        collect_controls(frame, now);
        return now;
    }

    bool shows(AtspiRole role, const std::string& name)
    {
        return find_control(controls_now(), role, name) != nullptr;
    }

    bool comes_to_show(const std::string& label)
    {
        return pump_until([&] { return shows(ATSPI_ROLE_LABEL, label); }, 10s);
    }

    void press(const std::string& button)
    {
        std::vector<control> now = controls_now();
        const control* found = find_control(now, ATSPI_ROLE_PUSH_BUTTON, button);
        ASSERT_NE(found, nullptr) << button;
        AtspiAction* action = atspi_accessible_get_action_iface(found->object);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(atspi_action_do_action(action, 0, nullptr));
        g_object_unref(action);
    }

    void fill_in(const std::string& field, const std::string& text)
    {
        std::vector<control> now = controls_now();
        auto found = std::find_if(now.begin(), now.end(), [&](const control& c) {
            return c.name == field && (c.role == ATSPI_ROLE_TEXT || c.role == ATSPI_ROLE_ENTRY);
        });
        ASSERT_NE(found, now.end()) << field;
        AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(found->object);
        ASSERT_NE(editable, nullptr);
        ASSERT_TRUE(atspi_editable_text_set_text_contents(editable, text.c_str(), nullptr));
        g_object_unref(editable);
    }

    void read_target()
    {
        for (const std::string& text : read_complete_lines(target_output, target_pending)) {
            std::istringstream line(text);
            std::string kind;
            long long us = 0;
            line >> kind;
            if (kind == "ready")
                target_ready = true;
            else if (kind == "click" && line >> us)
                clicks_us.push_back(us);
            else if (kind == "release" && line >> us)
                releases_us.push_back(us);
            if (kind == "click" || kind == "release")
                button_events += kind == "click" ? 'P' : 'R';
        }
    }

    std::size_t clicks_after(std::chrono::milliseconds wait)
    {
        std::this_thread::sleep_for(wait);
        read_target();
        return clicks_us.size();
    }

    bool clicks_reach(std::size_t count)
    {
        return pump_until([&] { return (read_target(), clicks_us.size() >= count); }, 20s);
    }

    // Clicking has ended: after a moment for the last click in flight, no
    // more arrive.
    void expect_no_more_clicks()
    {
        std::size_t settled = clicks_after(400ms);
        EXPECT_EQ(clicks_after(800ms), settled) << "clicks went on after the stop";
    }

    fs::path runtime_dir;
    std::vector<pid_t> children;
    pid_t program = -1;
    AtspiAccessible* frame = nullptr;
    int target_output = -1;
    std::string target_pending;
    bool target_ready = false;
    std::vector<long long> clicks_us;
    std::vector<long long> releases_us;
    std::string button_events; // P for each press, R for each release, as they arrived
};

// Each press followed by its release, none lost.
std::string whole_clicks(std::size_t count)
{
    std::string events;
    for (std::size_t i = 0; i < count; ++i)
        events += "PR";
    return events;
}

// Each click crosses three processes on its way (frontend, backend,
// compositor), any of which may hold some back and pass them on together on
// a loaded machine; so single waits cannot be seen on arrival. What can be:
// between Start and the confirmed Stop, no more clicks arrived than the
// waits allow, and at least as many as half of them would.
void expect_waits_of(std::chrono::milliseconds wait, std::size_t clicks,
                     std::chrono::steady_clock::duration running)
{
    auto allowed = static_cast<std::size_t>(running / wait) + 1;
    EXPECT_LE(clicks, allowed) << "more clicks than waits of " << wait.count() << " ms allow";
    EXPECT_GE(clicks, allowed / 2) << "far fewer clicks than waits of " << wait.count() << " ms give";
}

TEST_F(GnomeSession, WithoutAPortalTheWindowOpensAndSaysClicksCannotBeSent)
{
    start_portal_without_backends();
    start_program();
    EXPECT_TRUE(shows(ATSPI_ROLE_LABEL, no_way_notice));
    press("Start (F5)");
    EXPECT_TRUE(comes_to_show(running_text)) << "Start still sets the running state";
    EXPECT_TRUE(shows(ATSPI_ROLE_LABEL, no_way_notice)) << "and the notice stays";
    EXPECT_EQ(waitpid(program, nullptr, WNOHANG), 0) << "the program runs on";
}

TEST_F(GnomeSession, GrantedClicksArriveWithTheSetWaitsUntilStop)
{
    start_portal("grant");
    start_program();
    start_click_target();
    EXPECT_FALSE(shows(ATSPI_ROLE_LABEL, no_way_notice));
    fill_in("Delay (ms):", "200");
    fill_in("Variance (ms):", "0");
    auto started = std::chrono::steady_clock::now();
    press("Start (F5)");
    EXPECT_TRUE(comes_to_show(running_text));
    ASSERT_TRUE(clicks_reach(15)) << "clicks did not arrive";
    press("Stop (F9)");
    EXPECT_TRUE(comes_to_show(stopped_text));
    auto stopped = std::chrono::steady_clock::now();
    expect_no_more_clicks();
    expect_waits_of(200ms, clicks_us.size(), stopped - started);
    // mutter adds a new remote-desktop session's device on its input thread
    // and, on a loaded machine, may drop the very first press meanwhile: its
    // release then arrives alone. Only that first click may be cut short so.
    if (button_events.rfind("RP", 0) == 0) {
        button_events.erase(0, 1);
        releases_us.erase(releases_us.begin());
    }
    ASSERT_EQ(button_events, whole_clicks(clicks_us.size()));
    // A release that overtook its press on the way would leave the button
    // held until the next click's release: a wait long.
    for (std::size_t i = 0; i < clicks_us.size(); ++i)
        EXPECT_LT(releases_us[i] - clicks_us[i], 100'000) << "the button stayed down after click " << i;
}

TEST_F(GnomeSession, WhenTheDesktopEndsRemoteControlClickingStopsAndTheWindowSaysWhy)
{
    start_portal("grant");
    start_program();
    start_click_target();
    fill_in("Delay (ms):", "40");
    fill_in("Variance (ms):", "0");
    press("Start (F5)");
    ASSERT_TRUE(clicks_reach(3)) << "clicks did not arrive";
    g_variant_unref(call_backend("EndRemoteControl", nullptr));
    EXPECT_TRUE(comes_to_show(withdrawn_notice));
    EXPECT_TRUE(comes_to_show(stopped_text)) << "the status does not claim clicking goes on";
    expect_no_more_clicks();
    press("Start (F5)");
    EXPECT_TRUE(comes_to_show(running_text)) << "Start still works as a button";
    EXPECT_EQ(clicks_after(600ms), clicks_after(0ms));
    EXPECT_TRUE(shows(ATSPI_ROLE_LABEL, withdrawn_notice));
}

TEST_F(GnomeSession, RefusedTheWindowSaysSoAndNoClickIsSent)
{
    start_portal("refuse");
    start_program();
    start_click_target();
    EXPECT_TRUE(shows(ATSPI_ROLE_LABEL, refused_notice));
    fill_in("Delay (ms):", "40");
    fill_in("Variance (ms):", "0");
    press("Start (F5)");
    EXPECT_TRUE(comes_to_show(running_text)) << "Start still works as a button";
    EXPECT_EQ(clicks_after(1s), 0u) << "clicks were sent after the user refused";
    press("Stop (F9)");
    EXPECT_TRUE(comes_to_show(stopped_text));
    EXPECT_EQ(waitpid(program, nullptr, WNOHANG), 0) << "the program runs on";
}

TEST_F(GnomeSession, TheDesktopsShortcutsStartAndStopClicking)
{
    start_portal("grant");
    start_program();
    start_click_target();
    GVariant* bound = call_backend("Bound", nullptr);
    ASSERT_NE(bound, nullptr);
    const gchar* shortcuts = nullptr;
    g_variant_get(bound, "(&s)", &shortcuts);
    EXPECT_STREQ(shortcuts, "start-clicking=F5 stop-clicking=F9");
    g_variant_unref(bound);
    fill_in("Delay (ms):", "100");
    fill_in("Variance (ms):", "0");

    g_variant_unref(call_backend("Activate", g_variant_new("(s)", "start-clicking")));
    EXPECT_TRUE(comes_to_show(running_text));
    ASSERT_TRUE(clicks_reach(4)) << "the start shortcut did not start clicking";
    g_variant_unref(call_backend("Activate", g_variant_new("(s)", "stop-clicking")));
    EXPECT_TRUE(comes_to_show(stopped_text));
    expect_no_more_clicks();
}

// An X display beside the compositor stands for XWayland: the virtual X
// server the tests run on. The program hears F5 there only where the desktop
// offers no shortcuts of its own; where it does, one key press must not be
// heard twice, on both paths.
TEST_F(GnomeSession, WithoutTheShortcutsPortalF5OnXWaylandStillStarts)
{
    open_session();
    start_portal_without_backends();
    start_program(std::getenv("DISPLAY"));
    press_key("F5");
    EXPECT_TRUE(comes_to_show(running_text)) << "F5 on the X display was not heard";
    press_key("F9");
    EXPECT_TRUE(comes_to_show(stopped_text));
}

TEST_F(GnomeSession, WithTheShortcutsPortalAKeyIsHeardThereOnly)
{
    open_session();
    start_portal("grant");
    start_program(std::getenv("DISPLAY"));
    press_key("F5");
    EXPECT_FALSE(pump_until([&] { return shows(ATSPI_ROLE_LABEL, running_text); }, 1500ms))
        << "F5 was heard on the X display too";
    g_variant_unref(call_backend("Activate", g_variant_new("(s)", "start-clicking")));
    EXPECT_TRUE(comes_to_show(running_text)) << "the desktop's shortcut was not heard";
}

} // namespace
