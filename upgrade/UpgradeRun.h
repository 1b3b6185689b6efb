// The update program's whole run: read the list the main program left in the working folder,
// wait for the main program to end, put the downloads in place, clean up and start the main
// program again from the install folder.
#pragma once

#include <QString>
#include <functional>

namespace qv {

class ProcessStarter;

struct UpgradeSetup {
    QString workingFolder;  // holds "Update.dat": the user's data folder of the main program
    QString installFolder;  // the update program's own folder
    // Waits until the main program's single-copy lock is free and holds it; false when it is
    // still held after timeoutMs.
    std::function<bool(int timeoutMs)> waitForProgramEnd;
    // Gives the lock back, so that the program started next can take it.
    std::function<void()> releaseProgramLock;
    ProcessStarter* processes = nullptr;
};

enum class UpgradeOutcome {
    NothingToDo,  // no list: ended silently
    Restarted,    // files in place, list and downloads deleted, the program started
    Failed,       // "Updating failed!" shown; the install, downloads and list as they were
};

inline constexpr int kProgramEndTimeoutMs = 20000;
inline const QString kUpdatingFailed = QStringLiteral("Updating failed!");

// Shows "Updating failed!" through the prompt service when it fails.
UpgradeOutcome runUpgrade(const UpgradeSetup& setup);

}  // namespace qv
