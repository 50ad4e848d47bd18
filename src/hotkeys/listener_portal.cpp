// F5 and F9 through the desktop's GlobalShortcuts portal: two shortcuts,
// asked for once the window is up, with F5 and F9 as their preferred keys,
// then heard on the listener's own thread and bus connection. The desktop
// may let the user pick other keys, and may keep a bound key from the
// focused program (KDE and GNOME do); both are the desktop's to decide.
//
// Desktops keep a program's shortcuts under its session token, so the token
// is the same on every run: the desktop finds the keys it kept, and the
// program stores nothing. Whether the keys are bound is judged by what the
// desktop says is bound, not by its answer's code alone: GNOME 48.0 answers
// "failed" after binding them, and a desktop may report the keys in a
// ShortcutsChanged signal or only when asked (ListShortcuts) rather than in
// its answer. Plasma 5.27 reads the shortcuts from the session's options,
// an early form of the interface, and answers the bind "done" with them
// listed, keys and all.

#include "listener_portal.h"
#include "entry_place.h"

#include "engine/actions.h"
#include "engine/texts.h"
#include "engine/ui.h"
#include "portal/desktop_portal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

const char* const shortcuts_session_token = "pendravex";

DBusConnection* shortcuts_bus = nullptr;
std::string session;
// The window's line where the portal cannot name the program; it outlives
// the outcome that points at it.
std::u16string unnamed_notice;
// The frontend and backend that keep the session, which ends with them.
portal_processes keepers;
// The listener's thread's, once the session has ended.
bool ended = false;

// The shortcuts a desktop reports, and whether each has a key yet.
struct reported_shortcut {
    std::string id;
    bool has_key = false;
};
using reported_shortcuts = std::vector<reported_shortcut>;

// Writes the shortcuts, one per action, as the portal's a(sa{sv}).
void write_shortcuts(DBusMessageIter& into)
{
    DBusMessageIter list;
    dbus_message_iter_open_container(&into, DBUS_TYPE_ARRAY, "(sa{sv})", &list);
    for (const action& shortcut : all_actions()) {
        DBusMessageIter item;
        DBusMessageIter properties;
        dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &item);
        dbus_message_iter_append_basic(&item, DBUS_TYPE_STRING, &shortcut.id);
        dbus_message_iter_open_container(&item, DBUS_TYPE_ARRAY, "{sv}", &properties);
        write_option(properties, "description", shortcut.name);
        write_option(properties, "preferred_trigger", shortcut.key_name);
        dbus_message_iter_close_container(&item, &properties);
        dbus_message_iter_close_container(&list, &item);
    }
    dbus_message_iter_close_container(&into, &list);
}

// The two shortcuts as an option of a session, under "shortcuts".
void write_shortcuts_option(DBusMessageIter& options)
{
    write_option(options, "shortcuts", "a(sa{sv})", write_shortcuts);
}

// Reads an a(sa{sv}) list of shortcuts; a key shows as a non-empty
// trigger_description.
reported_shortcuts read_shortcuts(DBusMessageIter list)
{
    reported_shortcuts found;
    if (dbus_message_iter_get_arg_type(&list) != DBUS_TYPE_ARRAY)
        return found;
    DBusMessageIter item;
    for (dbus_message_iter_recurse(&list, &item); dbus_message_iter_get_arg_type(&item) == DBUS_TYPE_STRUCT;
         dbus_message_iter_next(&item)) {
        DBusMessageIter field;
        dbus_message_iter_recurse(&item, &field);
        if (dbus_message_iter_get_arg_type(&field) != DBUS_TYPE_STRING)
            continue;
        const char* id = nullptr;
        dbus_message_iter_get_basic(&field, &id);
        reported_shortcut shortcut{id};
        DBusMessageIter properties;
        if (dbus_message_iter_next(&field) && dbus_message_iter_get_arg_type(&field) == DBUS_TYPE_ARRAY) {
            for (dbus_message_iter_recurse(&field, &properties);
                 dbus_message_iter_get_arg_type(&properties) == DBUS_TYPE_DICT_ENTRY;
                 dbus_message_iter_next(&properties)) {
                DBusMessageIter entry;
                DBusMessageIter value;
                const char* name = nullptr;
                dbus_message_iter_recurse(&properties, &entry);
                dbus_message_iter_get_basic(&entry, &name);
                if (std::strcmp(name, "trigger_description") != 0 || !dbus_message_iter_next(&entry))
                    continue;
                dbus_message_iter_recurse(&entry, &value);
                const char* key = nullptr;
                if (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_STRING) {
                    dbus_message_iter_get_basic(&value, &key);
                    shortcut.has_key = *key != '\0';
                }
            }
        }
        found.push_back(shortcut);
    }
    return found;
}

reported_shortcuts shortcuts_in(DBusMessage* response)
{
    DBusMessageIter value;
    return find_result(response, "shortcuts", value) ? read_shortcuts(value) : reported_shortcuts{};
}

// Whether the list holds every shortcut, each with a key if with_key.
bool holds_all(const reported_shortcuts& shortcuts, bool with_key)
{
    return std::all_of(all_actions().begin(), all_actions().end(), [&](const action& wanted) {
        return std::any_of(shortcuts.begin(), shortcuts.end(), [&](const reported_shortcut& item) {
            return item.id == wanted.id && (!with_key || item.has_key);
        });
    });
}

// The first argument of a signal of the portal's, if it names our session.
bool is_for_session(DBusMessage* message, DBusMessageIter& after_session)
{
    const char* from = nullptr;
    if (!dbus_message_iter_init(message, &after_session) ||
        dbus_message_iter_get_arg_type(&after_session) != DBUS_TYPE_OBJECT_PATH)
        return false;
    dbus_message_iter_get_basic(&after_session, &from);
    return session == from && dbus_message_iter_next(&after_session);
}

// An Activated signal posts its action, as the other listeners post, so
// that a press takes its turn behind whatever the window has queued; a
// ShortcutsChanged one updates what the desktop says is bound.
void on_portal_signal(DBusMessage* message, reported_shortcuts& announced)
{
    DBusMessageIter rest;
    if (is_signal(message, global_shortcuts_interface, "Activated", portal_path) &&
        is_for_session(message, rest) && dbus_message_iter_get_arg_type(&rest) == DBUS_TYPE_STRING) {
        const char* id = nullptr;
        dbus_message_iter_get_basic(&rest, &id);
        if (const action* activated = action_with_id(id))
            post_to_ui(activated->run);
    } else if (is_signal(message, global_shortcuts_interface, "ShortcutsChanged", portal_path) &&
               is_for_session(message, rest)) {
        announced = read_shortcuts(rest);
    }
}

// Whether the message ends the session: the desktop closed it, or one of
// the processes that kept it has gone, which says nothing.
bool is_end_of_session(DBusMessage* message)
{
    return is_signal(message, session_interface, "Closed", session) ||
           is_end_of_portal_process(message, keepers);
}

// Whether the desktop bound the two shortcuts, asked for as long as the
// user takes to answer.
bool bind_shortcuts(const std::string& parent_window, reported_shortcuts& announced)
{
    message_ptr bind = make_session_call(global_shortcuts_interface, "BindShortcuts", session);
    const char* parent = parent_window.c_str();
    DBusMessageIter arguments;
    dbus_message_iter_init_append(bind.get(), &arguments);
    write_shortcuts(arguments);
    dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &parent);
    auto on_other = [&](DBusMessage* message) {
        on_portal_signal(message, announced);
        return ended |= is_end_of_session(message);
    };
    portal_answer bound = ask_portal(shortcuts_bus, bind.get(), {}, std::nullopt, on_other);
    if (ended)
        return false;
    reported_shortcuts answered = shortcuts_in(bound.response.get());
    // A desktop that leaves the keys to the user (Hyprland binds them in its
    // own configuration) answers "done" with the shortcuts but no keys yet.
    if ((bound.outcome == portal_outcome::granted && holds_all(answered, false)) ||
        holds_all(answered, true) || holds_all(announced, true))
        return true;
    message_ptr list = make_session_call(global_shortcuts_interface, "ListShortcuts", session);
    portal_answer listed = ask_portal(shortcuts_bus, list.get(), {}, portal_setup_limit, on_other);
    return holds_all(shortcuts_in(listed.response.get()), true) || holds_all(announced, true);
}

// To the chooser, on the UI thread.
void report(void (*to)(portal_listener_news), portal_listener_news news)
{
    post_to_ui([to, news] { to(news); });
}

void listen(std::string parent_window, void (*report_news)(portal_listener_news))
{
    reported_shortcuts announced;
    bool bound = bind_shortcuts(parent_window, announced);
    if (ended) {
        report(report_news, portal_listener_news::ended);
        return;
    }
    if (!bound) {
        close_portal_session(shortcuts_bus, session);
        report(report_news, portal_listener_news::unbound);
        return;
    }
    report(report_news, portal_listener_news::bound);
    while (dbus_connection_read_write(shortcuts_bus, -1)) {
        while (DBusMessage* raw = dbus_connection_pop_message(shortcuts_bus)) {
            message_ptr message(raw);
            if (is_end_of_session(raw)) {
                report(report_news, portal_listener_news::ended);
                return;
            }
            on_portal_signal(raw, announced);
        }
    }
}

} // namespace

way_outcome open_portal_listener(const desktop_session& desktop)
{
    // On X11 the key events themselves tell every press.
    if (!desktop.wayland)
        return {way_state::not_offered};
    shortcuts_bus = open_session_connection(true);
    if (!shortcuts_bus || portal_version(shortcuts_bus, global_shortcuts_interface) == 0)
        return {way_state::not_offered};
    // Listening before binding, so that no early activation is missed.
    listen_for_signal(shortcuts_bus, global_shortcuts_interface, "Activated", portal_path);
    listen_for_signal(shortcuts_bus, global_shortcuts_interface, "ShortcutsChanged", portal_path);
    // Plasma 5.27 reads the shortcuts from the session's options only; other
    // desktops ignore them there.
    std::string refusal;
    session = create_portal_session(shortcuts_bus, global_shortcuts_interface, shortcuts_session_token,
                                    write_shortcuts_option, &refusal);
    // The frontend binds nothing for a program it cannot name, and a
    // program started from the host it names by its desktop entry alone.
    if (session.empty() && refusal == portal_not_allowed_error) {
        unnamed_notice = unnamed_notice_text(
            user_entry_place(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), PENDRAVEX_APP_ID ".desktop"));
        return {way_state::failed, "the desktop's portal cannot name this program", unnamed_notice};
    }
    if (session.empty())
        return {way_state::failed, "the desktop's portal made no shortcuts session"};
    // The session ends when the desktop closes it, or with the portal's
    // processes that keep it, which say nothing.
    listen_for_signal(shortcuts_bus, session_interface, "Closed", session);
    keepers = watch_portal_processes(shortcuts_bus, session);
    return {way_state::opened};
}

void start_portal_listener(std::string parent_window, void (*report)(portal_listener_news))
{
    try {
        std::thread(listen, std::move(parent_window), report).detach();
    } catch (...) {
        // Without a thread there are no hot keys; the buttons still work.
    }
}
