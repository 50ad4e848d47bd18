/*
 * Builds a private desktop session around the program and checks how it behaves there. SetUp
 * clears old portal services off the bus and makes a runtime directory. Services, click target and
 * program are then started as children that share one environment, and TearDown ends them in
 * reverse order, followed by whatever else the bus started meanwhile. The checks work the window
 * through the accessibility tree and read from a pipe what the click target received. A second bus
 * connection records what is asked of the portals. Most waiting goes through pump_until, with a
 * time limit.
 */
#include "desktop_session.h"

#include "line_reader.h"
#include "wayland_session.h"

#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const char* const portal_name = "org.freedesktop.portal.Desktop";
const char* const portal_path = "/org/freedesktop/portal/desktop";

// The bus daemon's answer about a name, or nullptr.
GVariant* ask_bus_about(const char* method, const char* name)
{
    // Errors are dropped, so a name without an owner, a bus that fails to answer within 5 s and a
    // refused call all look the same: nullptr. The caller owns the reply.
    return g_dbus_connection_call_sync(session_bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", method, g_variant_new("(s)", name), nullptr,
                                       G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
}

// The names on the bus that start with prefix, or are the name itself;
// every well-known name with an empty prefix.
std::vector<std::string> names_on_bus(const std::string& prefix, const std::string& name = {})
{
    std::vector<std::string> names;
    GVariant* reply = g_dbus_connection_call_sync(
        session_bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
        nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply)
        return names;
    // The "as" format allocates an iterator, which has to be freed as well as the reply. The
    // strings read with "&s" belong to the reply, so each is copied before that is released.
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(as)", &iter);
    const gchar* listed = nullptr;
    while (g_variant_iter_next(iter, "&s", &listed)) {
        std::string found = listed;
        // Unique names such as ":1.42" start with a colon and are left out. Each connection has
        // one, and none of them names a service.
        if (found[0] != ':' && (found.rfind(prefix, 0) == 0 || found == name))
            names.push_back(found);
    }
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return names;
}

// Every name on the bus that a portal frontend or backend owns, the
// documents portal and the permission store included.
std::vector<std::string> portal_names()
{
    return names_on_bus("org.freedesktop.impl.portal.", portal_name);
}

// Lowers the case and drops underscores, which some toolkits leave in a label to mark its shortcut
// letter, so "_Allow" and "allow" compare equal. The cast to unsigned char is needed because
// std::tolower is undefined for negative values.
std::string folded(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '_')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A bus's address without its id: the bus tells the services it starts its
// address with or without one.
std::string address_of_bus(std::string address)
{
    // Cuts "unix:path=/x,guid=1f" down to "unix:path=/x". Without a guid, find gives npos and
    // substr returns the whole address.
    return address.substr(0, address.find(",guid="));
}

// The address of the bus that started the process, if any.
std::string bus_that_started(pid_t process)
{
    // The entries in environ end in NUL characters, which is why getline splits there. The file
    // shows the environment that the process was launched with. If it cannot be read, the loop
    // does not run and the result is empty, as for a process that the bus did not start.
    std::ifstream environ_file("/proc/" + std::to_string(process) + "/environ");
    std::string variable;
    while (std::getline(environ_file, variable, '\0'))
        if (variable.rfind("DBUS_STARTER_ADDRESS=", 0) == 0)
            return address_of_bus(variable.substr(std::strlen("DBUS_STARTER_ADDRESS=")));
    return {};
}

} // namespace

// Ends whatever process owns the name: one that an earlier test left, or that
// the bus started on demand, would answer for this session with the wrong
// desktop behind it.
void end_owner_of(const char* name)
{
    GVariant* reply = ask_bus_about("GetConnectionUnixProcessID", name);
    if (!reply)
        return;
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    kill(static_cast<pid_t>(pid), SIGTERM);
    // Waits for the name to come free, because a new service could not take it before that. The
    // process need not be a child of the tests, so waitpid would not do here.
    pump_until([&] { return !name_has_owner(name); }, 10s);
}

// Ends each process that runs the given program and was started by this session's bus. It goes
// through /proc instead of asking for the name's owner, so it also finds a process that was
// started but does not own the name yet. Copies of the program that belong to another bus are left
// alone.
void end_started_by_bus(const char* program, const char* name)
{
    const char* session_address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!session_address)
        return;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        std::string id = entry.path().filename();
        // Only the folders in /proc with purely numeric names are processes. This check also keeps
        // std::stoi from throwing.
        if (!std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        pid_t process = std::stoi(id);
        // A process that has ended, or whose link may not be read, gives an empty path here and is
        // skipped. Both addresses are compared without their ids, since one may carry an id where
        // the other does not.
        if (fs::read_symlink(entry.path() / "exe", error) != program ||
            bus_that_started(process) != address_of_bus(session_address))
            continue;
        // The process gets up to 20 s to take the name before it is ended. Signal 0 sends nothing
        // and only tells whether the process still exists, so one that ends by itself does not use
        // up the wait.
        pump_until([&] { return owner_of(name) == process || kill(process, 0) != 0; }, 20s);
        kill(process, SIGTERM);
        pump_until([&] { return kill(process, 0) != 0; }, 10s);
    }
}

// Opens a bus connection of its own. BecomeMonitor turns a connection into one that may only
// listen, so the shared one from session_bus could make no more calls afterwards.
portal_question_monitor::portal_question_monitor()
{
    // Comes before the filter is added, since on_message may run on GDBus's thread from then on
    // and reaches the mutex through note.
    g_mutex_init(&mutex);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    if (!connection) {
        ADD_FAILURE() << "no connection to the session bus to monitor";
        return;
    }
    // Added before the connection becomes a monitor, so that the first message is not missed. The
    // filter keeps a plain pointer to this object, which must therefore stay in place while the
    // connection is open.
    g_dbus_connection_add_filter(connection, on_message, this, nullptr);
    // Limits the monitor to calls on these two interfaces. A check on questions to any other
    // portal would need a rule for it here, or the question would not be recorded.
    const gchar* rules[] = {"type='method_call',interface='org.freedesktop.portal.RemoteDesktop'",
                            "type='method_call',interface='org.freedesktop.portal.GlobalShortcuts'", nullptr};
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                                                  g_variant_new("(^asu)", rules, 0u), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply)
        g_variant_unref(reply);
    else
        ADD_FAILURE() << "the bus did not let the tests monitor it: " << error->message;
    g_clear_error(&error);
}

// The connection goes before the mutex, which its message filter locks.
portal_question_monitor::~portal_question_monitor()
{
    if (connection) {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
    g_mutex_clear(&mutex);
}

// Runs on GDBus's own thread, for every message the monitor is sent.
GDBusMessage* portal_question_monitor::on_message(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                                  gpointer self)
{
    // Whatever this connection sends, and any reply it receives, passes through untouched. The
    // constructor's own BecomeMonitor call waits for such a reply.
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
        return message;
    const gchar* interface = g_dbus_message_get_interface(message);
    std::string prefix = "org.freedesktop.portal.";
    if (interface && std::string(interface).rfind(prefix, 0) == 0)
        static_cast<portal_question_monitor*>(self)->note(message,
                                                          std::string(interface).substr(prefix.size()));
    // A call seen is not the monitor's to answer: the bus closes a monitor
    // that sends anything. So each is taken out of GDBus's hands.
    g_object_unref(message);
    return nullptr;
}

// Records one call as interface and method without the common prefix, for example
// "RemoteDesktop.Start", the form that the checks compare with. It runs on GDBus's thread, so the
// question is put together first and the mutex is held only to append it.
void portal_question_monitor::note(GDBusMessage* message, const std::string& interface)
{
    portal_question question;
    question.method = interface + "." + g_dbus_message_get_member(message);
    question.sender = g_dbus_message_get_sender(message) ? g_dbus_message_get_sender(message) : "";
    // Start(o parent_window a{sv}) and BindShortcuts(o a(sa{sv}) parent_window a{sv})
    GVariant* body = g_dbus_message_get_body(message);
    int parent_at = question.method == "RemoteDesktop.Start"             ? 1
                    : question.method == "GlobalShortcuts.BindShortcuts" ? 2
                                                                         : -1;
    // The number of arguments is checked first because asking GVariant for a child beyond the last
    // is an error. For methods other than the two above parent_at is -1, and parent_window stays
    // empty.
    if (body && parent_at >= 0 && static_cast<int>(g_variant_n_children(body)) > parent_at) {
        GVariant* parent = g_variant_get_child_value(body, parent_at);
        if (g_variant_is_of_type(parent, G_VARIANT_TYPE_STRING))
            question.parent_window = g_variant_get_string(parent, nullptr);
        g_variant_unref(parent);
    }
    g_mutex_lock(&mutex);
    seen.push_back(question);
    g_mutex_unlock(&mutex);
}

// Hands out a copy made under the lock, so the caller can walk through it while further questions
// come in.
std::vector<portal_question> portal_question_monitor::questions()
{
    g_mutex_lock(&mutex);
    std::vector<portal_question> copy = seen;
    g_mutex_unlock(&mutex);
    return copy;
}

// Picks the questions of one process. The bus is asked only now who each sender is, so the process
// must still be connected: for a sender that has left, owner_of gives -1 and its questions are
// missing from the result.
std::vector<portal_question> portal_question_monitor::questions_from(pid_t caller)
{
    std::vector<portal_question> found;
    for (const portal_question& question : questions())
        if (owner_of(question.sender.c_str()) == caller)
            found.push_back(question);
    return found;
}

// One connection for the whole test process, made at the first call and kept. If that first
// attempt fails, the null pointer is kept too, and no second attempt is made.
GDBusConnection* session_bus()
{
    static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    return bus;
}

bool name_has_owner(const char* name)
{
    GVariant* reply = ask_bus_about("NameHasOwner", name);
    // A gboolean and not a bool, because g_variant_get writes a value the size of an int through
    // the pointer. Without a reply the answer is false, as for a name that nobody owns.
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    return owned;
}

// Calls a method and waits up to 5 s for the reply, which the caller must release. A failed call
// gives nullptr and is also a test failure, unless quiet is set for calls that are allowed to
// fail. Arguments fresh from g_variant_new are used up by the call.
GVariant* call_on_bus(const char* name, const char* path, const char* interface, const char* method,
                      GVariant* arguments, bool quiet)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(session_bus(), name, path, interface, method, arguments,
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!quiet) {
        EXPECT_NE(reply, nullptr) << method << ": " << (error ? error->message : "no reply");
    }
    if (error)
        g_error_free(error);
    return reply;
}

// Makes a portal call that is answered in two steps: the reply comes at once, the result later as
// a Response signal on a request object. That object's path follows from the caller's bus name and
// a token, so the signal is subscribed to before the call and even an instant answer is caught. If
// nothing arrives within the limit, results stays null; otherwise the caller owns it.
portal_response request_from_portal(const char* interface, const char* method,
                                    GVariant* arguments_before_options, GVariantBuilder* options,
                                    std::chrono::milliseconds limit, const std::function<void()>& meanwhile)
{
    static int count = 0;
    std::string token = "pendravextest" + std::to_string(++count);
    // The + 1 skips the leading colon, and the dots become underscores. For ":1.42" and the first
    // token, the path ends in "/request/1_42/pendravextest1".
    std::string sender = g_dbus_connection_get_unique_name(session_bus()) + 1;
    std::replace(sender.begin(), sender.end(), '.', '_');
    std::string path = std::string(portal_path) + "/request/" + sender + "/" + token;
    portal_response response;
    auto on_response = [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
        auto* answer = static_cast<portal_response*>(data);
        // "@a{sv}" hands over a reference to the dictionary itself, which outlives the signal. A
        // results pointer that is no longer null is what the wait below looks for.
        g_variant_get(parameters, "(u@a{sv})", &answer->code, &answer->results);
    };
    guint subscription = g_dbus_connection_signal_subscribe(
        session_bus(), portal_name, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_response, &response, nullptr);
    g_variant_builder_add(options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    // The arguments before the options, then the options, as one tuple.
    GVariantBuilder tuple;
    g_variant_builder_init(&tuple, G_VARIANT_TYPE_TUPLE);
    if (arguments_before_options) {
        GVariantIter iter;
        g_variant_iter_init(&iter, arguments_before_options);
        while (GVariant* item = g_variant_iter_next_value(&iter))
            g_variant_builder_add_value(&tuple, item);
        // A tuple fresh from g_variant_new has no owner yet. Taking it over and then releasing it
        // frees it, now that its items are in the new tuple.
        g_variant_unref(g_variant_ref_sink(arguments_before_options));
    }
    // The options go last, where the portal's methods expect them. This ends the caller's builder,
    // which cannot be used again without a new init.
    g_variant_builder_add_value(&tuple, g_variant_builder_end(options));
    GVariant* reply = call_on_bus(portal_name, portal_path, interface, method, g_variant_builder_end(&tuple));
    if (reply) {
        g_variant_unref(reply);
        // Until the response is there, each round calls meanwhile, which lets a test answer the
        // dialog that the portal is waiting for.
        pump_until(
            [&] {
                if (meanwhile && !response.results)
                    meanwhile();
                return response.results != nullptr;
            },
            limit);
    }
    // The subscription holds the address of the local response, so it has to end before this
    // function returns.
    g_dbus_connection_signal_unsubscribe(session_bus(), subscription);
    return response;
}

// Spells count presses, each followed by its release, as read_target records them in
// button_events: 3 gives "PRPRPR". A lost, doubled or reordered event makes the two strings
// differ.
std::string whole_clicks(std::size_t count)
{
    std::string events;
    for (std::size_t i = 0; i < count; ++i)
        events += "PR";
    return events;
}

// dpkg does the comparison, because version strings do not sort as plain text: "1.9" would come
// after "1.21". If the package is not installed, the version is empty, which dpkg counts as older,
// and the answer is false.
bool frontend_names_programs_by_their_entry()
{
    return std::system(
               "dpkg --compare-versions \"$(dpkg-query -W -f='${Version}' xdg-desktop-portal)\" ge 1.21") ==
           0;
}

// Gives the upstream part of a package's version, without the epoch before the colon and the
// revision after the hyphen. It is empty if dpkg-query cannot be run or prints nothing.
std::string package_version(const char* package)
{
    std::string command = std::string("dpkg-query -W -f='${Version}' ") + package + " 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    char text[128] = {};
    if (out) {
        if (!std::fgets(text, sizeof text, out))
            text[0] = '\0';
        pclose(out);
    }
    std::string version = text;
    // "4:6.3.6-1" → "6.3.6"
    if (auto colon = version.find(':'); colon != std::string::npos)
        version.erase(0, colon + 1);
    return version.substr(0, version.find('-'));
}

// The order matters: portals from earlier are ended before names_before is filled, so a portal
// that turns up later counts as this session's and not as part of the surroundings.
void DesktopSession::SetUp()
{
    turn_accessibility_on();
    for (const std::string& name : portal_names())
        end_owner_of(name.c_str());
    names_before = names_on_bus("");
    // An array and not a pointer to a literal, since mkdtemp writes the name it chose over the X
    // characters.
    char dir_template[] = "/tmp/pendravex-desktop-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    runtime_dir = dir_template;
    for (const char* dir : {"home", "config", "cache", "data"})
        fs::create_directory(runtime_dir / dir);
    // The program's desktop entry, as its package installs it: portals that
    // ask a program which application it is look its id up there.
    fs::create_directories(runtime_dir / "data/applications");
    // The stream is a temporary, closed at the end of this statement, so the entry is complete on
    // disk before any service looks for it.
    std::ofstream(runtime_dir / "data/applications" / (PENDRAVEX_APP_ID ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=Pendravex\nExec=" PENDRAVEX_BINARY
           "\nIcon=" PENDRAVEX_APP_ID "\n";
    // Points the home folder and the XDG folders into the runtime directory, so programs that
    // honour them neither read nor change the settings of the user who runs the tests.
    session_environment = {{"HOME", (runtime_dir / "home").string()},
                           {"XDG_CONFIG_HOME", (runtime_dir / "config").string()},
                           {"XDG_CACHE_HOME", (runtime_dir / "cache").string()},
                           {"XDG_DATA_HOME", (runtime_dir / "data").string()},
                           {"XDG_SESSION_TYPE", "wayland"}};
}

void DesktopSession::TearDown()
{
    // The program first, then what it talks to.
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        // Going backwards through the list ends the program before the services it was started
        // after. The wait has no time limit, so every child started through this class has to end
        // on SIGTERM.
        kill(*child, SIGTERM);
        waitpid(*child, nullptr, 0);
    }
    for (const std::string& name : portal_names())
        end_owner_of(name.c_str());
    // What the bus started for this session on demand (dconf's service, a
    // desktop's settings helpers) ends with it, as at a logout: left
    // running, it would serve the next case with this one's folders (dconf
    // would keep writing settings to this case's, while the next reads its
    // own).
    for (const std::string& name : names_on_bus(""))
        if (std::find(names_before.begin(), names_before.end(), name) == names_before.end())
            end_owner_of(name.c_str());
    // The documents portal, if the bus started one for this session, leaves
    // its file system mounted in the runtime directory.
    umount2((runtime_dir / "doc").c_str(), MNT_DETACH);
    std::error_code error;
    // Tried again for up to 10 s, since a service that is just ending may still write a file while
    // the tree is being removed. The comma expression gives the verdict of the last attempt.
    pump_until([&] { return fs::remove_all(runtime_dir, error), !error; }, 10s);
    EXPECT_FALSE(error) << "cannot remove " << runtime_dir << ": " << error.message();
}

void DesktopSession::remove_desktop_entry()
{
    fs::remove(runtime_dir / "data/applications" / (PENDRAVEX_APP_ID ".desktop"));
}

std::string DesktopSession::unnamed_notice_here() const
{
    // The folder and the file name each stand on a line of their own. The folder is this
    // session's, so the text differs from one test to the next and has to be built here.
    return keys_unnamed_notice + "\n" + (runtime_dir / "data/applications/").string() +
           "\n" PENDRAVEX_APP_ID ".desktop";
}

// Runs the project's install script with HOME and XDG_DATA_HOME set to this session's folders,
// which keeps the entry out of the user's own. SetUp has already written an entry at the same
// path, so the check for the file shows the script's work only after remove_desktop_entry.
void DesktopSession::install_desktop_entry_as_scripts_run_does()
{
    std::string command = "XDG_DATA_HOME='" + (runtime_dir / "data").string() + "' HOME='" +
                          (runtime_dir / "home").string() +
                          "' " PENDRAVEX_SOURCE_DIR "/scripts/install-desktop-entry '" +
                          fs::path(PENDRAVEX_BINARY).parent_path().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_TRUE(fs::exists(runtime_dir / "data/applications" / (PENDRAVEX_APP_ID ".desktop")))
        << "scripts/run's entry was not written";
}

// Takes effect for children started afterwards. A name given twice ends up with the later value,
// because start sets the variables in order and lets each overwrite the one before.
void DesktopSession::add_environment(const std::string& name, const std::string& value)
{
    session_environment.emplace_back(name, value);
}

// Starts a command in this session and returns its process id, or -1 if a pipe could not be made.
// If output is given, it receives the end from which the child's standard output can be read; if
// input is given, the end that feeds its standard input. Otherwise standard output is discarded,
// and standard error is in any case. The caller closes the ends it asked for.
pid_t DesktopSession::start(const std::vector<std::string>& command, int* output, const environment& extra,
                            const char* x_display, int* input)
{
    int pipe_ends[2] = {-1, -1};
    int input_ends[2] = {-1, -1};
    // O_CLOEXEC keeps the writing end of the input pipe out of the programs started later. If one
    // of them held it, closing it here would not give the child its end of input. dup2 clears the
    // flag on the copy that becomes standard input.
    if ((output && pipe(pipe_ends) != 0) || (input && pipe2(input_ends, O_CLOEXEC) != 0))
        return -1;
    pid_t child = fork();
    if (child == 0) {
        int quiet = open("/dev/null", O_WRONLY);
        if (input)
            dup2(input_ends[0], STDIN_FILENO);
        dup2(output ? pipe_ends[1] : quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        // The extra variables come second and overwrite those of the session with the same name.
        for (const auto& list : {session_environment, extra})
            for (const auto& [name, value] : list)
                setenv(name.c_str(), value.c_str(), 1);
        exec_in_wayland_session(command, runtime_dir.string(), wayland_display, x_display);
    }
    if (output) {
        // Without this, the reading end would not report the end of the output when the child
        // exits.
        close(pipe_ends[1]);
        *output = pipe_ends[0];
        // Lets read_target look for new lines inside a polling loop without blocking when there
        // are none.
        fcntl(*output, F_SETFL, O_NONBLOCK);
    }
    if (input) {
        close(input_ends[0]);
        *input = input_ends[1];
    }
    // TearDown goes through this list from the back, so the order of the starts decides the order
    // of the ends.
    children.push_back(child);
    return child;
}

// Like start, but with both output streams going to a file in the runtime directory. TearDown
// deletes it with the rest, so a test has to read it before that. A second start with the same
// name empties the file first.
pid_t DesktopSession::start_logged(const std::vector<std::string>& command, const std::string& log_name,
                                   const environment& extra)
{
    pid_t child = fork();
    if (child == 0) {
        int log = open((runtime_dir / log_name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        for (const auto& list : {session_environment, extra})
            for (const auto& [name, value] : list)
                setenv(name.c_str(), value.c_str(), 1);
        exec_in_wayland_session(command, runtime_dir.string(), wayland_display);
    }
    children.push_back(child);
    return child;
}

// Gives the bus this session's variables for the services that it starts on demand, which would
// otherwise get the bus's own environment and with it another desktop. Call it once
// wayland_display is set. The two variables added here are the ones that start passes to
// exec_in_wayland_session separately.
void DesktopSession::export_environment_to_bus()
{
    GVariantBuilder variables;
    g_variant_builder_init(&variables, G_VARIANT_TYPE("a{ss}"));
    environment all = session_environment;
    all.emplace_back("XDG_RUNTIME_DIR", runtime_dir.string());
    all.emplace_back("WAYLAND_DISPLAY", wayland_display);
    for (const auto& [name, value] : all)
        g_variant_builder_add(&variables, "{ss}", name.c_str(), value.c_str());
    GVariant* reply = call_on_bus("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "UpdateActivationEnvironment", g_variant_new("(a{ss})", &variables));
    if (reply)
        g_variant_unref(reply);
}

// A failed ASSERT in a helper like this ends only the helper. A test that cannot go on without the
// name has to check HasFatalFailure after the call.
void DesktopSession::await_name(const char* name, const char* what)
{
    ASSERT_TRUE(pump_until([&] { return name_has_owner(name); }, 30s)) << what << " did not start";
}

// The process behind a bus name, or -1 if there is none. It also takes unique names, which is how
// questions_from finds a question's sender.
pid_t owner_of(const char* name)
{
    GVariant* reply = ask_bus_about("GetConnectionUnixProcessID", name);
    if (!reply)
        return -1;
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return static_cast<pid_t>(pid);
}

void DesktopSession::start_service(const std::vector<std::string>& command, const char* name,
                                   const char* what, const environment& extra, const char* log_name)
{
    // A Qt program's first look at the desktop's settings (KWin's, say) makes
    // the bus start the portal, and the portal its backends, all without this
    // session's settings; whichever holds the name then is ended first, and
    // again if it comes back before this one has taken the name.
    for (int attempt = 0; attempt < 3; ++attempt) {
        end_owner_of(name);
        pid_t child = log_name ? start_logged(command, log_name, extra) : start(command, nullptr, extra);
        // The wait ends early if the child exits, so a service that fails at once does not cost
        // the full 30 s. The owner is then asked for again, because the wait may also have ended
        // through that exit, or run out while another process held the name.
        if (pump_until([&] { return owner_of(name) == child || waitpid(child, nullptr, WNOHANG) == child; },
                       30s) &&
            owner_of(name) == child)
            return;
    }
    FAIL() << what << " did not take its bus name " << name;
}

fs::path DesktopSession::portals_folder(const std::vector<fs::path>& portal_files)
{
    fs::path folder = runtime_dir / "portals";
    fs::create_directories(folder);
    // Frontends from 1.17 on choose backends by portals.conf, in this order;
    // earlier ones by each description's UseIn.
    std::string preferred;
    for (const fs::path& file : portal_files) {
        fs::copy_file(file, folder / file.filename(), fs::copy_options::overwrite_existing);
        preferred += file.stem().string() + ";";
    }
    fs::create_directories(runtime_dir / "config/xdg-desktop-portal");
    std::ofstream(runtime_dir / "config/xdg-desktop-portal/portals.conf")
        << "[preferred]\ndefault=" << preferred << "\n";
    return folder;
}

void DesktopSession::start_frontend(const fs::path& portals_dir)
{
    start_service({"/usr/libexec/xdg-desktop-portal"}, portal_name, "the portal frontend",
                  {{"XDG_DESKTOP_PORTAL_DIR", portals_dir.string()}});
}

void DesktopSession::start_click_target()
{
    // The pipe kept in target_output is where read_target gets its lines, so the checks on clicks
    // and keys need this call first.
    start({CLICK_TARGET_BINARY, "--fullscreen"}, &target_output);
    // The comma expression reads what has arrived and then looks at target_ready, which
    // read_target sets at the line "ready".
    ASSERT_TRUE(pump_until([&] { return (read_target(), target_ready); }, 20s)) << "the target did not show";
}

void DesktopSession::start_program(const char* x_display)
{
    launch_program(x_display);
    await_program_window();
}

// PENDRAVEX_INSTALLED_BINARY runs a package's program, as installed, in
// place of the one this build made.
std::string DesktopSession::program_file()
{
    const char* installed = std::getenv("PENDRAVEX_INSTALLED_BINARY");
    return installed ? installed : PENDRAVEX_BINARY;
}

bool DesktopSession::runs_installed_program()
{
    return std::getenv("PENDRAVEX_INSTALLED_BINARY") != nullptr;
}

void DesktopSession::launch_program(const char* x_display)
{
    // The process id is kept because the search for the window and program_runs both need it.
    program = start({program_file()}, nullptr, program_environment, x_display);
}

void DesktopSession::await_program_window()
{
    // Each round looks the window up afresh and stores the result in frame, from which
    // controls_now starts. The process id goes along with the title, since another program's
    // window may have the same one.
    ASSERT_TRUE(pump_until([&] { return (frame = find_frame("Pendravex", program)) != nullptr; }, 30s))
        << "the window did not open";
}

// Checks that each listed question was asked and named the program's window, so that the desktop
// can attach its dialog to it. A bare "wayland:" is 8 characters long and fails the second check,
// because no handle follows the prefix. Only the first question of each method is looked at.
void DesktopSession::expect_questions_name_the_window(const std::vector<portal_question>& asked,
                                                      const std::vector<std::string>& methods)
{
    for (const std::string& method : methods) {
        auto question = std::find_if(asked.begin(), asked.end(),
                                     [&](const portal_question& q) { return q.method == method; });
        ASSERT_NE(question, asked.end()) << method << " was not asked";
        EXPECT_EQ(question->parent_window.rfind("wayland:", 0), 0u)
            << method << ": " << question->parent_window;
        EXPECT_GT(question->parent_window.size(), std::string("wayland:").size())
            << method << " names no window";
    }
}

// Asks the portal which version of RemoteDesktop it offers, and from that derives the way that the
// clicks had to take. From version 2 on there is ConnectToEIS, which must then have been called
// once, with no click sent as a D-Bus call. Below that, D-Bus calls are the way to go and at least
// one must be seen.
void DesktopSession::expect_clicks_went_the_quickest_way(const std::vector<portal_question>& asked)
{
    GVariant* reply = call_on_bus("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", "org.freedesktop.portal.RemoteDesktop", "version"));
    ASSERT_NE(reply, nullptr) << "the portal does not say its version";
    GVariant* version = nullptr;
    g_variant_get(reply, "(v)", &version);
    bool hands_out_socket = g_variant_get_uint32(version) >= 2;
    g_variant_unref(version);
    g_variant_unref(reply);
    auto calls_of = [&](const std::string& method) {
        return std::count_if(asked.begin(), asked.end(),
                             [&](const portal_question& q) { return q.method == method; });
    };
    if (hands_out_socket) {
        EXPECT_EQ(calls_of("RemoteDesktop.ConnectToEIS"), 1)
            << "the portal offers the compositor's input socket";
        EXPECT_EQ(calls_of("RemoteDesktop.NotifyPointerButton"), 0)
            << "clicks went over D-Bus where the compositor takes them directly";
    } else {
        EXPECT_GT(calls_of("RemoteDesktop.NotifyPointerButton"), 0);
    }
    std::printf("clicks went %s\n",
                hands_out_socket ? "through the compositor's input socket (libei)" : "over D-Bus");
}

// Starts the program a second time while the first one runs. The second must end by itself with
// status 0, must not put any question to the portals, and must leave the first running. The count
// takes in the questions of every process, so nothing else may be asking the portal meanwhile.
void DesktopSession::expect_second_launch_asks_nothing(portal_question_monitor& monitor)
{
    std::size_t asked = monitor.questions().size();
    pid_t second = start({PENDRAVEX_BINARY});
    int status = -1;
    bool ended = pump_until([&] { return waitpid(second, &status, WNOHANG) == second; }, 20s);
    ASSERT_TRUE(ended) << "the second launch kept running";
    // The child has been reaped, and its number may be given to another process. Left in the list,
    // it would be signalled by TearDown.
    children.erase(std::remove(children.begin(), children.end(), second), children.end());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    // What it sent would reach the monitor within a moment.
    pump_until([] { return false; }, 500ms);
    EXPECT_EQ(monitor.questions().size(), asked) << "the second launch asked the desktop";
    EXPECT_TRUE(program_runs());
}

bool DesktopSession::program_runs()
{
    // waitpid gives 0 only while the child is still running. The call that finds it ended also
    // reaps it, and later calls give -1, so the answer stays false. The test for a positive number
    // matters because 0 and -1 would make waitpid look at other children.
    return program > 0 && waitpid(program, nullptr, WNOHANG) == 0;
}

std::vector<control> DesktopSession::controls_now()
{
    // Walks the accessibility tree anew at each call, so a changed label is seen without any
    // bookkeeping. It needs frame, and so an earlier await_program_window.
    std::vector<control> now;
    collect_controls(frame, now);
    return now;
}

// Text to append to a failure message: the labels that the window shows at that moment, each in
// quotes.
std::string DesktopSession::describe_window()
{
    std::string lines = "; the window shows:";
    for (const control& c : controls_now())
        if (c.role == ATSPI_ROLE_LABEL)
            lines += " \"" + c.name + "\"";
    return lines;
}

bool DesktopSession::shows(AtspiRole role, const std::string& name)
{
    return find_control(controls_now(), role, name) != nullptr;
}

bool DesktopSession::comes_to_show(const std::string& label)
{
    return pump_until([&] { return shows(ATSPI_ROLE_LABEL, label); }, 30s);
}

void DesktopSession::press(const std::string& button)
{
    // found points into this vector, which therefore has to live until the button has been
    // pressed.
    std::vector<control> now = controls_now();
    const control* found = find_control(now, ATSPI_ROLE_PUSH_BUTTON, button);
    ASSERT_NE(found, nullptr) << button;
    ASSERT_TRUE(act_on(*found)) << button;
}

void DesktopSession::fill_in(const std::string& field, const std::string& text)
{
    std::vector<control> now = controls_now();
    auto found = std::find_if(now.begin(), now.end(), [&](const control& c) {
        // Toolkits report an editable field under either of these two roles, so both are accepted
        // along with the name.
        return c.name == field && (c.role == ATSPI_ROLE_TEXT || c.role == ATSPI_ROLE_ENTRY);
    });
    ASSERT_NE(found, now.end()) << field;
    AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(found->object);
    ASSERT_NE(editable, nullptr);
    ASSERT_TRUE(atspi_editable_text_set_text_contents(editable, text.c_str(), nullptr));
    g_object_unref(editable);
}

// Takes in whatever the click target has written since the last call and adds it to the records
// that the checks compare. An unfinished last line waits in target_pending for the next call. The
// line "click 5000000 812" adds 5000000 to clicks_us, 812 to clicks_sent_ms and a P to
// button_events. The records only grow, so checks compare totals.
void DesktopSession::read_target()
{
    for (const std::string& text : read_complete_lines(target_output, target_pending)) {
        std::istringstream line(text);
        std::string kind;
        long long value = 0;
        line >> kind;
        if (kind == "ready")
            target_ready = true;
        else if (kind == "focused" || kind == "unfocused")
            target_focused = kind == "focused";
        else if (kind == "pointer")
            pointer_events += text == "pointer entered" ? 'E' : 'L';
        else if (kind == "click" && line >> value) {
            clicks_us.push_back(value);
            // The second number is optional. If some clicks come without it, clicks_sent_ms is
            // shorter than clicks_us, and the two no longer match index by index.
            std::uint32_t sent_ms = 0;
            if (line >> sent_ms)
                clicks_sent_ms.push_back(sent_ms);
        } else if (kind == "release" && line >> value)
            releases_us.push_back(value);
        else if (kind == "key" && line >> value)
            target_keys.push_back(static_cast<unsigned>(value));
        else if (kind == "keyup" && line >> value)
            target_key_releases.push_back(static_cast<unsigned>(value));
        // Stands apart from the chain above so that presses and releases land in one string in the
        // order of their arrival, which their separate lists of times do not show.
        if (kind == "click" || kind == "release")
            button_events += kind == "click" ? 'P' : 'R';
    }
}

// Looks through every key since the target started, not just the latest, so a key that a test has
// used once already cannot be checked for again.
bool DesktopSession::target_got_key(unsigned code)
{
    read_target();
    return std::find(target_keys.begin(), target_keys.end(), code) != target_keys.end();
}

// Clicks at 100 ms until 25 clicks have arrived, stops, and checks the number against the time
// taken. Intervals are judged only from click first_judged on, which leaves out the first ones if
// they are known to arrive unevenly. The total covers the whole of clicks_us, so call this before
// anything else has clicked on the target.
void DesktopSession::click_until_stopped(std::size_t first_judged)
{
    fill_in("Delay (ms):", "100");
    fill_in("Variance (ms):", "0");
    auto started = std::chrono::steady_clock::now();
    press("Start (F5)");
    EXPECT_TRUE(comes_to_show(running_text));
    EXPECT_TRUE(clicks_reach(25)) << "clicks did not arrive";
    press("Stop (F9)");
    EXPECT_TRUE(comes_to_show(stopped_text));
    auto stopped = std::chrono::steady_clock::now();
    expect_no_more_clicks();
    expect_waits_of(100ms, clicks_us.size(), stopped - started);
    // With 25 clicks and first_judged at 5 there are 19 intervals, which must take at least 19 *
    // 100 - 100 = 1800 ms.
    expect_no_shorter_run(clicks_us, first_judged, 100ms, 100ms);
    if (clicks_us.size() > first_judged + 1) {
        std::vector<long long> gaps;
        for (std::size_t i = first_judged + 1; i < clicks_us.size(); ++i)
            gaps.push_back(clicks_us[i] - clicks_us[i - 1]);
        // Sorted, the shortest and the longest are at the ends and the median is in the middle.
        // For an even number of intervals, the upper of the two middle ones is printed.
        std::sort(gaps.begin(), gaps.end());
        std::printf(
            "%zu clicks at 100 ms; intervals on arrival from click %zu: shortest %.3f ms, median %.3f ms, "
            "longest %.3f ms\n",
            clicks_us.size(), first_judged, gaps.front() / 1000.0, gaps[gaps.size() / 2] / 1000.0,
            gaps.back() / 1000.0);
    }
}

void DesktopSession::expect_desktop_keys_start_and_stop()
{
    fill_in("Delay (ms):", "50");
    fill_in("Variance (ms):", "0");
    // F6 goes first as a probe. Only when it has reached the target is it certain that typed keys
    // arrive at the focused window, and only then does the absence of F5 and F9 further down mean
    // anything.
    type_key(KEY_F6);
    ASSERT_TRUE(pump_until([&] { return target_got_key(KEY_F6); }, 30s)) << "keys reach the focused window";
    std::size_t before = clicks_after(0ms);
    type_key(KEY_F5);
    EXPECT_TRUE(comes_to_show(running_text)) << "F5 did not start clicking";
    EXPECT_TRUE(clicks_reach(before + 5));
    type_key(KEY_F9);
    EXPECT_TRUE(comes_to_show(stopped_text)) << "F9 did not stop clicking";
    expect_no_more_clicks();
    EXPECT_FALSE(target_got_key(KEY_F5)) << "the desktop keeps its shortcuts from the focused window";
    EXPECT_FALSE(target_got_key(KEY_F9));
}

// Ends the owner with SIGKILL, which leaves it no chance to close its sessions, as in a crash. The
// check of the process id has to come before the kill: owner_of gives -1 for a name without an
// owner, and kill(-1) would hit every process the user may signal.
void DesktopSession::kill_owner_of(const char* name)
{
    pid_t owner = owner_of(name);
    ASSERT_GT(owner, 0) << "nothing owns " << name;
    ASSERT_EQ(kill(owner, SIGKILL), 0);
    pump_until([&] { return !name_has_owner(name); }, 10s);
}

// Meant to be called after the portal was killed while clicking was on. The program has to show
// the notice and go back to the stopped status without any key or button being pressed.
void DesktopSession::expect_clicking_ends_with_the_portal()
{
    EXPECT_TRUE(comes_to_show(portal_gone_notice)) << "the window does not say why clicks stopped";
    EXPECT_TRUE(comes_to_show(stopped_text)) << "the status claims that clicking goes on";
    expect_no_more_clicks();
    press("Start (F5)");
    EXPECT_TRUE(comes_to_show(running_text)) << "Start still works as a button";
    EXPECT_EQ(clicks_after(600ms), clicks_after(0ms)) << "a click went out with the portal gone";
    EXPECT_TRUE(shows(ATSPI_ROLE_LABEL, portal_gone_notice));
    press("Stop (F9)");
    EXPECT_TRUE(program_runs());
}

// Waits, then gives the total number of clicks since the target started, not the number that came
// during the wait. With 0 ms it just reads what is there.
std::size_t DesktopSession::clicks_after(std::chrono::milliseconds wait)
{
    std::this_thread::sleep_for(wait);
    read_target();
    return clicks_us.size();
}

bool DesktopSession::clicks_reach(std::size_t count)
{
    // count is compared with the running total, so a caller that waits for new clicks adds them to
    // the number it had before.
    return pump_until([&] { return (read_target(), clicks_us.size() >= count); }, 20s);
}

void DesktopSession::expect_no_more_clicks()
{
    // After a moment for the last click in flight, no more arrive.
    std::size_t settled = clicks_after(400ms);
    // Even at a delay of 100 ms, clicking that went on would add about eight clicks in these 800
    // ms.
    EXPECT_EQ(clicks_after(800ms), settled) << "clicks went on after the stop";
}

// Goes through the windows of each application on the accessibility bus and returns the first
// whose title matches exactly and which is on view, or nullptr. The caller gets a reference of its
// own to the window.
AtspiAccessible* find_shown_window(const std::string& title)
{
    AtspiAccessible* desktop = atspi_get_desktop(0);
    gint apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint a = 0; a < apps; ++a) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, nullptr);
        // An application may quit between the count and the look at it. The child is then null and
        // counts as having no windows.
        gint windows = app ? atspi_accessible_get_child_count(app, nullptr) : 0;
        for (gint w = 0; w < windows; ++w) {
            AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
            if (!window || name_of(window) != title)
                continue;
            AtspiStateSet* states = atspi_accessible_get_state_set(window);
            // One of the two states is enough, as toolkits differ in which of them they report for
            // an open window.
            bool shown = atspi_state_set_contains(states, ATSPI_STATE_VISIBLE) ||
                         atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
            g_object_unref(states);
            if (shown)
                return window;
        }
    }
    return nullptr;
}

// Lists every window with its application and its controls, for the message of a test that did not
// find the one it wanted. It does not filter by what is on view, so a hidden window appears here
// as well.
std::string describe_windows()
{
    std::string text;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    gint apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint a = 0; a < apps; ++a) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, nullptr);
        gint windows = app ? atspi_accessible_get_child_count(app, nullptr) : 0;
        for (gint w = 0; w < windows; ++w)
            if (AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr))
                text +=
                    "\n  " + name_of(app) + ": \"" + name_of(window) + "\": " + describe(controls_of(window));
    }
    return text.empty() ? " none" : text;
}

// Waits for a window with any of the titles, which lets a test cover desktop versions that name a
// dialog differently. If several are open in the same round, the title listed first wins. The
// result is nullptr once the limit has passed.
AtspiAccessible* await_window(const std::vector<std::string>& titles, std::chrono::milliseconds limit)
{
    AtspiAccessible* found = nullptr;
    pump_until(
        [&] {
            for (const std::string& title : titles)
                if ((found = find_shown_window(title)))
                    return true;
            return false;
        },
        limit);
    return found;
}

std::vector<control> controls_of(AtspiAccessible* window)
{
    std::vector<control> found;
    collect_controls(window, found);
    return found;
}

// A control without the action interface counts as having 0 actions, just like one whose list is
// empty.
int action_count(const control& c)
{
    AtspiAction* action = atspi_accessible_get_action_iface(c.object);
    if (!action)
        return 0;
    int count = atspi_action_get_n_actions(action, nullptr);
    g_object_unref(action);
    return count;
}

namespace {

// True if the name contains one of the texts, whatever its case or underscores: "share" matches
// "_Share Screen". At least one action is required as well, which passes over a plain label with
// the same words and leaves only controls that act_on can work with.
bool is_named_and_actionable(const control& c, const std::vector<std::string>& texts)
{
    for (const std::string& text : texts)
        if (folded(c.name).find(folded(text)) != std::string::npos && action_count(c) > 0)
            return true;
    return false;
}

bool is_switch(const control& c)
{
    // By the role's name: older AT-SPI headers lack ATSPI_ROLE_SWITCH.
    gchar* role = atspi_role_get_name(c.role);
    bool found = role && std::string(role) == "switch";
    g_free(role);
    return found;
}

} // namespace

// Returns the first match in the order of the controls, not of the texts. The pointer leads into
// the caller's vector, which has to outlive it, so do not pass the result of controls_of directly
// and keep the pointer.
const control* find_named(const std::vector<control>& controls, AtspiRole role,
                          const std::vector<std::string>& texts)
{
    for (const control& c : controls)
        if (c.role == role && is_named_and_actionable(c, texts))
            return &c;
    return nullptr;
}

// Accepts a check box as well as a switch, since the same setting appears as one or the other
// depending on the toolkit. The pointer leads into the caller's vector, as with find_named.
const control* find_switch(const std::vector<control>& controls, const std::vector<std::string>& texts)
{
    for (const control& c : controls)
        if ((c.role == ATSPI_ROLE_CHECK_BOX || is_switch(c)) && is_named_and_actionable(c, texts))
            return &c;
    return nullptr;
}

bool act_on(const control& c)
{
    AtspiAction* action = atspi_accessible_get_action_iface(c.object);
    if (!action)
        return false;
    // Action 0 is the control's first, which for a button is the press. True means only that the
    // request was accepted, so callers still have to wait for the effect to show.
    bool done = atspi_action_do_action(action, 0, nullptr);
    g_object_unref(action);
    return done;
}

bool is_checked(const control& c)
{
    AtspiStateSet* states = atspi_accessible_get_state_set(c.object);
    bool checked = atspi_state_set_contains(states, ATSPI_STATE_CHECKED);
    g_object_unref(states);
    return checked;
}

void expect_waits_of(std::chrono::milliseconds wait, std::size_t clicks,
                     std::chrono::steady_clock::duration running)
{
    // The number of whole waits in the time, plus one for a click right at the start. At 100 ms
    // and a running time of 2.55 s that allows 25 + 1 = 26 clicks and asks for at least 13. The
    // lower bound is loose because the time measured includes starting, stopping and a slow
    // machine.
    auto allowed = static_cast<std::size_t>(running / wait) + 1;
    EXPECT_LE(clicks, allowed) << "more clicks than waits of " << wait.count() << " ms allow";
    EXPECT_GE(clicks, allowed / 2) << "far fewer clicks than waits of " << wait.count() << " ms give";
}

// Judges the whole stretch from click first to the last instead of each interval. A click that
// arrives late shortens the interval after it without the program having waited less, and over the
// whole stretch such delays cancel out except at the two ends, which slack covers.
void expect_no_shorter_run(const std::vector<long long>& stamps_us, std::size_t first,
                           std::chrono::milliseconds wait, std::chrono::milliseconds slack)
{
    // At least two stamps from first on are needed for one interval. The check also keeps
    // stamps_us[first] within the vector and the unsigned subtraction below from wrapping around.
    ASSERT_GT(stamps_us.size(), first + 1);
    auto intervals = static_cast<long long>(stamps_us.size() - first - 1);
    long long took_us = stamps_us.back() - stamps_us[first];
    long long least_us =
        intervals * std::chrono::microseconds(wait).count() - std::chrono::microseconds(slack).count();
    EXPECT_GE(took_us, least_us) << intervals << " intervals of at least " << wait.count()
                                 << " ms went by in " << took_us / 1000.0 << " ms";
}
