// One Pendravex per session, by the session bus's name of the application
// id, and org.freedesktop.Application under it: the door through which the
// desktop launches the program, brings it forward, and runs its two actions
// (docks' menus, and the user's own key bindings in the desktop's settings,
// through gapplication or gdbus). Start reading at claim_single_instance.
//
// The interface is the program's only input from other programs, so every
// call is checked against what the interface allows before anything is
// done, and anything else is answered with an error. Calls are handled on
// the UI thread, once the event loop runs: an action sent while the program
// starts (the desktop launching it for the action) takes effect once the
// window is up.

#include "qt_application.h"
#include "single_instance.h"
#include "window_qt.h"

#include "engine/actions.h"
#include "engine/ui.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cstdlib>

namespace {

const QString app_id = QStringLiteral(PENDRAVEX_APP_ID);
const QString object_path = QStringLiteral(PENDRAVEX_APP_PATH);
const QString application_interface = QStringLiteral("org.freedesktop.Application");
// A launch being passed on waits this long for the running program to answer.
constexpr int forward_limit_ms = 10'000;
// Tokens that desktops hand out are short; anything else is not one.
constexpr qsizetype longest_token = 1024;

const QString interface_description = QStringLiteral(R"(  <interface name="org.freedesktop.Application">
    <method name="Activate">
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
    <method name="Open">
      <arg type="as" name="uris" direction="in"/>
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
    <method name="ActivateAction">
      <arg type="s" name="action_name" direction="in"/>
      <arg type="av" name="parameter" direction="in"/>
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
  </interface>
)");

// An activation token as the desktop gave it: printable ASCII, short.
bool is_plausible_token(const QString& token)
{
    return !token.isEmpty() && token.size() <= longest_token &&
           std::all_of(token.begin(), token.end(), [](QChar c) { return c > u' ' && c <= u'~'; });
}

// The token under key, if it is a plausible one.
QString token_in(const QVariantMap& platform_data, const char* key)
{
    QVariant token = platform_data.value(QString::fromLatin1(key));
    if (token.metaType() != QMetaType::fromType<QString>() || !is_plausible_token(token.toString()))
        return {};
    return token.toString();
}

QDBusMessage invalid_arguments(const QDBusMessage& call, const QString& why)
{
    return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), why);
}

QDBusMessage on_activate(const QDBusMessage& call)
{
    if (call.signature() != QStringLiteral("a{sv}"))
        return invalid_arguments(call, QStringLiteral("Activate takes a{sv}"));
    QVariantMap platform_data = qdbus_cast<QVariantMap>(call.arguments().at(0));
    bring_window_forward(token_in(platform_data, "activation-token"),
                         token_in(platform_data, "desktop-startup-id"));
    return call.createReply();
}

// The program opens no files or addresses.
QDBusMessage on_open(const QDBusMessage& call)
{
    if (call.signature() != QStringLiteral("asa{sv}"))
        return invalid_arguments(call, QStringLiteral("Open takes as and a{sv}"));
    return call.createReply();
}

// The same road as F5 and F9: posted to the UI thread, behind whatever the
// window has queued.
QDBusMessage on_activate_action(const QDBusMessage& call)
{
    if (call.signature() != QStringLiteral("sava{sv}"))
        return invalid_arguments(call, QStringLiteral("ActivateAction takes s, av and a{sv}"));
    QString name = call.arguments().at(0).toString();
    const action* named = action_with_id(name.toStdString());
    if (!named)
        return invalid_arguments(call, QStringLiteral("No such action: %1").arg(name.left(64)));
    if (!qdbus_cast<QVariantList>(call.arguments().at(1)).isEmpty())
        return invalid_arguments(call, QStringLiteral("The action %1 takes no parameter").arg(name));
    post_to_ui(named->run);
    return call.createReply();
}

// QtDBus hands a virtual object every call to its path, and answers the
// standard interfaces (introspection, peer) itself when it declines one.
class application_object : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override
    {
        return interface_description;
    }

    bool handleMessage(const QDBusMessage& call, const QDBusConnection& bus) override
    {
        if (call.type() != QDBusMessage::MethodCallMessage || call.interface() != application_interface)
            return false;
        QDBusMessage answer;
        if (call.member() == QStringLiteral("Activate"))
            answer = on_activate(call);
        else if (call.member() == QStringLiteral("Open"))
            answer = on_open(call);
        else if (call.member() == QStringLiteral("ActivateAction"))
            answer = on_activate_action(call);
        else
            answer = call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                           QStringLiteral("No such method"));
        bus.send(answer);
        return true;
    }
};

// Asks the running Pendravex to come forward, with the token the desktop
// gave this launch, so that the desktop lets it take the focus.
void forward_launch(QDBusConnection& bus)
{
    QVariantMap platform_data;
    for (auto [variable, key] : {std::pair{"XDG_ACTIVATION_TOKEN", "activation-token"},
                                 std::pair{"DESKTOP_STARTUP_ID", "desktop-startup-id"}}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            platform_data.insert(QString::fromLatin1(key), QString::fromLocal8Bit(value));
    }
    QDBusMessage activate = QDBusMessage::createMethodCall(app_id, object_path, application_interface,
                                                           QStringLiteral("Activate"));
    activate << platform_data;
    bus.call(activate, QDBus::Block, forward_limit_ms);
}

} // namespace

bool claim_single_instance()
{
    // Before the Qt application exists, which on no display at all would
    // end the program before it could say why.
    quiet_qt_messages();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return true;
    // The object is there before the name, so that no call finds the name
    // without it.
    if (!bus.registerVirtualObject(object_path, new application_object))
        return true;
    QDBusReply<QDBusConnectionInterface::RegisterServiceReply> claimed = bus.interface()->registerService(
        app_id, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!claimed.isValid() || claimed.value() != QDBusConnectionInterface::ServiceNotRegistered)
        return true;
    forward_launch(bus);
    return false;
}
