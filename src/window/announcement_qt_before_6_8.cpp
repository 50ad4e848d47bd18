// Qt before 6.8 has no announcements. A screen reader speaks a notification
// as it comes to show (Orca does, from 43 on), so the window keeps a hidden
// one of a single pixel and shows it again with each text, which only its
// accessible name carries: nothing new is drawn. Its role comes from the
// program's own accessible interfaces (accessible_text_qt.cpp), by its
// name.

#include "announcement_qt.h"

#include "accessible_text_qt.h"

#include <QLabel>
#include <QString>
#include <QStringView>
#include <QWidget>

namespace {

QLabel* notification = nullptr;

} // namespace

void prepare_announcements(QWidget* window)
{
    notification = new QLabel(window);
    notification->setObjectName(QLatin1String(announcement_name));
    notification->setGeometry(0, 0, 1, 1);
    notification->hide();
}

void announce(std::u16string_view text)
{
    if (!notification)
        return;
    notification->hide();
    notification->setAccessibleName(QStringView(text.data(), static_cast<qsizetype>(text.size())).toString());
    notification->show();
}
