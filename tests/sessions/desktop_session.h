#pragma once

// A desktop's own Wayland session for the end-to-end tests: its compositor
// run headless, its portal backend and the real portal frontend, the program,
// and a window of the tests' own that records the clicks and keys it gets.
// Each is a child process with the session's environment and no X display
// (unless one is asked for, as XWayland's), on the test's own session bus,
// where the accessibility bus also runs: the program and the desktop's
// dialogs are read and driven through AT-SPI, as a screen reader user would.

#include "screen_reader.h"

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using environment = std::vector<std::pair<std::string, std::string>>;

// A log's text, for a failure's message: empty if there is none.
inline std::string file_text(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A log's first and last lines, for a failure's message, where the whole
// would drown it: how things began, and how they ended.
inline std::string log_excerpt(const std::filesystem::path& path, std::size_t lines)
{
    std::string text = file_text(path);
    std::size_t head_end = 0;
    for (std::size_t seen = 0; head_end < text.size() && seen < lines; ++head_end)
        seen += text[head_end] == '\n';
    std::size_t tail_start = text.size();
    std::size_t seen = 0;
    while (tail_start > head_end && !(text[tail_start - 1] == '\n' && ++seen > lines))
        --tail_start;
    if (tail_start == head_end)
        return text;
    return text.substr(0, head_end) + "...\n" + text.substr(tail_start);
}

GDBusConnection* session_bus();
bool name_has_owner(const char* name);
// The process that owns the name, or -1.
pid_t owner_of(const char* name);
// Ends the process that owns the name, and waits until the name is free.
void end_owner_of(const char* name);
// Ends each process running the program that this session's bus has
// started, or is starting, on demand, once it has taken its name (if it does
// within a while): ending a service still starting would leave the bus to
// start another for whoever asked.
void end_started_by_bus(const char* program, const char* name);

// Calls a method and returns its reply, or nullptr (with a test failure
// saying why, unless quiet).
GVariant* call_on_bus(const char* name, const char* path, const char* interface, const char* method,
                      GVariant* arguments, bool quiet = false);

// A desktop portal request answered through its Response signal, as the
// program's own portal calls are: the test's side of a portal.
struct portal_response {
    std::uint32_t code = 2;
    GVariant* results = nullptr; // a{sv}, owned by the caller; nullptr without an answer
};
// meanwhile runs while the answer is awaited (to answer a desktop's dialog).
portal_response request_from_portal(const char* interface, const char* method,
                                    GVariant* arguments_before_options, GVariantBuilder* options,
                                    std::chrono::milliseconds limit,
                                    const std::function<void()>& meanwhile = {});

// What programs ask the desktop's portals, as a bus monitor sees each call
// on its way: the remote-desktop and shortcuts questions, with the window
// the caller names as the dialog's parent where the method takes one.
struct portal_question {
    std::string method; // as "RemoteDesktop.Start"
    std::string sender; // the caller's unique name on the bus
    std::string parent_window;
};

class portal_question_monitor {
  public:
    portal_question_monitor();
    ~portal_question_monitor();
    portal_question_monitor(const portal_question_monitor&) = delete;
    portal_question_monitor& operator=(const portal_question_monitor&) = delete;

    std::vector<portal_question> questions();
    // Those of one process, as long as it is connected.
    std::vector<portal_question> questions_from(pid_t caller);

  private:
    static GDBusMessage* on_message(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                    gpointer self);
    void note(GDBusMessage* message, const std::string& interface);
    GDBusConnection* connection = nullptr;
    GMutex mutex;
    std::vector<portal_question> seen;
};

// The portal frontend's name on the bus, which programs talk to.
inline constexpr const char* portal_frontend_name = "org.freedesktop.portal.Desktop";

// An installed package's upstream version, as "6.3.6" for "4:6.3.6-1";
// empty if it is not installed.
std::string package_version(const char* package);

// Whether the portal's frontend names a program started from the host by its
// desktop entry alone, and refuses it shortcuts without one
// (xdg-desktop-portal 1.21 and later).
bool frontend_names_programs_by_their_entry();

// Each press followed by its release, none lost: "PRPR...".
std::string whole_clicks(std::size_t count);

class DesktopSession : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Variables every child started from now on gets.
    void add_environment(const std::string& name, const std::string& value);

    // SetUp gives the session's applications folder the program's desktop
    // entry, as its package installs it. These take it away, and give the
    // folder the entry scripts/run writes for this build, as it writes it
    // (scripts/install-desktop-entry).
    void remove_desktop_entry();
    void install_desktop_entry_as_scripts_run_does();
    // The window's line where the portal cannot name the program: it names
    // where the entry goes in this session.
    std::string unnamed_notice_here() const;

    // A child in the session, quiet unless its output is asked for (on a
    // non-blocking pipe), or logged to a file of the runtime directory.
    // With input, what is written there is the child's standard input.
    pid_t start(const std::vector<std::string>& command, int* output = nullptr, const environment& extra = {},
                const char* x_display = nullptr, int* input = nullptr);
    pid_t start_logged(const std::vector<std::string>& command, const std::string& log_name,
                       const environment& extra = {});

    // Gives services that the bus starts on demand the session's environment,
    // as a desktop's login does.
    void export_environment_to_bus();

    // Waits for a child to own a name on the bus.
    void await_name(const char* name, const char* what);

    // A service of the session's, started as a child that takes its name on
    // the bus from whatever process held it; what it writes goes to a log of
    // that name in the session's folder, if one is given.
    void start_service(const std::vector<std::string>& command, const char* name, const char* what,
                       const environment& extra = {}, const char* log_name = nullptr);

    // A folder holding just these portal backend descriptions, so that the
    // frontend uses this desktop's backend alone, whatever else the machine
    // has installed.
    std::filesystem::path portals_folder(const std::vector<std::filesystem::path>& portal_files);
    void start_frontend(const std::filesystem::path& portals_dir);

    // A window covering the output, so that it lies under the pointer.
    void start_click_target();

    // The program, and its window as AT-SPI shows it; launched alone, for a
    // desktop that asks the user something before the window opens.
    void start_program(const char* x_display = nullptr);
    // The program's file: this build's, or a package's as installed.
    static std::string program_file();
    static bool runs_installed_program();
    void launch_program(const char* x_display = nullptr);
    void await_program_window();
    bool program_runs();

    // The program's controls, read and used through AT-SPI.
    std::vector<control> controls_now();
    // The window's lines, for a failure's message.
    std::string describe_window();
    bool shows(AtspiRole role, const std::string& name);
    bool comes_to_show(const std::string& label);
    void press(const std::string& button);
    void fill_in(const std::string& field, const std::string& text);

    // A key (an evdev code) pressed and released on a keyboard of the
    // tests' own in the session, as from a real keyboard: each desktop has
    // its own way in.
    virtual void type_key(unsigned code) = 0;

    // Ends, as a crash would, the process that owns name on the bus.
    void kill_owner_of(const char* name);

    // Once the portal's process that keeps the remote-control session has
    // gone while clicks went out: clicking stops, the window says why, and
    // a Start after it sends nothing.
    void expect_clicking_ends_with_the_portal();

    // With the waits set to 100 ms: Start, clicks until 25 have arrived, Stop;
    // then none after, and the waits kept from the first_judged click on.
    void click_until_stopped(std::size_t first_judged);

    // F6 reaches the focused target; F5 and F9, bound by the desktop, start
    // and stop clicking and do not reach it.
    void expect_desktop_keys_start_and_stop();

    // Each of these questions was asked, naming the program's window,
    // exported by the compositor, as the parent of the desktop's dialog.
    static void expect_questions_name_the_window(const std::vector<portal_question>& asked,
                                                 const std::vector<std::string>& methods);

    // Launched again, the program asks the desktop nothing and ends by
    // itself, and the first runs on.
    void expect_second_launch_asks_nothing(portal_question_monitor& monitor);
    // Where the portal hands out the compositor's emulated-input socket
    // (RemoteDesktop version 2), the program took it and sent no click
    // over D-Bus; elsewhere its clicks went over D-Bus.
    void expect_clicks_went_the_quickest_way(const std::vector<portal_question>& asked);

    // What the target window has reported.
    void read_target();
    // As the target was last told: the pointer is on it.
    bool target_has_pointer() const
    {
        return !pointer_events.empty() && pointer_events.back() == 'E';
    }
    bool target_got_key(unsigned code);
    std::size_t clicks_after(std::chrono::milliseconds wait);
    bool clicks_reach(std::size_t count);
    void expect_no_more_clicks();

    std::filesystem::path runtime_dir;
    std::vector<std::string> names_before; // the bus's well-known names before the case
    std::string wayland_display = "wayland-0";
    environment session_environment;
    environment program_environment; // what the program alone gets besides
    std::vector<pid_t> children;
    pid_t program = -1;
    AtspiAccessible* frame = nullptr;
    int target_output = -1;
    std::string target_pending;
    bool target_ready = false;
    bool target_focused = false;
    std::string pointer_events; // E as the pointer entered the target, L as it left
    std::vector<long long> clicks_us;
    std::vector<std::uint32_t> clicks_sent_ms; // the events' own stamps, from the sender
    std::vector<long long> releases_us;
    std::vector<unsigned> target_keys; // evdev codes
    std::vector<unsigned> target_key_releases;
    std::string button_events; // P for each press, R for each release, as they arrived
};

// A window of another program (a desktop's dialog), by its title, while it is
// shown (a dialog that was answered may live on hidden); or waits for one of
// several titles to show.
AtspiAccessible* find_shown_window(const std::string& title);
AtspiAccessible* await_window(const std::vector<std::string>& titles, std::chrono::milliseconds limit);
// Every window the accessibility bus knows, with its program and controls,
// for a failure's message.
std::string describe_windows();
std::vector<control> controls_of(AtspiAccessible* window);

// The first control of that role whose name holds any of the texts, ignoring
// case and mnemonic underscores (GTK names a "_Share" button "_Share Share"),
// and that can be acted on (GTK 4 also names a check box's row after it).
const control* find_named(const std::vector<control>& controls, AtspiRole role,
                          const std::vector<std::string>& texts);

// A check box (GNOME to 48) or a switch (GNOME 49 on) named so, as
// find_named finds it.
const control* find_switch(const std::vector<control>& controls, const std::vector<std::string>& texts);

// Runs a control's first action (press, toggle); false if it has none.
bool act_on(const control& c);
bool is_checked(const control& c);

// Between Start and the confirmed Stop no more clicks can have arrived than
// the waits allow, and at least as many as half of them would give. Each
// click crosses several processes, which may hold some back and pass them on
// together on a loaded machine, so single waits are not judged on arrival.
void expect_waits_of(std::chrono::milliseconds wait, std::size_t clicks,
                     std::chrono::steady_clock::duration running);

// From the first to the last of the stamps, at least a wait per interval
// went by, within slack for where each end was stamped.
void expect_no_shorter_run(const std::vector<long long>& stamps_us, std::size_t first,
                           std::chrono::milliseconds wait, std::chrono::milliseconds slack);
