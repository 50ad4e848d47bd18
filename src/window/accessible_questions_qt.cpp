// Any program on the session's accessibility bus may ask the window
// questions, and Qt's accessibility bridge answers them on the UI thread:
// whatever holds that thread holds Stop, F9 and the window. Qt's bridge
// (6.4 to 6.11) reads a call's arguments without looking at their types (a
// call with too few crashes it); counts offsets in UTF-16 units, where the
// bus counts characters; steps through every offset between the two a
// caller names for a range's extents (from -2^31 to 2^31-1 it never ends);
// never answers GetBoundedRanges (it cannot send its answer's type); takes
// Qt's own offsets -1 and -2 (the end, the caret) for a caller's; and fills
// an inserted text out to the caller's length with memory nobody wrote
// (InsertText). Qt 6.4 also answers GetCharacterAtOffset with a
// character's first byte.
//
// So a question reaches Qt's bridge only through here: this answerer takes
// the bridge's place on the bus, checks every call's arguments against the
// interface it names, answers the text and editing questions itself
// (accessible_text_answers_qt.cpp), answers for the coordinates no screen
// has, and hands the rest to Qt, whose answers to them are sound. Start
// reading at answer_accessibility_questions_first().

#include "accessible_questions_qt.h"

#include "accessible_text_answers_qt.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QPointer>

#include <climits>
#include <cstdlib>

// The accessibility bus's structures the answers carry.
struct object_reference {
    QString service;
    QDBusObjectPath path;
};
Q_DECLARE_METATYPE(object_reference)

QDBusArgument& operator<<(QDBusArgument& argument, const object_reference& reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, object_reference& reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

namespace {

const QString accessible_path = QStringLiteral("/org/a11y/atspi/accessible");
const QString root_path = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString null_path = QStringLiteral("/org/a11y/atspi/null");
// Where Qt's bridge puts itself on the bus, the object its answerer is a
// child of (Qt 6.4 to 6.11).
const QString bridge_path = QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller");
// The name of Qt's bridge's connection to the accessibility bus.
const QString bridge_connection = QStringLiteral("a11y");

const QString text_interface = QStringLiteral("org.a11y.atspi.Text");
const QString editable_text_interface = QStringLiteral("org.a11y.atspi.EditableText");
const QString component_interface = QStringLiteral("org.a11y.atspi.Component");
const QString properties_interface = QStringLiteral("org.freedesktop.DBus.Properties");

// Every call Qt's bridge answers (those this file answers itself below),
// with its arguments' types as the accessibility bus defines them.
struct call_kind {
    const char* interface;
    const char* member;
    const char* signature;
};
const call_kind calls_for_qt[] = {
    {"org.a11y.atspi.Accessible", "GetChildAtIndex", "i"},
    {"org.a11y.atspi.Accessible", "GetChildren", ""},
    {"org.a11y.atspi.Accessible", "GetIndexInParent", ""},
    {"org.a11y.atspi.Accessible", "GetRelationSet", ""},
    {"org.a11y.atspi.Accessible", "GetRole", ""},
    {"org.a11y.atspi.Accessible", "GetRoleName", ""},
    {"org.a11y.atspi.Accessible", "GetLocalizedRoleName", ""},
    {"org.a11y.atspi.Accessible", "GetState", ""},
    {"org.a11y.atspi.Accessible", "GetAttributes", ""},
    {"org.a11y.atspi.Accessible", "GetApplication", ""},
    {"org.a11y.atspi.Accessible", "GetInterfaces", ""},
    {"org.a11y.atspi.Application", "GetLocale", "u"},
    {"org.a11y.atspi.Application", "GetApplicationBusAddress", ""},
    {"org.a11y.atspi.Action", "GetDescription", "i"},
    {"org.a11y.atspi.Action", "GetName", "i"},
    {"org.a11y.atspi.Action", "GetLocalizedName", "i"},
    {"org.a11y.atspi.Action", "GetKeyBinding", "i"},
    {"org.a11y.atspi.Action", "GetActions", ""},
    {"org.a11y.atspi.Action", "DoAction", "i"},
    {"org.a11y.atspi.Component", "Contains", "iiu"},
    {"org.a11y.atspi.Component", "GetAccessibleAtPoint", "iiu"},
    {"org.a11y.atspi.Component", "GetExtents", "u"},
    {"org.a11y.atspi.Component", "GetPosition", "u"},
    {"org.a11y.atspi.Component", "GetSize", ""},
    {"org.a11y.atspi.Component", "GetLayer", ""},
    {"org.a11y.atspi.Component", "GetMDIZOrder", ""},
    {"org.a11y.atspi.Component", "GrabFocus", ""},
    {"org.a11y.atspi.Component", "GetAlpha", ""},
    {"org.a11y.atspi.Component", "SetExtents", "iiiiu"},
    {"org.a11y.atspi.Component", "SetPosition", "iiu"},
    {"org.a11y.atspi.Component", "SetSize", "ii"},
    {"org.a11y.atspi.Value", "SetCurrentValue", "d"},
    {"org.freedesktop.DBus.Introspectable", "Introspect", ""},
    {"org.freedesktop.DBus.Peer", "Ping", ""},
    {"org.freedesktop.DBus.Peer", "GetMachineId", ""},
};

// Every property Qt's bridge answers, by interface; Text's are answered here.
struct property_kind {
    const char* interface;
    const char* name;
    bool writable;
};
const property_kind properties_for_qt[] = {
    {"org.a11y.atspi.Accessible", "Name", false},
    {"org.a11y.atspi.Accessible", "Description", false},
    {"org.a11y.atspi.Accessible", "Parent", false},
    {"org.a11y.atspi.Accessible", "ChildCount", false},
    {"org.a11y.atspi.Accessible", "Locale", false},
    {"org.a11y.atspi.Accessible", "AccessibleId", false},
    {"org.a11y.atspi.Accessible", "HelpText", false},
    {"org.a11y.atspi.Application", "ToolkitName", false},
    {"org.a11y.atspi.Application", "Version", false},
    {"org.a11y.atspi.Application", "AtspiVersion", false},
    {"org.a11y.atspi.Application", "Id", true},
    {"org.a11y.atspi.Action", "NActions", false},
    {"org.a11y.atspi.Value", "MinimumValue", false},
    {"org.a11y.atspi.Value", "MaximumValue", false},
    {"org.a11y.atspi.Value", "MinimumIncrement", false},
    {"org.a11y.atspi.Value", "CurrentValue", true},
    {"org.a11y.atspi.Value", "Text", false},
};

void send_error(const QDBusConnection& connection, const QDBusMessage& call, QDBusError::ErrorType type,
                const QString& why)
{
    connection.send(call.createErrorReply(type, why));
}

QAccessibleInterface* interface_at(const QString& path)
{
    if (path == root_path)
        return QAccessible::queryAccessibleInterface(qApp);
    if (!path.startsWith(accessible_path + u'/'))
        return nullptr;
    bool is_number = false;
    uint id = path.mid(accessible_path.size() + 1).toUInt(&is_number);
    // Qt numbers its objects from 2^31 up.
    if (!is_number || id <= static_cast<uint>(INT_MAX))
        return nullptr;
    QAccessibleInterface* object = QAccessible::accessibleInterface(id);
    return object && object->isValid() ? object : nullptr;
}

// Whether a point's coordinates, of a kind the bus defines, lie where a
// screen may be; others are answered here (no object is there).
bool answer_far_point(const QString& member, const QDBusMessage& call, const QDBusConnection& connection)
{
    const QVariantList a = call.arguments();
    qint64 x = a.at(0).toInt();
    qint64 y = a.at(1).toInt();
    if (a.at(2).toUInt() <= parent_coordinates && std::abs(x) <= farthest_coordinate &&
        std::abs(y) <= farthest_coordinate)
        return false;
    if (member == QLatin1String("Contains"))
        send_answer(connection, call, {false});
    else
        send_answer(
            connection, call,
            {QVariant::fromValue(object_reference{connection.baseService(), QDBusObjectPath(null_path)})});
    return true;
}

const call_kind* call_for_qt(const QString& interface, const QString& member)
{
    for (const call_kind& kind : calls_for_qt)
        if (interface == QLatin1String(kind.interface) && member == QLatin1String(kind.member))
            return &kind;
    return nullptr;
}

const property_kind* property_for_qt(const QString& interface, const QString& name)
{
    for (const property_kind& kind : properties_for_qt)
        if (interface == QLatin1String(kind.interface) && name == QLatin1String(kind.name))
            return &kind;
    return nullptr;
}

class question_answerer : public QDBusVirtualObject {
  public:
    bool handleMessage(const QDBusMessage& call, const QDBusConnection& connection) override
    {
        const QString interface = call.interface();
        const QString member = call.member();
        QAccessibleInterface* object = interface_at(call.path());
        if (!object) {
            send_error(connection, call, QDBusError::UnknownObject, QStringLiteral("no such object"));
            return true;
        }
        if (interface == text_interface || interface == editable_text_interface) {
            bool offered =
                object->textInterface() && (interface == text_interface || object->editableTextInterface());
            if (!offered)
                send_error(connection, call, QDBusError::UnknownInterface,
                           QStringLiteral("not offered here"));
            else if (!(interface == text_interface ? answer_text_call(object, call, connection)
                                                   : answer_editing_call(object, call, connection)))
                send_error(connection, call, QDBusError::InvalidArgs,
                           QStringLiteral("no such call, or not with these arguments"));
            return true;
        }
        if (interface == properties_interface)
            return answer_property(object, member, call, connection);
        const call_kind* kind = call_for_qt(interface, member);
        if (!kind || call.signature() != QLatin1String(kind->signature)) {
            send_error(connection, call, kind ? QDBusError::InvalidArgs : QDBusError::UnknownMethod,
                       QStringLiteral("no such call, or not with these arguments"));
            return true;
        }
        if (interface == component_interface &&
            (member == QLatin1String("Contains") || member == QLatin1String("GetAccessibleAtPoint")) &&
            answer_far_point(member, call, connection))
            return true;
        return pass_to_qt(call, connection);
    }

    QString introspect(const QString& path) const override
    {
        return qt_answerer ? qt_answerer->introspect(path) : QString();
    }

    QPointer<QDBusVirtualObject> qt_answerer;

  private:
    bool answer_property(QAccessibleInterface* object, const QString& member, const QDBusMessage& call,
                         const QDBusConnection& connection)
    {
        const QVariantList a = call.arguments();
        bool get = member == QLatin1String("Get") && call.signature() == QLatin1String("ss");
        bool set = member == QLatin1String("Set") && call.signature() == QLatin1String("ssv");
        QString interface = get || set ? a.at(0).toString() : QString();
        QString name = get || set ? a.at(1).toString() : QString();
        if (get && interface == text_interface && object->textInterface() &&
            answer_text_property(object, name, call, connection))
            return true;
        const property_kind* kind = property_for_qt(interface, name);
        if (!kind || (set && !kind->writable)) {
            send_error(connection, call, QDBusError::UnknownProperty, QStringLiteral("no such property"));
            return true;
        }
        return pass_to_qt(call, connection);
    }

    bool pass_to_qt(const QDBusMessage& call, const QDBusConnection& connection);
};

question_answerer* answerer = nullptr;

// The bridge makes its answerer just after it tells observers it is on.
void find_qt_answerer()
{
    if (!answerer || answerer->qt_answerer)
        return;
    QDBusConnection bus(bridge_connection);
    if (QObject* bridge = bus.objectRegisteredAt(bridge_path))
        answerer->qt_answerer = bridge->findChild<QDBusVirtualObject*>(QString(), Qt::FindDirectChildrenOnly);
}

bool question_answerer::pass_to_qt(const QDBusMessage& call, const QDBusConnection& connection)
{
    find_qt_answerer();
    if (!qt_answerer) {
        send_error(connection, call, QDBusError::Failed, QStringLiteral("not ready"));
        return true;
    }
    return qt_answerer->handleMessage(call, connection);
}

// Takes the bridge's place on its connection, before the bridge registers
// its own answerer there (which then fails, as the place is taken) or after
// it has (which it then gives up); Qt's answerer is found as the child of
// the bridge's own object on the bus.
void take_the_bridges_place()
{
    QDBusConnection bus(bridge_connection);
    if (!bus.isConnected())
        return;
    if (!answerer) {
        qDBusRegisterMetaType<object_reference>();
        register_text_answer_types();
        answerer = new question_answerer;
    }
    QObject* registered = bus.objectRegisteredAt(accessible_path);
    if (registered != answerer) {
        if (auto* qt_own = qobject_cast<QDBusVirtualObject*>(registered)) {
            answerer->qt_answerer = qt_own;
            bus.unregisterObject(accessible_path, QDBusConnection::UnregisterTree);
        }
        bus.registerVirtualObject(accessible_path, answerer, QDBusConnection::SubPath);
    }
}

class on_bridge_activation : public QAccessible::ActivationObserver {
  public:
    void accessibilityActiveChanged(bool active) override
    {
        if (!active)
            return;
        take_the_bridges_place();
        QMetaObject::invokeMethod(qApp, find_qt_answerer, Qt::QueuedConnection);
    }
};

} // namespace

void answer_accessibility_questions_first()
{
    static on_bridge_activation observer;
    QAccessible::installActivationObserver(&observer);
    if (QAccessible::isActive()) {
        take_the_bridges_place();
        find_qt_answerer();
    }
}
