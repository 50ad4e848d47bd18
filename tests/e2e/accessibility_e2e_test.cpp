// The real program as a screen reader meets it: through AT-SPI, the
// accessibility bus of Linux desktops, on a private session bus. The test
// plays the screen reader: it turns accessibility on as one does, then reads
// the window's controls and presses a button through its accessible action.

#include "program_fixture.h"
#include "wayland_session.h"

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Runs the program under two fixtures and checks what its accessible tree exposes. In both,
// accessibility is turned on first, and setup then polls the bus until a frame with the program's
// title turns up. The tests flatten the tree below that frame into a list of controls, look them
// up by role and exact name, and press buttons through their accessible actions. The list is a
// snapshot, so a changed status is seen only by walking the tree again or by listening for name
// changes. Those events arrive only while the polling loop runs the main context.
const std::string running_text = "Status: \u2714\uFE0F Running";
// Both texts are compared whole with accessible names, so they must match code point for code
// point: the running one has U+FE0F after its check mark, the stopped one has nothing between its
// cross and the space.
const std::string stopped_text = "Status: \u274C Stopped";

// One node as it was when the tree was walked. The role and name are copies and do not follow
// later changes, while the object still reaches the live control, so its action can be pressed
// later.
struct control {
    AtspiAccessible* object;
    AtspiRole role;
    std::string name;
};

std::string name_of(AtspiAccessible* object)
{
    gchar* name = atspi_accessible_get_name(object, nullptr);
    // A failed call gives null, which std::string cannot be built from, so it becomes an empty
    // name.
    std::string text = name ? name : "";
    g_free(name);
    return text;
}

// Walks depth first and appends each child before its own descendants, so the list follows the
// tree's order. The starting object itself is not added. Since it only appends, a caller that
// reuses a vector must clear it first.
void collect_controls(AtspiAccessible* object, std::vector<control>& found)
{
    gint count = atspi_accessible_get_child_count(object, nullptr);
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
        // The tree belongs to another process and can change between the count and this call, so a
        // child may be missing.
        if (!child)
            continue;
        found.push_back({child, atspi_accessible_get_role(child, nullptr), name_of(child)});
        collect_controls(child, found);
    }
}

// The top-level frame of that title, among every application on the bus.
AtspiAccessible* find_frame(const std::string& title)
{
    AtspiAccessible* desktop = atspi_get_desktop(0);
    gint apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint a = 0; a < apps; ++a) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, nullptr);
        if (!app)
            continue;
        gint frames = atspi_accessible_get_child_count(app, nullptr);
        for (gint f = 0; f < frames; ++f) {
            AtspiAccessible* frame = atspi_accessible_get_child_at_index(app, f, nullptr);
            // Only the direct children of each application are compared, and the title must match
            // exactly. Null at the end means not there yet, which lets callers poll.
            if (frame && name_of(frame) == title)
                return frame;
        }
    }
    return nullptr;
}

std::vector<std::string> names_with_role(const std::vector<control>& controls, AtspiRole role)
{
    std::vector<std::string> names;
    for (const control& c : controls)
        if (c.role == role)
            names.push_back(c.name);
    return names;
}

// The result points into the given vector, so it holds only as long as that vector is neither
// changed nor destroyed. Of several matches the first in tree order wins.
const control* find_control(const std::vector<control>& controls, AtspiRole role, const std::string& name)
{
    for (const control& c : controls)
        if (c.role == role && c.name == name)
            return &c;
    return nullptr;
}

// The names of the controls that label this one.
std::vector<std::string> labelled_by(AtspiAccessible* object)
{
    std::vector<std::string> labels;
    GArray* relations = atspi_accessible_get_relation_set(object, nullptr);
    if (!relations)
        return labels;
    for (guint i = 0; i < relations->len; ++i) {
        AtspiRelation* relation = g_array_index(relations, AtspiRelation*, i);
        if (atspi_relation_get_relation_type(relation) == ATSPI_RELATION_LABELLED_BY)
            for (gint t = 0; t < atspi_relation_get_n_targets(relation); ++t)
                labels.push_back(name_of(atspi_relation_get_target(relation, t)));
        g_object_unref(relation);
    }
    // TRUE frees the array's storage but not the relations it points to, which is why each one is
    // released in the loop.
    g_array_free(relations, TRUE);
    return labels;
}

// Global because the listener is registered without user data. It grows until a test clears it.
std::vector<std::string> announced_names;

void on_name_changed(AtspiEvent* event, void*)
{
    // Asks the source for its name now rather than reading it from the event, so this records the
    // name at the time of handling. The callback owns the event and must free it.
    announced_names.push_back(name_of(event->source));
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

// Runs the bus's events until done() holds, or gives up.
template <typename Done> bool pump_until(Done done, std::chrono::milliseconds limit)
{
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        // Runs everything already pending without blocking, so that done() sees the effect of all
        // events that have arrived. The limit is checked only between rounds: a slow done() can
        // overrun it, and a limit of zero returns false without asking done() at all.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (done())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// What a screen reader does when it starts: tells applications, through the
// accessibility bus's status, that someone is listening.
void turn_accessibility_on()
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr) << "no session bus";
    GError* error = nullptr;
    // The property's value travels as a variant inside the Set call, hence the v in the signature.
    // The call gives up after 10000 ms.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    ASSERT_NE(reply, nullptr) << (error ? error->message : "no reply");
    g_variant_unref(reply);
    // Static, so that atspi_init runs once per process: it returns 0 only the first time, and a
    // second fixture calling this function would otherwise fail the assertion below.
    static bool initialised = atspi_init() == 0;
    ASSERT_TRUE(initialised);
}

class ScreenReader : public Program {
  protected:
    // Runs once before the suite's first test, so accessibility is already on when Program::SetUp
    // is first called.
    static void SetUpTestSuite()
    {
        turn_accessibility_on();
    }

    void SetUp() override
    {
        Program::SetUp();
        // The condition stores the frame as it polls, so on success the member is set. On a
        // timeout the assertion leaves before the null frame could be walked.
        ASSERT_TRUE(pump_until([&] { return (frame = find_frame("Pendravex")) != nullptr; }, 20s))
            << "the window never appeared on the accessibility bus";
        collect_controls(frame, controls);
    }

    AtspiAccessible* frame = nullptr;
    std::vector<control> controls;
};

TEST_F(ScreenReader, AnnouncesEachFieldByItsCaption)
{
    auto fields = names_with_role(controls, ATSPI_ROLE_TEXT);
    auto entries = names_with_role(controls, ATSPI_ROLE_ENTRY);
    // A field may report either role, so both lists are joined. The comparison is exact: a third
    // field, a missing one or a changed order fails.
    fields.insert(fields.end(), entries.begin(), entries.end());
    EXPECT_EQ(fields, (std::vector<std::string>{"Delay (ms):", "Variance (ms):"}));
    for (const control& c : controls) {
        if (c.role != ATSPI_ROLE_TEXT && c.role != ATSPI_ROLE_ENTRY)
            continue;
        EXPECT_EQ(labelled_by(c.object), std::vector<std::string>{c.name}) << "the caption labels " << c.name;
    }
}

TEST_F(ScreenReader, ReadsTheButtonsAndBothStatusLines)
{
    EXPECT_EQ(names_with_role(controls, ATSPI_ROLE_PUSH_BUTTON),
              (std::vector<std::string>{"Start (F5)", "Stop (F9)"}));
    // Labels are searched, not compared as a whole list, so other labels in the window do not
    // matter.
    auto labels = names_with_role(controls, ATSPI_ROLE_LABEL);
    EXPECT_NE(std::find(labels.begin(), labels.end(), stopped_text), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Next click delay: N/A"), labels.end());
}

TEST_F(ScreenReader, PressingStartThroughItsActionAnnouncesTheRunningStatus)
{
    const control* start = find_control(controls, ATSPI_ROLE_PUSH_BUTTON, "Start (F5)");
    const control* stop = find_control(controls, ATSPI_ROLE_PUSH_BUTTON, "Stop (F9)");
    ASSERT_TRUE(start && stop);
    // Listening starts before the press, so that the change of status cannot slip by unheard. The
    // deregistration below must name the same event type.
    AtspiEventListener* listener = atspi_event_listener_new(on_name_changed, nullptr, nullptr);
    ASSERT_TRUE(atspi_event_listener_register(listener, "object:property-change:accessible-name", nullptr));
    announced_names.clear();

    AtspiAction* press = atspi_accessible_get_action_iface(start->object);
    ASSERT_NE(press, nullptr);
    ASSERT_TRUE(atspi_action_do_action(press, 0, nullptr));
    auto announced = [](const std::string& text) {
        return std::find(announced_names.begin(), announced_names.end(), text) != announced_names.end();
    };
    EXPECT_TRUE(pump_until([&] { return announced(running_text); }, 10s))
        << "the running status was not announced";
    // A fresh walk is needed, since the names in the fixture's list date from before the press.
    std::vector<control> now;
    collect_controls(frame, now);
    EXPECT_NE(find_control(now, ATSPI_ROLE_LABEL, running_text), nullptr) << "the status line reads running";

    AtspiAction* release = atspi_accessible_get_action_iface(stop->object);
    ASSERT_NE(release, nullptr);
    ASSERT_TRUE(atspi_action_do_action(release, 0, nullptr));
    EXPECT_TRUE(pump_until([&] { return announced(stopped_text); }, 10s))
        << "the stopped status, after the current wait, was not announced";
    atspi_event_listener_deregister(listener, "object:property-change:accessible-name", nullptr);
    g_object_unref(press);
    g_object_unref(release);
}

// GNOME's compositor, mutter, run headless with no X display at all: a
// Wayland session that offers no virtual pointer, and here no portal either.
// The window still opens and says, in a red line that a screen reader reads
// too, that clicks cannot be sent; Start still works as a button.
class WaylandWithoutAWayToClick : public ::testing::Test {
  protected:
    void SetUp() override
    {
        turn_accessibility_on();
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X's.
        char dir_template[] = "/tmp/pendravex-mutter-XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        runtime_dir = dir_template;
        compositor =
            start({"mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor", "1280x720"});
        // Waits up to 200 times 50 ms, about 10 s, for the compositor's socket. The program is
        // started only after that, since it needs the socket to connect.
        for (int i = 0; i < 200 && !std::filesystem::exists(runtime_dir + "/wayland-0"); ++i)
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(std::filesystem::exists(runtime_dir + "/wayland-0")) << "mutter did not start";
        program = start({PENDRAVEX_BINARY});
        ASSERT_TRUE(pump_until([&] { return (frame = find_frame("Pendravex")) != nullptr; }, 20s))
            << "the window did not open";
    }

    void TearDown() override
    {
        // The program goes before the compositor it is connected to, and each is reaped before the
        // directory is removed. This also runs when SetUp failed halfway, so a pid may still be
        // -1; passed to kill, that would signal every process the test may signal.
        for (pid_t child : {program, compositor}) {
            if (child > 0) {
                kill(child, SIGTERM);
                waitpid(child, nullptr, 0);
            }
        }
        std::filesystem::remove_all(runtime_dir);
    }

    // A child in the Wayland-only session, quiet.
    pid_t start(const std::vector<std::string>& command)
    {
        pid_t child = fork();
        // Only the child enters here. The parent returns its pid, or -1 if the fork failed, which
        // TearDown skips.
        if (child == 0) {
            int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            exec_in_wayland_session(command, runtime_dir, "wayland-0");
        }
        return child;
    }

    std::string runtime_dir;
    pid_t compositor = -1;
    pid_t program = -1;
    AtspiAccessible* frame = nullptr;
};

TEST_F(WaylandWithoutAWayToClick, TheWindowOpensAndSaysClicksCannotBeSent)
{
    std::vector<control> controls;
    collect_controls(frame, controls);
    const std::string notice = "No clicks here: this desktop offers no way in";
    EXPECT_NE(find_control(controls, ATSPI_ROLE_LABEL, notice), nullptr);
    const control* start = find_control(controls, ATSPI_ROLE_PUSH_BUTTON, "Start (F5)");
    ASSERT_NE(start, nullptr);
    AtspiAction* press = atspi_accessible_get_action_iface(start->object);
    ASSERT_NE(press, nullptr);
    ASSERT_TRUE(atspi_action_do_action(press, 0, nullptr));
    g_object_unref(press);
    std::vector<control> now;
    EXPECT_TRUE(pump_until(
        [&] {
            // Each round needs an empty list, or labels from earlier walks would still be found.
            // After success it holds the very walk that showed the running status, and the notice
            // is looked for in that same walk.
            now.clear();
            collect_controls(frame, now);
            return find_control(now, ATSPI_ROLE_LABEL, running_text) != nullptr;
        },
        10s))
        << "Start still sets the running state";
    EXPECT_NE(find_control(now, ATSPI_ROLE_LABEL, notice), nullptr) << "and the notice stays";
    // With WNOHANG, 0 means that the child exists and has not ended. Had it exited, its pid would
    // come back instead.
    EXPECT_EQ(waitpid(program, nullptr, WNOHANG), 0) << "the program runs on";
}

} // namespace
