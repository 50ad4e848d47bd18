// From Qt 6.8 on, Qt carries announcements to the screen reader itself
// (AT-SPI's Announcement event on Linux).

#include "announcement_qt.h"

#include <QAccessible>
#include <QPointer>
#include <QString>
#include <QStringView>
#include <QWidget>

namespace {

QPointer<QWidget> source;

} // namespace

void prepare_announcements(QWidget* window)
{
    source = window;
}

void announce(std::u16string_view text)
{
    if (!source)
        return;
    QAccessibleAnnouncementEvent event(
        source, QStringView(text.data(), static_cast<qsizetype>(text.size())).toString());
    event.setPoliteness(QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&event);
}
