#include "uninstall/Uninstaller.h"

#include "platform/Services.h"
#include "setup/InstallLog.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace qv {
namespace {

Q_LOGGING_CATEGORY(lcUninstall, "qv.uninstall")

QString canonical(const QString& path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : resolved;
}

bool isInside(const QString& resolved, const QString& root, bool orEqual)
{
    if (root.isEmpty() || resolved.isEmpty()) return false;
    if (resolved == root) return orEqual;
    return resolved.startsWith(root == QLatin1String("/") ? root : root + QLatin1Char('/'));
}

// A file entry stands for the name itself: a link is removed, never what it points to. So only
// its folder is resolved.
QString resolvedFile(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return {};
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty()) return {};
    return (folder == QLatin1String("/") ? folder : folder + QLatin1Char('/')) + name;
}

// A folder entry must exist; links are followed, so a linked folder resolves to its target.
QString resolvedFolder(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

}  // namespace

UninstallPlaces currentUninstallPlaces(const QString& ownFolder)
{
    UninstallPlaces places;
    places.ownFolder = canonical(ownFolder);
    places.applications = canonical(services().folders->startMenuPrograms());
    places.desktopEntry = canonical(services().folders->desktop()) + QStringLiteral("/Quorvel.desktop");
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    for (const QString& folder :
         {QDir::homePath(), services().folders->documents(), services().folders->desktop(),
          services().folders->startMenuPrograms(), data, QStringLiteral("/opt"),
          QStringLiteral("/usr"), QStringLiteral("/usr/local"), QStringLiteral("/")})
        if (!folder.isEmpty()) places.kept << canonical(folder);
    return places;
}

Uninstaller::Kind Uninstaller::kindOf(const QString& line)
{
    if (line.contains(kSDirPrefix)) return Kind::FolderChain;
    if (line.contains(kDirPrefix)) return Kind::Folder;
    return Kind::File;
}

Uninstaller::Uninstaller(UninstallPlaces places) : places_(std::move(places)) {}

bool Uninstaller::carryOut(const QString& line)
{
    switch (kindOf(line)) {
    case Kind::FolderChain: return removeFolderChain(line.mid(kSDirPrefix.size()));
    case Kind::Folder: return removeFolder(line.mid(kDirPrefix.size()));
    case Kind::File: return removeFile(line);
    }
    return false;
}

bool Uninstaller::allowed(const QString& resolved, bool folder) const
{
    return isInside(resolved, places_.ownFolder, folder) ||
           isInside(resolved, places_.applications, folder) ||
           (!folder && resolved == places_.desktopEntry);
}

bool Uninstaller::isKept(const QString& resolved) const { return places_.kept.contains(resolved); }

void Uninstaller::refuse(const QString& line)
{
    refused_ << line;
    qCWarning(lcUninstall) << "not ours, left alone:" << line;
}

bool Uninstaller::removeFile(const QString& path)
{
    if (path.isEmpty()) return false;
    if (!QFileInfo(path).isAbsolute()) {
        refuse(path);
        return false;
    }
    const QString resolved = resolvedFile(path);
    if (resolved.isEmpty()) return false;  // its folder is gone, so the file is too
    if (!allowed(resolved, false)) {
        refuse(path);
        return false;
    }
    const QFileInfo info(resolved);
    if (info.isDir() && !info.isSymLink()) return false;
    return QFile::remove(resolved);
}

bool Uninstaller::removeFolder(const QString& path)
{
    const QString resolved = QFileInfo(path).isAbsolute() ? resolvedFolder(path) : QString();
    if (resolved.isEmpty()) return false;
    if (!allowed(resolved, true) || isKept(resolved)) {
        refuse(kDirPrefix + path);
        return false;
    }
    // The installer makes "Example/User" for the user's own pictures without a log line; empty,
    // it goes with its parent, so that nothing of ours is left behind.
    const QFileInfo folder(resolved);
    if (folder.fileName() == QLatin1String("Example") && folder.path() == places_.ownFolder)
        QDir().rmdir(resolved + QStringLiteral("/User"));
    return QDir().rmdir(resolved);
}

bool Uninstaller::removeFolderChain(const QString& path)
{
    QString folder = QFileInfo(path).isAbsolute() ? resolvedFolder(path) : QString();
    if (folder.isEmpty()) return false;
    if (!allowed(folder, true)) {
        refuse(kSDirPrefix + path);
        return false;
    }
    // Up through the parents that became empty, never into the user's or the system's own.
    bool removed = false;
    while (!isKept(folder) && QDir().rmdir(folder)) {
        removed = true;
        const QString parent = QFileInfo(folder).path();
        if (parent == folder) break;
        folder = parent;
    }
    return removed;
}

}  // namespace qv
