/*
 * Carries out an install in separate steps for one payload and one set of choices. The wizard
 * calls makeInstallFolder, then makeFolders, then writeEntry for each entry, and finally finish.
 * Until finish, every folder and new file this run makes is recorded, so that undo can take them
 * away. writeEntry collects each name it writes in written_. finish turns that list, together with
 * the desktop and menu entries, into the install log, and then writes the uninstall entry.
 */
#include "setup/InstallRun.h"

#include "platform/Services.h"
#include "setup/InstallLog.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qv {
namespace {

Q_LOGGING_CATEGORY(lcInstall, "qv.setup")

QString withSlash(QString path)
{
    // Unlike the withSlash used for the user's folders, this one only appends a slash and never
    // strips extra ones.
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

// Also counts a dangling symbolic link as present, since QFileInfo::exists follows links.
bool exists(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

}  // namespace

QString documentsDestination() { return services().folders->documents() + QLatin1Char('/') + kProductFolder; }

QString defaultDestination(bool administrator)
{
    // Either way the result has no trailing slash; the constructor adds one before appending
    // "Quorvel/".
    return administrator ? QStringLiteral("/opt/") + kProductFolder : documentsDestination();
}

// choices_ is declared before installFolder_, so it has already been moved in when installFolder_
// is built from it. A destination of "/opt/Brindlewick" gives "/opt/Brindlewick/Quorvel/".
InstallRun::InstallRun(const Payload& payload, InstallChoices choices)
    : payload_(payload), choices_(std::move(choices)),
      installFolder_(withSlash(choices_.destination) + QStringLiteral("Quorvel/"))
{
}

bool InstallRun::makeFolder(const QString& path)
{
    // Note each missing level first, so that undo() can take exactly those away again.
    QStringList missing;
    // Walks upward until a level exists, prepending each missing one so that parents come first:
    // for /a/b/c with only /a present, missing becomes /a/b, /a/b/c. The root is its own parent,
    // which ends the walk.
    for (QString level = QDir::cleanPath(path); !exists(level);) {
        missing.prepend(level);
        const QString parent = QFileInfo(level).path();
        if (parent == level) break;
        level = parent;
    }
    for (const QString& level : missing) {
        if (!QDir().mkdir(level)) return false;
        createdFolders_ << level;
    }
    // Checks the path itself, so a file standing where the folder should be gives false.
    return QFileInfo(path).isDir();
}

bool InstallRun::makeInstallFolder() { return makeFolder(installFolder_); }

void InstallRun::makeFolders()
{
    // A folder that cannot be made shows up as a write error of its first file.
    makeFolder(installFolder_ + QStringLiteral("Data"));
    for (const QString& folder : exampleFolders())
        makeFolder(installFolder_ + QStringLiteral("Example/") + folder);
}

bool InstallRun::writeEntry(int index, QString* writtenPath, QString* error)
{
    const PayloadEntry& entry = payload_.entries().at(size_t(index));
    const QString target = installFolder_ + entry.name;
    if (writtenPath) *writtenPath = target;
    const QFileInfo targetInfo(target);
    // The temporary file sits in the target's own folder under a hidden name, so the final rename
    // never has to cross folders.
    QTemporaryFile temp(targetInfo.path() + QStringLiteral("/.") + targetInfo.fileName() +
                        QStringLiteral(".XXXXXX"));
    // This is checked before writing, so that undo() later removes only files this run added and
    // keeps the ones it replaced.
    const bool replaces = exists(target);
    QString why;
    bool written = temp.open();
    if (!written) why = temp.errorString();
    else if (!payload_.copyTo(entry, temp, &why)) written = false;
    else if (!temp.flush()) written = false, why = temp.errorString();
    if (written) {
        // Programs get owner read-write-execute and read-execute for everyone else; other files
        // get owner read-write and read for everyone else.
        temp.setPermissions(entry.executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadGroup | QFile::ExeGroup |
                                                   QFile::ReadOther | QFile::ExeOther
                                             : QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ReadGroup | QFile::ReadOther);
        temp.close();
        // rename(2) swaps the name over atomically: a running program keeps its old file.
        written = std::rename(QFile::encodeName(temp.fileName()).constData(),
                              QFile::encodeName(target).constData()) == 0;
        if (!written) why = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!written) {
        qCWarning(lcInstall) << "cannot write" << target << why;
        if (error) *error = why;
        return false;  // the temporary file goes with `temp`
    }
    // After the rename the temporary name no longer exists, so auto-removal is turned off.
    temp.setAutoRemove(false);
    written_ << entry.name;
    if (!replaces) createdFiles_ << target;
    return true;
}

void InstallRun::undo()
{
    for (const QString& file : createdFiles_) QFile::remove(file);
    // Folders are removed newest first, so children go before parents. rmdir fails on a folder
    // that still holds something, so folders that contain other files stay.
    for (auto folder = createdFolders_.crbegin(); folder != createdFolders_.crend(); ++folder)
        QDir().rmdir(*folder);
    createdFiles_.clear();
    createdFolders_.clear();
    // Emptying written_ means a later finish() logs no payload files.
    written_.clear();
}

QString InstallRun::makeDesktopIcon()
{
    // Made under a temporary name in a folder of its own (the entry's name is its file's base
    // name), then moved onto the one a desktop shows.
    const QString desktop = services().folders->desktop();
    const QString entry = desktop + QStringLiteral("/Quorvel.desktop");
    const QString tempFolder = desktop + QStringLiteral("/.Quorvel-setup");
    QDir(desktop).mkdir(QStringLiteral(".Quorvel-setup"));  // no desktop, no icon
    const QString temp = tempFolder + QStringLiteral("/Quorvel.desktop");
    if (services().shortcuts->create(programPath(), QString(), QString(), temp)) {
        QFile::remove(entry);
        std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(entry).constData());
    }
    // When the rename succeeded the temporary file is already gone; either way the temporary
    // folder is then empty and can be removed.
    QFile::remove(temp);
    QDir().rmdir(tempFolder);
    return entry;
}

QString InstallRun::makeStartMenuEntries(bool* folderMade)
{
    QString text = choices_.startMenuText;
    while (text.startsWith(QLatin1Char('/'))) text.remove(0, 1);
    const QString group = withSlash(services().folders->startMenuPrograms() + QLatin1Char('/') + text);
    *folderMade = QDir().mkpath(group);
    if (!*folderMade) return {};
    // targets runs parallel to startMenuEntryNames: the program, the help page, the uninstaller
    // and the home page.
    const QStringList targets{programPath(), installFolder_ + QStringLiteral("Help.html"),
                              installFolder_ + QStringLiteral("unin00000"),
                              QStringLiteral(QV_HOME_PAGE)};
    const QStringList& names = startMenuEntryNames();
    // Entries are made from the last name to the first, and the results of create are not checked.
    for (int i = int(names.size()) - 1; i >= 0; --i)
        services().shortcuts->create(targets[i], QString(), QString(),
                                     group + names[i] + QStringLiteral(".desktop"));
    return group;
}

bool InstallRun::finish()
{
    InstallLogContents contents{installFolder_, written_, QString(), QString()};
    if (choices_.desktopIcon) contents.desktopEntry = makeDesktopIcon();
    bool menuFolderMade = true;
    // When the menu folder cannot be made, the group comes back empty and the log carries no menu
    // lines.
    if (choices_.startMenuEntries) contents.startMenuGroup = makeStartMenuEntries(&menuFolderMade);
    log_ = installLogLines(contents);
    QString error;
    // A log that cannot be saved is only reported; the uninstall entry below is written all the
    // same.
    if (!saveInstallLog(installFolder_ + kInstallLogName, log_, &error))
        qCWarning(lcInstall) << "cannot save the install log:" << error;

    const QString home = QStringLiteral(QV_HOME_PAGE);
    services().uninstallEntry->write({
        {QStringLiteral("DisplayName"), QStringLiteral("Quorvel")},
        {QStringLiteral("UninstallString"), QLatin1Char('"') + installFolder_ + QStringLiteral("unin00000\"")},
        {QStringLiteral("DisplayIcon"), programPath()},
        {QStringLiteral("InstallLocation"), installFolder_},
        {QStringLiteral("Publisher"), kProductFolder},
        {QStringLiteral("URLInfoAbout"), home},
        {QStringLiteral("HelpLink"), home},
        {QStringLiteral("URLUpdateInfo"), home},
    });
    // From here on the files belong to the install and its log.
    createdFiles_.clear();
    // With both lists cleared, a later undo() leaves this install in place.
    createdFolders_.clear();
    // Also true when no menu entries were asked for.
    return menuFolderMade;
}

}  // namespace qv
