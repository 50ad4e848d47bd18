// The desktop-portal plumbing: private bus connections, one blocking
// request/answer exchange (ask_portal), sessions, and the a{sv} options every
// call takes. Knows nothing of the program but its application id. Start
// reading at ask_portal; desktop_portal.h says what each call does.

#include "desktop_portal.h"

#include <atomic>
#include <cstring>

namespace {

// Long enough for the bus to start the portal service on first use.
constexpr int service_start_limit_ms = 10'000;

// A token for a request or session handle, unique within the process.
std::string make_portal_token()
{
    // Counted atomically, so two threads asking at once still get different tokens, such as
    // pendravex_1 and pendravex_2. The token becomes the last element of an object path, where
    // D-Bus allows only letters, digits and underscores.
    static std::atomic<int> count{0};
    return "pendravex_" + std::to_string(++count);
}

// The portal names a request object after the caller's unique bus name and
// the token, so the caller can listen before it calls: ":1.42" becomes "1_42".
std::string request_path_for(DBusConnection* bus, const std::string& token)
{
    // The + 1 steps over the leading colon of the unique name. An object path element may hold
    // neither colons nor dots, hence the replacement below.
    std::string sender = dbus_bus_get_unique_name(bus) + 1;
    for (char& c : sender)
        if (c == '.')
            c = '_';
    return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

// An empty path matches the signal from whichever object sends it. The bus removes a rule only
// when given the same rule again, so adding and removing both build the text here.
std::string match_rule(const char* interface, const char* member, const std::string& path)
{
    std::string rule = "type='signal',sender='" + std::string(portal_service) + "',interface='" + interface +
                       "',member='" + member + "'";
    return path.empty() ? rule : rule + ",path='" + path + "'";
}

// The reply, or none; then, where the callee answered with an error, its
// name in error_name.
message_ptr call_and_wait(DBusConnection* bus, DBusMessage* call, int limit_ms,
                          std::string* error_name = nullptr)
{
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, limit_ms, &error);
    if (error_name && dbus_error_is_set(&error) && error.name)
        *error_name = error.name;
    dbus_error_free(&error);
    return message_ptr(reply);
}

// Portals find out which application a sandboxed program is from its
// sandbox; a program started from the host must say so itself (frontend 1.19
// and later), or desktops that keep settings per application (GNOME's
// shortcuts) turn it away. The id is that of the installed desktop file;
// where the portal has no such method, or knows no such file, it answers
// with an error, and the program goes on as an application without an id.
void register_application(DBusConnection* bus)
{
    message_ptr call(dbus_message_new_method_call(portal_service, portal_path,
                                                  "org.freedesktop.host.portal.Registry", "Register"));
    DBusMessageIter arguments;
    const char* app_id = PENDRAVEX_APP_ID;
    dbus_message_iter_init_append(call.get(), &arguments);
    dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &app_id);
    append_no_options(arguments);
    call_and_wait(bus, call.get(), service_start_limit_ms);
}

// The type code doubles as the variant's signature: DBUS_TYPE_STRING gives "s". libdbus reads the
// value through a pointer, so T must be exactly the C type that belongs to the code: a const char*
// for a string, a dbus_uint32_t for a UINT32.
template <typename T> void write_basic_option(DBusMessageIter& options, const char* key, int type, T value)
{
    const char signature[2] = {static_cast<char>(type), '\0'};
    write_option(options, key, signature,
                 [&](DBusMessageIter& variant) { dbus_message_iter_append_basic(&variant, type, &value); });
}

} // namespace

// Returns null when there is no session bus. The connection is private because ask_portal pops
// every message that arrives on it, which would rob other users of a shared one. In return the
// caller owns it, and libdbus wants a private connection closed before its last reference is
// dropped.
DBusConnection* open_session_connection(bool said_who)
{
    dbus_threads_init_default();
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    dbus_error_free(&error);
    if (!bus)
        return nullptr;
    // The bus going away is no reason to end the program.
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    // Done before the connection is handed out, and waited for, so that the registration goes
    // ahead of the caller's own portal calls.
    if (said_who)
        register_application(bus);
    return bus;
}

// Reads the interface's "version" property, which comes back as a number wrapped in a variant.
// Returns 0 when the call fails or the answer has another shape, so a caller comparing with a
// minimum version treats a missing interface as too old.
std::uint32_t portal_version(DBusConnection* bus, const char* interface)
{
    message_ptr get(
        dbus_message_new_method_call(portal_service, portal_path, "org.freedesktop.DBus.Properties", "Get"));
    const char* property = "version";
    dbus_message_append_args(get.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                             DBUS_TYPE_INVALID);
    message_ptr reply = call_and_wait(bus, get.get(), service_start_limit_ms);
    DBusMessageIter iter;
    DBusMessageIter value;
    if (!reply || !dbus_message_iter_init(reply.get(), &iter) ||
        dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT)
        return 0;
    dbus_message_iter_recurse(&iter, &value);
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_UINT32)
        return 0;
    dbus_uint32_t version = 0;
    dbus_message_iter_get_basic(&value, &version);
    return version;
}

message_ptr make_portal_call(const char* interface, const char* method)
{
    return message_ptr(dbus_message_new_method_call(portal_service, portal_path, interface, method));
}

// The session handle goes in as the first argument; whatever else the method takes must be
// appended afterwards, in the order of its signature.
message_ptr make_session_call(const char* interface, const char* method, const std::string& session)
{
    message_ptr call = make_portal_call(interface, method);
    const char* handle = session.c_str();
    dbus_message_append_args(call.get(), DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID);
    return call;
}

// Returns -1 when the portal refuses, does not answer within the setup limit or sends no
// descriptor. Otherwise libdbus hands out a duplicate of the descriptor in the reply, so it
// outlives the reply and the caller has to close it.
int connect_to_input_server(DBusConnection* bus, const std::string& session)
{
    message_ptr connect = make_session_call(remote_desktop_interface, "ConnectToEIS", session);
    DBusMessageIter arguments;
    dbus_message_iter_init_append(connect.get(), &arguments);
    append_no_options(arguments);
    message_ptr reply = call_and_wait(bus, connect.get(), static_cast<int>(portal_setup_limit.count()));
    int socket = -1;
    if (!reply || !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_UNIX_FD, &socket, DBUS_TYPE_INVALID))
        return -1;
    return socket;
}

// The method takes session, options, button and state in that order, so the empty options must be
// written before the two numbers. Waits for the reply: true means that the portal accepted the
// event, false that it answered with an error or not within time_limit.
bool notify_pointer_button(DBusConnection* bus, const std::string& session, int button, bool pressed,
                           std::chrono::milliseconds time_limit)
{
    message_ptr notify = make_session_call(remote_desktop_interface, "NotifyPointerButton", session);
    dbus_int32_t code = button;
    dbus_uint32_t state = pressed ? 1 : 0;
    DBusMessageIter arguments;
    dbus_message_iter_init_append(notify.get(), &arguments);
    append_no_options(arguments);
    dbus_message_iter_append_basic(&arguments, DBUS_TYPE_INT32, &code);
    dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UINT32, &state);
    return call_and_wait(bus, notify.get(), static_cast<int>(time_limit.count())) != nullptr;
}

// Appends one {sv} entry to options, which must be an open array of such entries. write_value has
// to append exactly one value of the type given by signature. The containers nest, so the variant
// is closed before the entry that holds it.
void write_option(DBusMessageIter& options, const char* key, const char* signature,
                  const std::function<void(DBusMessageIter& value)>& write_value)
{
    DBusMessageIter entry;
    DBusMessageIter variant;
    dbus_message_iter_open_container(&options, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    write_value(variant);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(&options, &entry);
}

// The argument has to be there even with nothing to say: without the empty array the message would
// have the wrong signature.
void append_no_options(DBusMessageIter& arguments)
{
    DBusMessageIter options;
    dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &options);
    dbus_message_iter_close_container(&arguments, &options);
}

// libdbus copies the text into the message, so it need not outlive the call.
void write_option(DBusMessageIter& options, const char* key, const char* text)
{
    write_basic_option(options, key, DBUS_TYPE_STRING, text);
}

void write_option(DBusMessageIter& options, const char* key, std::uint32_t number)
{
    write_basic_option(options, key, DBUS_TYPE_UINT32, static_cast<dbus_uint32_t>(number));
}

void listen_for_signal(DBusConnection* bus, const char* interface, const char* member,
                       const std::string& path)
{
    // Without an error to fill in, the rule is sent without waiting; the bus
    // applies it before anything the program sends after it.
    dbus_bus_add_match(bus, match_rule(interface, member, path).c_str(), nullptr);
}

// The counterpart of match_rule for messages already received: one connection may have several
// rules, so a popped message can belong to any of them. Here too an empty path accepts every
// object.
bool is_signal(DBusMessage* message, const char* interface, const char* member, const std::string& path)
{
    return dbus_message_is_signal(message, interface, member) &&
           (path.empty() || dbus_message_has_path(message, path.c_str()));
}

portal_answer ask_portal(DBusConnection* bus, DBusMessage* call, const option_writer& options,
                         std::optional<std::chrono::milliseconds> time_limit,
                         const std::function<bool(DBusMessage*)>& on_other)
{
    using clock = std::chrono::steady_clock;
    auto deadline = time_limit ? clock::now() + *time_limit : clock::time_point::max();
    std::string token = make_portal_token();
    std::string expected = request_path_for(bus, token);
    listen_for_signal(bus, request_interface, "Response", expected);

    DBusMessageIter arguments;
    DBusMessageIter dict;
    const char* token_text = token.c_str();
    dbus_message_iter_init_append(call, &arguments);
    dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &dict);
    write_option(dict, "handle_token", token_text);
    if (options)
        options(dict);
    dbus_message_iter_close_container(&arguments, &dict);

    portal_answer answer;
    message_ptr reply = call_and_wait(bus, call, service_start_limit_ms, &answer.error);
    const char* handle = nullptr;
    if (!reply ||
        !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID))
        return answer;
    // Portals older than the token scheme name the request themselves.
    std::string path = handle;
    if (path != expected)
        listen_for_signal(bus, request_interface, "Response", path);

    bool given_up = false;
    while (!answer.response && !given_up) {
        while (DBusMessage* raw = dbus_connection_pop_message(bus)) {
            message_ptr message(raw);
            if (!is_signal(raw, request_interface, "Response", path)) {
                given_up = on_other && on_other(raw);
                if (given_up)
                    break;
                continue;
            }
            dbus_uint32_t code = 2;
            DBusMessageIter iter;
            if (dbus_message_iter_init(raw, &iter) &&
                dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_UINT32)
                dbus_message_iter_get_basic(&iter, &code);
            // 0: the user agreed; 1: the user cancelled; 2: anything else.
            answer.outcome = code == 0   ? portal_outcome::granted
                             : code == 1 ? portal_outcome::refused
                                         : portal_outcome::failed;
            answer.response = std::move(message);
            break;
        }
        if (answer.response || given_up)
            break;
        int wait_ms = -1;
        if (time_limit) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
            if (left.count() <= 0)
                break;
            wait_ms = static_cast<int>(left.count());
        }
        if (!dbus_connection_read_write(bus, wait_ms))
            break; // the bus went away
    }
    dbus_bus_remove_match(bus, match_rule(request_interface, "Response", expected).c_str(), nullptr);
    if (path != expected)
        dbus_bus_remove_match(bus, match_rule(request_interface, "Response", path).c_str(), nullptr);
    return answer;
}

std::string create_portal_session(DBusConnection* bus, const char* interface, const char* session_token,
                                  const option_writer& options, std::string* error)
{
    std::string token = session_token ? session_token : make_portal_token();
    message_ptr call = make_portal_call(interface, "CreateSession");
    portal_answer created = ask_portal(
        bus, call.get(),
        [&](DBusMessageIter& dict) {
            write_option(dict, "session_handle_token", token.c_str());
            if (options)
                options(dict);
        },
        portal_setup_limit);
    if (error)
        *error = created.error;
    DBusMessageIter value;
    if (created.outcome != portal_outcome::granted ||
        !find_result(created.response.get(), "session_handle", value))
        return {};
    // A string in the older interfaces, an object path in newer ones.
    int type = dbus_message_iter_get_arg_type(&value);
    if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH)
        return {};
    const char* handle = nullptr;
    dbus_message_iter_get_basic(&value, &handle);
    return handle;
}

// Blocks until the portal has answered or the limit has passed; the outcome is ignored.
void close_portal_session(DBusConnection* bus, const std::string& handle)
{
    message_ptr close(
        dbus_message_new_method_call(portal_service, handle.c_str(), session_interface, "Close"));
    call_and_wait(bus, close.get(), service_start_limit_ms);
}

// A Response carries the code and then the a{sv} of results, so the first argument is skipped. On
// success value stands inside the variant, at the result itself, and its type is still the
// caller's to check. It points into response, which must outlive it. A null response finds
// nothing.
bool find_result(DBusMessage* response, const char* key, DBusMessageIter& value)
{
    DBusMessageIter iter;
    DBusMessageIter results;
    if (!response || !dbus_message_iter_init(response, &iter) || !dbus_message_iter_next(&iter) ||
        dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY)
        return false;
    for (dbus_message_iter_recurse(&iter, &results);
         dbus_message_iter_get_arg_type(&results) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&results)) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&results, &entry);
        const char* name = nullptr;
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING)
            continue;
        dbus_message_iter_get_basic(&entry, &name);
        if (std::strcmp(name, key) != 0 || !dbus_message_iter_next(&entry) ||
            dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT)
            continue;
        dbus_message_iter_recurse(&entry, &value);
        return true;
    }
    return false;
}

// 0 also stands for a missing key or a value of another type, so callers cannot tell these from a
// real 0.
std::uint32_t result_number(DBusMessage* response, const char* key)
{
    DBusMessageIter value;
    dbus_uint32_t number = 0;
    if (find_result(response, key, value) && dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_UINT32)
        dbus_message_iter_get_basic(&value, &number);
    return number;
}

namespace {

const char* const bus_service = "org.freedesktop.DBus";
const char* const backend_name_prefix = "org.freedesktop.impl.portal.desktop.";

// Calls the bus itself rather than a program on it. A null argument sends none, as ListNames
// needs.
message_ptr call_bus(DBusConnection* bus, const char* method, const char* argument)
{
    message_ptr call(dbus_message_new_method_call(bus_service, "/org/freedesktop/DBus", bus_service, method));
    if (argument)
        dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &argument, DBUS_TYPE_INVALID);
    return call_and_wait(bus, call.get(), service_start_limit_ms);
}

// The unique name, such as ":1.42", of the connection that holds name now, or an empty string when
// nobody holds it or the question fails. A restarted process gets a new unique name, which is how
// a change of process shows.
std::string owner_of(DBusConnection* bus, const std::string& name)
{
    message_ptr reply = call_bus(bus, "GetNameOwner", name.c_str());
    const char* owner = nullptr;
    if (!reply || !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID))
        return {};
    return owner;
}

// Whether the process under name says, when asked, that it has an object
// at path that implements interface.
bool implements(DBusConnection* bus, const std::string& name, const std::string& path, const char* interface)
{
    message_ptr call(dbus_message_new_method_call(name.c_str(), path.c_str(),
                                                  "org.freedesktop.DBus.Introspectable", "Introspect"));
    message_ptr reply = call_and_wait(bus, call.get(), service_start_limit_ms);
    const char* xml = nullptr;
    if (!reply || !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &xml, DBUS_TYPE_INVALID))
        return false;
    // The quotes are part of the search, so that an interface whose longer name merely contains
    // this one does not match.
    return std::strstr(xml, ("\"" + std::string(interface) + "\"").c_str()) != nullptr;
}

} // namespace

// Starts with the portal service itself and adds each backend that has an object at the session's
// path, which singles out the one that keeps this session when several run. Each name is paired
// with its owner at this moment, for the two functions below to compare against. Blocks for
// several exchanges with the bus.
portal_processes watch_portal_processes(DBusConnection* bus, const std::string& session)
{
    std::vector<std::string> names{portal_service};
    message_ptr listed = call_bus(bus, "ListNames", nullptr);
    DBusMessageIter iter;
    DBusMessageIter item;
    if (listed && dbus_message_iter_init(listed.get(), &iter) &&
        dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_ARRAY) {
        for (dbus_message_iter_recurse(&iter, &item);
             dbus_message_iter_get_arg_type(&item) == DBUS_TYPE_STRING; dbus_message_iter_next(&item)) {
            const char* name = nullptr;
            dbus_message_iter_get_basic(&item, &name);
            // The prefix is compared first, so that only portal backends are introspected and not
            // every program on the bus.
            if (std::strncmp(name, backend_name_prefix, std::strlen(backend_name_prefix)) == 0 &&
                implements(bus, name, session, "org.freedesktop.impl.portal.Session"))
                names.emplace_back(name);
        }
    }
    portal_processes watched;
    for (const std::string& name : names) {
        std::string rule = "type='signal',sender='" + std::string(bus_service) + "',interface='" +
                           bus_service + "',member='NameOwnerChanged',arg0='" + name + "'";
        dbus_bus_add_match(bus, rule.c_str(), nullptr);
        // Asked after listening, so that no change in between is missed.
        std::string owner = owner_of(bus, name);
        // A name without an owner has no process whose end could be noticed.
        if (!owner.empty())
            watched.emplace_back(name, owner);
    }
    return watched;
}

// True when a watched name passes to anyone but the recorded owner: with ":1.42" recorded, both an
// empty new owner (the process ended) and ":1.90" (another took over) count. A signal announcing
// ":1.42" itself does not; it can be waiting in the queue from between listening and asking for
// the owner.
bool is_end_of_portal_process(DBusMessage* message, const portal_processes& watched)
{
    const char* name = nullptr;
    const char* old_owner = nullptr;
    const char* new_owner = nullptr;
    if (!dbus_message_is_signal(message, bus_service, "NameOwnerChanged") ||
        !dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &old_owner,
                               DBUS_TYPE_STRING, &new_owner, DBUS_TYPE_INVALID))
        return false;
    for (const auto& [watched_name, owner] : watched)
        if (watched_name == name && owner != new_owner)
            return true;
    return false;
}

// Asks the bus afresh instead of relying on signals. Recorded owners are never empty, so a failed
// question counts as a process gone; with nothing watched the result is true.
bool portal_processes_remain(DBusConnection* bus, const portal_processes& watched)
{
    for (const auto& [name, owner] : watched)
        if (owner_of(bus, name) != owner)
            return false;
    return true;
}
