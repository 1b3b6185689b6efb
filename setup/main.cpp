// Entry of the installer: the wizard, or the unattended modes when asked for.
#include "platform/PromptService.h"
#include "platform/Services.h"
#include "platform/WindowPlacement.h"
#include "setup/SetupWizard.h"
#include "setup/Unattended.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    // The mode is chosen from the raw argv before any application object exists, so the unattended
    // modes run under QCoreApplication and need no display.
    if (qv::isUnattended(argc, argv)) {
        QCoreApplication app(argc, argv);
        qv::installDesktopServices();
        qv::Payload payload;
        QString error;
        // The payload is read from the running executable file itself.
        if (!payload.open(QCoreApplication::applicationFilePath(), &error)) {
            std::fprintf(stderr, "Setup_Quorvel: %s\n", qPrintable(error));
            return 1;
        }
        // mid(1) drops the program path, which runUnattended would otherwise reject as an unknown
        // argument.
        return qv::runUnattended(payload, app.arguments().mid(1));
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Setup"));
    QApplication::setApplicationDisplayName(QStringLiteral("Setup"));
    qv::installDesktopServices();
    qv::Payload payload;
    if (!payload.open(QCoreApplication::applicationFilePath())) {
        // Reuses the wizard's write-error text, since the wizard cannot start without the payload.
        qv::prompt(nullptr, QStringLiteral("Tip"), qv::SetupWizard::kWriteErrorMessage, qv::ButtonOk,
                   qv::PromptIcon::Error);
        return 1;
    }
    qv::SetupWizard wizard(payload);
    qv::centreOnScreen(&wizard);
    wizard.show();
    return app.exec();
}
