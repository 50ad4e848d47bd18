#include "portal_request.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace {

// Long enough for the bus to start the portal service on first use.
constexpr int service_start_limit_ms = 10'000;

// Receives one request's Response signal. QtDBus delivers signals to slots
// only, hence a QObject.
class response_receiver : public QObject {
    Q_OBJECT

  public:
    std::optional<portal_answer> answer;
    QEventLoop loop;

  public slots:
    void on_response(uint code, const QVariantMap& results)
    {
        // 0: the user agreed; 1: the user cancelled; 2: anything else.
        portal_outcome outcome = code == 0   ? portal_outcome::granted
                                 : code == 1 ? portal_outcome::refused
                                             : portal_outcome::failed;
        answer = portal_answer{outcome, results};
        loop.quit();
    }
};

// The portal names a request object after the caller's unique bus name and
// the token, so the caller can listen before it calls: ":1.42" becomes "1_42".
QString request_path_for(const QDBusConnection& bus, const QString& token)
{
    QString sender = bus.baseService().mid(1).replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

bool listen_for_response(QDBusConnection& bus, const QString& path, response_receiver& receiver)
{
    return bus.connect(portal_service, path, QStringLiteral("org.freedesktop.portal.Request"),
                       QStringLiteral("Response"), &receiver, SLOT(on_response(uint, QVariantMap)));
}

// A token for a request or session handle, unique within the process.
QString make_portal_token()
{
    static int count = 0;
    return QStringLiteral("pendravex_%1").arg(++count);
}

// A session handle from a portal's results, whichever D-Bus type it came as
// (a string in the older interfaces, an object path in newer ones).
QString session_handle_in(const QVariantMap& results)
{
    QVariant handle = results.value(QStringLiteral("session_handle"));
    if (handle.canConvert<QDBusObjectPath>())
        return handle.value<QDBusObjectPath>().path();
    return handle.toString();
}

// Portals find out which application a sandboxed program is from its
// sandbox; a program started from the host must say so itself (frontend 1.19
// and later), or desktops that keep settings per application (GNOME's
// shortcuts) turn it away. The id is that of the installed desktop file;
// where the portal has no such method, or knows no such file, it answers
// with an error, and the program goes on as an application without an id.
void register_application(QDBusConnection& bus)
{
    QDBusMessage call = QDBusMessage::createMethodCall(portal_service, portal_path,
                                                       QStringLiteral("org.freedesktop.host.portal.Registry"),
                                                       QStringLiteral("Register"));
    call << QStringLiteral(PENDRAVEX_APP_ID) << QVariantMap{};
    bus.call(call, QDBus::Block, service_start_limit_ms);
}

} // namespace

bool portal_offers(const QString& interface)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Before any other call to the portal, since the portal settles a
    // caller's application at its first call.
    static bool registered = false;
    if (!registered) {
        register_application(bus);
        registered = true;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(portal_service, portal_path,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << interface << QStringLiteral("version");
    QDBusMessage reply = bus.call(get, QDBus::Block, service_start_limit_ms);
    return reply.type() == QDBusMessage::ReplyMessage;
}

portal_answer ask_portal(const QString& interface, const QString& method, QVariantList arguments,
                         QVariantMap options, std::optional<std::chrono::milliseconds> time_limit)
{
    const portal_answer failed{portal_outcome::failed, {}};
    QDBusConnection bus = QDBusConnection::sessionBus();
    QString token = make_portal_token();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);

    response_receiver receiver;
    QString expected_path = request_path_for(bus, token);
    if (!listen_for_response(bus, expected_path, receiver))
        return failed;
    QDBusMessage call = QDBusMessage::createMethodCall(portal_service, portal_path, interface, method);
    call.setArguments(arguments);
    QDBusMessage reply = bus.call(call, QDBus::Block, service_start_limit_ms);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return failed;
    // Portals older than the token scheme name the request themselves.
    QString path = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    if (path != expected_path && !listen_for_response(bus, path, receiver))
        return failed;

    if (!receiver.answer) {
        if (time_limit)
            QTimer::singleShot(*time_limit, &receiver.loop, &QEventLoop::quit);
        receiver.loop.exec();
    }
    return receiver.answer.value_or(failed);
}

QString create_portal_session(const QString& interface, QVariantMap options)
{
    if (!options.contains(QStringLiteral("session_handle_token")))
        options.insert(QStringLiteral("session_handle_token"), make_portal_token());
    portal_answer created =
        ask_portal(interface, QStringLiteral("CreateSession"), {}, options, portal_setup_limit);
    if (created.outcome != portal_outcome::granted)
        return {};
    return session_handle_in(created.results);
}

void close_portal_session(const QString& handle)
{
    QDBusMessage close = QDBusMessage::createMethodCall(
        portal_service, handle, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close"));
    QDBusConnection::sessionBus().call(close, QDBus::Block, service_start_limit_ms);
}

#include "portal_request.moc"
