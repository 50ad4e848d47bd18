#pragma once

// Talking to the desktop portals (xdg-desktop-portal) over the session bus,
// with QtDBus. Most portal methods answer later, through a Response signal
// of a request object; ask_portal makes that one blocking call, running
// Qt's event loop while it waits. UI thread only, before the window shows.

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <optional>

inline const QString portal_service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString portal_path = QStringLiteral("/org/freedesktop/portal/desktop");

// Whether the session's portal offers the interface (it has a version). The
// first call also tells the portal which application this is, before any
// other portal call, where the portal asks host programs to say so.
bool portal_offers(const QString& interface);

enum class portal_outcome { granted, refused, failed };

struct portal_answer {
    portal_outcome outcome;
    QVariantMap results;
};

// For calls that ask nobody: the portal answers at once.
inline constexpr std::chrono::milliseconds portal_setup_limit{10'000};

// Calls interface.method with arguments, then the options with a request
// token added, and waits for the answer: as long as time_limit, or without
// limit where the desktop asks the user (no time_limit).
portal_answer ask_portal(const QString& interface, const QString& method, QVariantList arguments,
                         QVariantMap options, std::optional<std::chrono::milliseconds> time_limit);

// Creates a session of the interface's (RemoteDesktop, GlobalShortcuts) and
// returns its handle, or an empty string if the portal did not. The session
// gets a fresh token unless the options name one.
QString create_portal_session(const QString& interface, QVariantMap options = {});

// Ends a session that is of no further use.
void close_portal_session(const QString& handle);
