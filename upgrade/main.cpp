// The update program: no window, no arguments. Started by the main program with the user's data
// folder as its working folder; see UpgradeRun.h.
#include "platform/ProcessStarter.h"
#include "platform/SingleInstance.h"
#include "upgrade/UpgradeRun.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv)
{
    // Only a failure shows anything; the application object is there for that message box.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Upgrade"));

    qv::SingleInstance programLock(QStringLiteral("Quorvel_Software"));
    qv::DetachedProcessStarter processes;
    qv::UpgradeSetup setup;
    setup.workingFolder = QDir::currentPath();
    setup.installFolder = QCoreApplication::applicationDirPath();
    setup.waitForProgramEnd = [&](int timeoutMs) { return programLock.holdLockWhenFree(timeoutMs); };
    setup.releaseProgramLock = [&] { programLock.release(); };
    setup.processes = &processes;
    return qv::runUpgrade(setup) == qv::UpgradeOutcome::Failed ? 1 : 0;
}
