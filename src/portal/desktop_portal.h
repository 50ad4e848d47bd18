#pragma once

// The desktop portals (xdg-desktop-portal) over the session bus, with
// libdbus: the plumbing every portal call of the program goes through, and
// nothing of the program's own. Start reading at ask_portal.
//
// Connections: private ones of the program's own, since a portal session
// belongs to the connection that made it; each part that keeps one (the
// clicks, the shortcuts) has its own and uses it from its own thread.
// Calls: most portal methods answer later, through a Response signal of a
// request object; ask_portal makes that one blocking call, and reads the
// answer's code. Sessions: made, called on and closed here. Options: the
// a{sv} dictionaries every call takes, written and read here. The names of
// the portal's interfaces are defined here, once.

#include <dbus/dbus.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

inline constexpr const char* portal_service = "org.freedesktop.portal.Desktop";
inline constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
inline constexpr const char* remote_desktop_interface = "org.freedesktop.portal.RemoteDesktop";
inline constexpr const char* global_shortcuts_interface = "org.freedesktop.portal.GlobalShortcuts";
inline constexpr const char* session_interface = "org.freedesktop.portal.Session";
inline constexpr const char* request_interface = "org.freedesktop.portal.Request";

struct message_unref {
    void operator()(DBusMessage* message) const
    {
        dbus_message_unref(message);
    }
};
using message_ptr = std::unique_ptr<DBusMessage, message_unref>;

// A private connection to the session bus, or nullptr where there is none.
// Never closed: it lives as long as the program. With said_who, it has
// told the portal which application this is, before any other portal call,
// as portals ask host programs to.
DBusConnection* open_session_connection(bool said_who);

// The version of the interface that the session's portal offers, or 0.
std::uint32_t portal_version(DBusConnection* bus, const char* interface);

// A call of a portal method, for its arguments before the options.
message_ptr make_portal_call(const char* interface, const char* method);
// A call of a method on one of the portal's sessions: its handle, the
// first argument, is appended.
message_ptr make_session_call(const char* interface, const char* method, const std::string& session);

enum class portal_outcome { granted, refused, failed };

struct portal_answer {
    portal_outcome outcome = portal_outcome::failed;
    message_ptr response; // the Response signal: its code, then its results a{sv}
    std::string error;    // where the portal turned the call itself down: its D-Bus error's name
};

// The frontend's answer to a program it cannot name (from xdg-desktop-portal
// 1.21 on, for shortcuts): a program started from the host is named by its
// desktop entry only.
inline constexpr char portal_not_allowed_error[] = "org.freedesktop.portal.Error.NotAllowed";

// Writes options into an a{sv} being built.
using option_writer = std::function<void(DBusMessageIter& options)>;
void write_option(DBusMessageIter& options, const char* key, const char* text);
void write_option(DBusMessageIter& options, const char* key, std::uint32_t number);
// An option of another type: write_value writes into a variant of that
// signature.
void write_option(DBusMessageIter& options, const char* key, const char* signature,
                  const std::function<void(DBusMessageIter& value)>& write_value);
// An empty a{sv}, for calls that take options and are given none.
void append_no_options(DBusMessageIter& arguments);

// Appends the options (with a request token added) to call, sends it and
// waits for the answer: as long as time_limit, or without limit where the
// desktop asks the user. Messages other than the answer that arrive
// meanwhile go to on_other, if given, which may end the wait by returning
// true (the portal has gone, say); the answer is then "failed".
inline constexpr std::chrono::milliseconds portal_setup_limit{10'000};
portal_answer ask_portal(DBusConnection* bus, DBusMessage* call, const option_writer& options,
                         std::optional<std::chrono::milliseconds> time_limit,
                         const std::function<bool(DBusMessage*)>& on_other = {});

// Creates a session of the interface's (RemoteDesktop, GlobalShortcuts) and
// returns its handle, or an empty string if the portal did not, and then,
// where the portal turned the call down, its error's name in error. The
// options name the session's token, or a fresh one is made.
std::string create_portal_session(DBusConnection* bus, const char* interface, const char* session_token,
                                  const option_writer& options = {}, std::string* error = nullptr);

// The compositor's emulated-input socket for a RemoteDesktop session
// (ConnectToEIS), or -1 where the portal has none to give. Once it has
// given one, the portal takes no more of the session's input over D-Bus.
int connect_to_input_server(DBusConnection* bus, const std::string& session);

// Presses (pressed) or releases a button of a RemoteDesktop session's
// pointer (NotifyPointerButton, with a Linux input event code), and waits
// for the portal to take it, up to time_limit. False where it did not.
bool notify_pointer_button(DBusConnection* bus, const std::string& session, int button, bool pressed,
                           std::chrono::milliseconds time_limit);

// Ends a session that is of no further use.
void close_portal_session(DBusConnection* bus, const std::string& handle);

// Reading a Response's results: the value under key, positioned inside its
// variant, if there is one.
bool find_result(DBusMessage* response, const char* key, DBusMessageIter& value);
std::uint32_t result_number(DBusMessage* response, const char* key);

// Listens for a signal of the portal's on that path (any path if empty).
void listen_for_signal(DBusConnection* bus, const char* interface, const char* member,
                       const std::string& path = {});

bool is_signal(DBusMessage* message, const char* interface, const char* member, const std::string& path);

// The processes that keep a session: the frontend, and the backend that
// holds the session's counterpart (an object at the session's path), each
// by its name on the bus with the unique name that owns it. A session ends
// with them, and no signal says so: they are watched instead. Call from the
// thread that reads the connection, once the session exists.
using portal_processes = std::vector<std::pair<std::string, std::string>>;
portal_processes watch_portal_processes(DBusConnection* bus, const std::string& session);

// Whether the message says that one of the watched processes has gone (its
// name lost the owner it had, or passed to another).
bool is_end_of_portal_process(DBusMessage* message, const portal_processes& watched);

// Whether each watched process still owns its name, as the bus says now.
bool portal_processes_remain(DBusConnection* bus, const portal_processes& watched);
