/*
 * Works out, and keeps for the whole run, the folders that hold the program and the user's files.
 * currentAppFolders fills the shared AppFolders from appFolders the first time it is read while
 * userDataFolder is still empty. prepareUserDataFolder tries the documents sub-folder first, then
 * the program folder, then the fallback folder. withSlash makes every folder end in exactly one
 * slash, so callers can append names directly.
 */
#include "platform/UserData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace qv {
namespace {

const QString kOutputVideo = QStringLiteral("OutputVideo");
const QString kOutputPicture = QStringLiteral("OutputPicture");

bool isWritableFolder(const QString& folder)
{
    const QFileInfo info(folder);
    return !folder.isEmpty() && info.isDir() && info.isWritable();
}

bool makeWithSubFolders(const QString& folder)
{
    // The sub-folders are made only once the whole path exists, and their results are ignored, so
    // a path that exists counts as made.
    if (!QDir().mkpath(folder)) return false;
    QDir dir(folder);
    dir.mkdir(kOutputVideo);
    dir.mkdir(kOutputPicture);
    return true;
}

}  // namespace

QString withSlash(const QString& folder)
{
    QString path = folder;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

AppFolders& appFolders()
{
    static AppFolders folders;
    return folders;
}

const AppFolders& currentAppFolders()
{
    AppFolders& folders = appFolders();
    // An empty userDataFolder marks the folders as not yet set, so the defaults are worked out
    // once and then kept.
    if (folders.userDataFolder.isEmpty()) {
        folders.programFolder = withSlash(QCoreApplication::applicationDirPath());
        folders.fallbackFolder = defaultFallbackFolder();
        folders.userDataFolder = prepareUserDataFolder(
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
            folders.programFolder, folders.fallbackFolder);
    }
    return folders;
}

QString defaultFallbackFolder()
{
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) +
           QStringLiteral("Brindlewick/Quorvel/");
}

QString prepareUserDataFolder(const QString& documentsFolder, const QString& programFolder,
                              const QString& fallbackFolder)
{
    if (!documentsFolder.isEmpty()) {
        const QString folder = withSlash(documentsFolder) + QStringLiteral("Brindlewick/Quorvel/");
        // An existing folder that is not writable is neither used nor made again; the choice falls
        // through to the program folder.
        if (QFileInfo(folder).isDir()) {
            if (isWritableFolder(folder)) return folder;
        } else if (makeWithSubFolders(folder)) {
            return folder;
        }
    }
    if (isWritableFolder(programFolder)) return withSlash(programFolder);
    // The fallback folder is returned whether or not it could be made.
    makeWithSubFolders(fallbackFolder);
    return withSlash(fallbackFolder);
}

QString AppFolders::defaultSubFolder(const QString& name) const
{
    const QString sub = userDataFolder + name;
    if (QFileInfo(sub).isDir()) return sub;
    if (isWritableFolder(programFolder)) return programFolder;
    const QString fallback = withSlash(fallbackFolder) + name;
    QDir().mkpath(fallback);
    return fallback;
}

}  // namespace qv
