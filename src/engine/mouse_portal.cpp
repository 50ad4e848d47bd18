// Clicks through the desktop's RemoteDesktop portal (GNOME, KDE Plasma): a
// remote-control session the desktop grants after asking the user, once per
// launch. It is asked at start-up, so that no Start ever waits on a dialog.
// The grant is not kept for the next launch: that would need a stored
// token, and the program stores nothing.

#include "mouse_paths.h"
#include "portal_request.h"

#include "window/texts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>

#include <linux/input-event-codes.h>

#include <atomic>

namespace {

const QString remote_desktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
constexpr uint pointer_device = 2; // the portal's device-type bit
constexpr uint button_released = 0;
constexpr uint button_pressed = 1;
// A portal that takes longer than this to take a click is not working.
constexpr int reply_limit_ms = 2000;

QDBusObjectPath session;
std::atomic<bool> session_open{false};

// The desktop may end the session at any time (GNOME's "stop" in its
// remote-control indicator, say). Clicking then stops, and the window says
// why, rather than showing Running while nothing happens. QtDBus delivers
// signals to slots only, hence a QObject.
class session_watcher : public QObject {
    Q_OBJECT

  public slots:
    void on_closed()
    {
        // A session refused or failed at start-up closes too; that is
        // reported where it happens.
        if (session_open.exchange(false))
            give_up_clicking(click_permission_withdrawn_notice);
    }
};

QDBusMessage left_button_message(uint state)
{
    QDBusMessage notify = QDBusMessage::createMethodCall(portal_service, portal_path, remote_desktop,
                                                         QStringLiteral("NotifyPointerButton"));
    notify << QVariant::fromValue(session) << QVariantMap{} << int{BTN_LEFT} << state;
    return notify;
}

} // namespace

portal_mouse_outcome open_portal_mouse()
{
    if (!portal_offers(remote_desktop))
        return portal_mouse_not_offered;
    QString handle = create_portal_session(remote_desktop);
    if (handle.isEmpty())
        return portal_mouse_failed;
    session = QDBusObjectPath(handle);

    QVariantMap device_options{{QStringLiteral("types"), pointer_device}};
    portal_answer selected = ask_portal(remote_desktop, QStringLiteral("SelectDevices"),
                                        {QVariant::fromValue(session)}, device_options, portal_setup_limit);
    if (selected.outcome != portal_outcome::granted)
        return portal_mouse_failed;

    static session_watcher watcher;
    QDBusConnection::sessionBus().connect(portal_service, handle,
                                          QStringLiteral("org.freedesktop.portal.Session"),
                                          QStringLiteral("Closed"), &watcher, SLOT(on_closed()));

    // The desktop asks the user here, for as long as the user takes.
    portal_answer started = ask_portal(remote_desktop, QStringLiteral("Start"),
                                       {QVariant::fromValue(session), QString()}, {}, std::nullopt);
    if (started.outcome == portal_outcome::refused)
        return portal_mouse_refused;
    uint devices = started.results.value(QStringLiteral("devices")).toUInt();
    if (started.outcome != portal_outcome::granted || !(devices & pointer_device))
        return portal_mouse_failed;
    session_open = true;
    return portal_mouse_opened;
}

void click_portal()
{
    if (!session_open)
        return;
    // The portal may handle one caller's calls on threads of its own, in any
    // order, so the release is sent only once the press has been passed on
    // (its reply); a release overtaking its press would leave the button
    // held. After the release's reply the desktop has the whole click, and
    // the next wait is measured from there, as for the other ways of
    // clicking. Failures need no handling here: a session the desktop ended
    // is reported by session_watcher.
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.call(left_button_message(button_pressed), QDBus::Block, reply_limit_ms);
    bus.call(left_button_message(button_released), QDBus::Block, reply_limit_ms);
}

#include "mouse_portal.moc"
