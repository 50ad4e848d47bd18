// F5 and F9 through the desktop's GlobalShortcuts portal: two shortcuts,
// bound once at start-up with F5 and F9 as their preferred keys. The desktop
// may let the user pick other keys, and may keep a bound key from the
// focused program (KDE and GNOME do); both are the desktop's to decide.
//
// Desktops keep a program's shortcuts under its session token, so the token
// is the same on every run: the desktop finds the keys it kept, and the
// program stores nothing. Whether the keys are bound is judged by what the
// desktop says is bound, not by its answer's code alone: GNOME 48 answers
// "failed" after binding them, and Plasma 5.27 answers "done" with an empty
// list, having bound what the session's options named.

#include "hotkeys.h"
#include "listener_paths.h"

#include "engine/engine.h"
#include "engine/portal_request.h"
#include "window/window.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QObject>

#include <algorithm>

namespace {

const QString global_shortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString start_shortcut = QStringLiteral("start-clicking");
const QString stop_shortcut = QStringLiteral("stop-clicking");
const QString shortcuts_session_token = QStringLiteral("pendravex");

// One entry of the portal's a(sa{sv}) list of shortcuts.
struct shortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const shortcut& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, shortcut& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(shortcut)

namespace {

using shortcut_list = QList<shortcut>;

// QtDBus delivers signals to slots only, hence a QObject.
class shortcut_receiver : public QObject {
    Q_OBJECT

  public:
    QString session;
    shortcut_list changed; // the latest list the desktop announced

  public slots:
    void on_activated(const QDBusObjectPath& from, const QString& id, qulonglong, const QVariantMap&)
    {
        if (from.path() != session)
            return;
        // Posted, as the other listeners post, so that a press takes its turn
        // behind whatever the window has queued.
        if (id == start_shortcut)
            post_to_ui(start_clicking);
        else if (id == stop_shortcut)
            post_to_ui(stop_clicking);
    }

    // Taken as a whole message: QtDBus matches a slot's arguments by their
    // registered type names, which a list of our own struct would not meet.
    void on_shortcuts_changed(const QDBusMessage& message)
    {
        QVariantList arguments = message.arguments();
        if (arguments.size() == 2 && arguments[0].value<QDBusObjectPath>().path() == session)
            changed = qdbus_cast<shortcut_list>(arguments[1]);
    }
};

shortcut make_shortcut(const QString& id, const QString& description, const QString& key)
{
    return {id, {{QStringLiteral("description"), description}, {QStringLiteral("preferred_trigger"), key}}};
}

shortcut_list shortcuts_in(const QVariantMap& results)
{
    return qdbus_cast<shortcut_list>(results.value(QStringLiteral("shortcuts")));
}

// Whether the list holds both shortcuts, each with a key if with_key.
bool holds_both(const shortcut_list& shortcuts, bool with_key)
{
    auto holds = [&](const QString& id) {
        return std::any_of(shortcuts.begin(), shortcuts.end(), [&](const shortcut& item) {
            return item.id == id &&
                   (!with_key ||
                    !item.properties.value(QStringLiteral("trigger_description")).toString().isEmpty());
        });
    };
    return holds(start_shortcut) && holds(stop_shortcut);
}

bool listen(const QString& signal, shortcut_receiver* receiver, const char* slot)
{
    return QDBusConnection::sessionBus().connect(portal_service, portal_path, global_shortcuts, signal,
                                                 receiver, slot);
}

} // namespace

bool start_portal_listener()
{
    if (!portal_offers(global_shortcuts))
        return false;
    qDBusRegisterMetaType<shortcut>();
    qDBusRegisterMetaType<shortcut_list>();

    shortcut_list shortcuts{
        make_shortcut(start_shortcut, QStringLiteral("Start clicking"), QStringLiteral("F5")),
        make_shortcut(stop_shortcut, QStringLiteral("Stop clicking"), QStringLiteral("F9"))};
    // Plasma 5.27 reads the shortcuts from the session's options only, an
    // early form of the interface; other desktops ignore them there.
    QString session = create_portal_session(
        global_shortcuts, {{QStringLiteral("session_handle_token"), shortcuts_session_token},
                           {QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}});
    if (session.isEmpty())
        return false;

    // Listening before binding, so that no early activation is missed. The
    // receiver lives as long as the program.
    auto* receiver = new shortcut_receiver;
    receiver->session = session;
    if (!listen(QStringLiteral("Activated"), receiver,
                SLOT(on_activated(QDBusObjectPath, QString, qulonglong, QVariantMap))) ||
        !listen(QStringLiteral("ShortcutsChanged"), receiver, SLOT(on_shortcuts_changed(QDBusMessage)))) {
        delete receiver; // QtDBus forgets a destroyed receiver's connections
        close_portal_session(session);
        return false;
    }
    QVariant session_path = QVariant::fromValue(QDBusObjectPath(session));
    // The desktop may ask the user to confirm the keys, for as long as it takes.
    portal_answer bound =
        ask_portal(global_shortcuts, QStringLiteral("BindShortcuts"),
                   {session_path, QVariant::fromValue(shortcuts), QString()}, {}, std::nullopt);
    shortcut_list answered = shortcuts_in(bound.results);
    // A desktop that leaves the keys to the user (Hyprland binds them in its
    // own configuration) answers "done" with the shortcuts but no keys yet.
    bool kept = (bound.outcome == portal_outcome::granted && holds_both(answered, false)) ||
                holds_both(answered, true) || holds_both(receiver->changed, true);
    if (!kept) {
        portal_answer listed = ask_portal(global_shortcuts, QStringLiteral("ListShortcuts"), {session_path},
                                          {}, portal_setup_limit);
        kept = holds_both(shortcuts_in(listed.results), true);
    }
    if (!kept) {
        // Cancelled, or nothing bound: the program runs as where the desktop
        // offers no shortcuts.
        delete receiver;
        close_portal_session(session);
        return false;
    }
    return true;
}

#include "listener_portal.moc"
