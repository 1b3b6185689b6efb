// The install steps, one call each, so that the wizard can pace them and tests can run them
// directly: the install folder, the payload's files, the desktop and menu entries, the log and
// the uninstall entry. Every file is written under a temporary name and renamed into place, so a
// running copy of a program is never half-overwritten and a damaged entry never lands.
#pragma once

#include "setup/Payload.h"

#include <QString>
#include <QStringList>

namespace qv {

inline const QString kProductFolder = QStringLiteral("Brindlewick");

struct InstallChoices {
    QString destination;  // the folder the user chose; "Quorvel" is made inside it
    bool startMenuEntries = true;
    QString startMenuText = QStringLiteral("Quorvel");
    bool desktopIcon = true;
};

class InstallRun {
public:
    InstallRun(const Payload& payload, InstallChoices choices);

    // The folder the files go to, ending with "/".
    const QString& installFolder() const { return installFolder_; }
    int entryCount() const { return int(payload_.entries().size()); }

    // Makes the install folder with every missing parent; false when it cannot be made.
    bool makeInstallFolder();
    // Makes "Data" and the example folders where missing.
    void makeFolders();
    // Writes entry number index + 1; false (nothing of it left behind) on any error, a damaged
    // entry included.
    bool writeEntry(int index, QString* writtenPath = nullptr, QString* error = nullptr);
    // Takes away what this run created: new files and the folders that are then empty.
    // Files that replaced older ones stay.
    void undo();
    // The desktop icon, the menu entries, the log and the uninstall entry. False when the
    // menu's folder could not be made (the rest is done all the same).
    bool finish();

    QStringList logLines() const { return log_; }
    QString programPath() const { return installFolder_ + QStringLiteral("Quorvel"); }

private:
    bool makeFolder(const QString& path);
    QString makeDesktopIcon();
    QString makeStartMenuEntries(bool* folderMade);

    const Payload& payload_;
    InstallChoices choices_;
    QString installFolder_;
    QStringList written_;
    QStringList createdFiles_;
    QStringList createdFolders_;  // in the order made: parents first
    QStringList log_;
};

// documents + "/Brindlewick", or "/opt/Brindlewick" for the administrator.
QString defaultDestination(bool administrator);
QString documentsDestination();

}  // namespace qv
