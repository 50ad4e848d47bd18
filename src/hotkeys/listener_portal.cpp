// F5 and F9 through the desktop's GlobalShortcuts portal: two shortcuts,
// bound once at start-up with F5 and F9 as their preferred keys. The desktop
// may let the user pick other keys, and may keep a bound key from the
// focused program (KDE does); both are the desktop's to decide.

#include "hotkeys.h"
#include "listener_paths.h"

#include "engine/engine.h"
#include "engine/portal_request.h"
#include "window/window.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QObject>

namespace {

const QString global_shortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString start_shortcut = QStringLiteral("start-clicking");
const QString stop_shortcut = QStringLiteral("stop-clicking");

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

// QtDBus delivers signals to slots only, hence a QObject.
class activation_receiver : public QObject {
    Q_OBJECT

  public:
    QString session;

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
};

shortcut make_shortcut(const QString& id, const QString& description, const QString& key)
{
    return {id, {{QStringLiteral("description"), description}, {QStringLiteral("preferred_trigger"), key}}};
}

} // namespace

bool start_portal_listener()
{
    if (!portal_offers(global_shortcuts))
        return false;
    qDBusRegisterMetaType<shortcut>();
    qDBusRegisterMetaType<QList<shortcut>>();

    QString session = create_portal_session(global_shortcuts);
    if (session.isEmpty())
        return false;

    // Listening before binding, so that no early activation is missed. The
    // receiver lives as long as the program.
    auto* receiver = new activation_receiver;
    receiver->session = session;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.connect(portal_service, portal_path, global_shortcuts, QStringLiteral("Activated"), receiver,
                     SLOT(on_activated(QDBusObjectPath, QString, qulonglong, QVariantMap)))) {
        delete receiver;
        return false;
    }
    QList<shortcut> shortcuts{
        make_shortcut(start_shortcut, QStringLiteral("Start clicking"), QStringLiteral("F5")),
        make_shortcut(stop_shortcut, QStringLiteral("Stop clicking"), QStringLiteral("F9"))};
    // The desktop may ask the user to confirm the keys, for as long as it takes.
    portal_answer bound =
        ask_portal(global_shortcuts, QStringLiteral("BindShortcuts"),
                   {QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(shortcuts), QString()},
                   {}, std::nullopt);
    if (bound.outcome != portal_outcome::granted) {
        delete receiver; // QtDBus forgets a destroyed receiver's connections
        return false;
    }
    return true;
}

#include "listener_portal.moc"
