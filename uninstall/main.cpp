// Entry of the uninstaller, installed as "unin00000" beside the program it removes.
#include "platform/Services.h"
#include "uninstall/UninstallWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel Uninstall"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvel Uninstall"));
    qv::installDesktopServices();
    qv::UninstallWindow window(QCoreApplication::applicationFilePath());
    if (!window.prepare()) return 0;
    window.start();
    return app.exec();
}
