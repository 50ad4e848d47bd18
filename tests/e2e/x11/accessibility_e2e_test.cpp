// The real program as a screen reader meets it: through AT-SPI, the
// accessibility bus of Linux desktops, on a private session bus. The test
// plays the screen reader: it turns accessibility on as one does, then reads
// the window's controls and presses a button through its accessible action.

#include "program_fixture.h"
#include "screen_reader.h"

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
    g_array_free(relations, TRUE);
    return labels;
}

std::vector<std::string> announced_names;

void on_name_changed(AtspiEvent* event, void*)
{
    announced_names.push_back(name_of(event->source));
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

class ScreenReader : public Program {
  protected:
    static void SetUpTestSuite()
    {
        turn_accessibility_on();
    }

    void SetUp() override
    {
        Program::SetUp();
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
    auto labels = names_with_role(controls, ATSPI_ROLE_LABEL);
    EXPECT_NE(std::find(labels.begin(), labels.end(), stopped_text), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Next click delay: N/A"), labels.end());
}

TEST_F(ScreenReader, PressingStartThroughItsActionAnnouncesTheRunningStatus)
{
    const control* start = find_control(controls, ATSPI_ROLE_PUSH_BUTTON, "Start (F5)");
    const control* stop = find_control(controls, ATSPI_ROLE_PUSH_BUTTON, "Stop (F9)");
    ASSERT_TRUE(start && stop);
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

} // namespace
