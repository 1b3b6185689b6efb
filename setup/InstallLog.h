// The install log "Uninstall.txt": what the installer put on the machine, in the order the
// uninstaller removes it. One entry a line, UTF-8, every line ended by CR LF: plain lines are
// files, "<DIR>" + folder is a folder removed when empty, "<SDIR>" + folder is a folder removed
// when empty together with the parents that are then empty.
#pragma once

#include <QString>
#include <QStringList>

namespace qv {

inline const QString kInstallLogHeader = QStringLiteral("Quorvel Uninstall");
inline const QString kInstallLogName = QStringLiteral("Uninstall.txt");
inline const QString kDirPrefix = QStringLiteral("<DIR>");
inline const QString kSDirPrefix = QStringLiteral("<SDIR>");

// The ten gallery categories, in the order of the payload and of the log's folder lines.
const QStringList& exampleCategories();
// The eleven example folders the installer makes: the categories and "User" (the user's own
// pictures, never listed in the log), in the order they are made.
QStringList exampleFolders();

// The names of the menu entries, in the order the log lists them (made in the reverse order).
const QStringList& startMenuEntryNames();

struct InstallLogContents {
    QString installFolder;     // ends with "/"
    QStringList payloadNames;  // relative names, in the order written
    QString desktopEntry;      // empty unless the desktop icon was made
    QString startMenuGroup;    // ends with "/"; empty unless the menu entries were made
};

QStringList installLogLines(const InstallLogContents& contents);

// Writes the lines under a temporary name and renames it into place.
bool saveInstallLog(const QString& path, const QStringList& lines, QString* error = nullptr);

// The lines of a log, without their line ends; false when it cannot be read.
bool loadInstallLog(const QString& path, QStringList* lines);

}  // namespace qv
