#include "app/StartUp.h"

#include "app/Composition.h"
#include "app/MainWindow.h"
#include "app/ProgramLook.h"
#include "app/SplashWindow.h"
#include "platform/PromptService.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/SingleInstance.h"
#include "platform/WindowPlacement.h"

#include <QApplication>
#include <QNetworkProxyFactory>

namespace qv {

int runProgram(int argc, char** argv)
{
    QApplication app(argc, argv);
    applyProgramLook(app);
    installDesktopServices();

    SingleInstance single(QStringLiteral("Quorvel_Software"));
    if (!single.acquire()) {
        single.askRunningCopyToShow();
        return 0;
    }

    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvel"));
    // The splash closes before the main window is shown; that must not end the program.
    app.setQuitOnLastWindowClosed(false);

    // Update checks go through the system's proxy settings.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    TForm1 form(MainWindowSetup::forProgram());
    if (!form.created()) return 1;
    // Settings that cannot be kept would otherwise be lost silently at every change.
    if (const QString problem = Settings().ini().problem(); !problem.isEmpty())
        prompt(&form, QStringLiteral("Tips"), problem, ButtonOk, PromptIcon::Warning);
    QObject::connect(&single, &SingleInstance::showRequested, &form, &TForm1::bringToFront);
    createProgramWindows(form);

    {
        TLOGO_FLASH splash;
        centreOnScreen(&splash);
        splash.exec();
    }

    form.show();
    app.setQuitOnLastWindowClosed(true);
    return app.exec();
}

}  // namespace qv
