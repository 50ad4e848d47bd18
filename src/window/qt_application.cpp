#include "qt_application.h"

#include <QApplication>

void quiet_qt_messages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

QApplication& open_qt_application()
{
    // The program takes no arguments; Qt gets its name only.
    static int argc = 1;
    static char name[] = "pendravex";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        quiet_qt_messages();
        auto* application = new QApplication(argc, argv);
        // Desktops match the window to the installed desktop file by this
        // name (the Wayland app id).
        QGuiApplication::setDesktopFileName(QStringLiteral(PENDRAVEX_APP_ID));
        return application;
    }();
    return *app;
}
