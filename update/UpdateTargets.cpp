/*
 * Turns a file entry into its download path and installed name, refusing any path that would leave
 * the program folder or land on something other than a plain file; refuse fills the optional
 * reason.
 */
#include "update/UpdateTargets.h"

#include "platform/UserData.h"
#include "upgrade/UpdateList.h"

#include <QDir>
#include <QFileInfo>

namespace qv {
namespace {

constexpr int kSkippedFolderCharacters = 8;

std::optional<UpdateTarget> refuse(QString* why, const QString& reason)
{
    if (why) *why = reason;
    return std::nullopt;
}

// The folder line's target folder, "/" separated, with no leading and one trailing "/".
QString targetFolder(const QString& folderLine)
{
    // For "12345678bin\x" the rest "bin\x" becomes "bin/x/"; an empty rest means the program
    // folder itself.
    QString folder = folderLine.mid(kSkippedFolderCharacters);
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (folder.isEmpty()) return folder;
    if (folder.startsWith(QLatin1Char('/'))) folder.remove(0, 1);
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

bool leavesFolder(const QString& relative)
{
    if (relative.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(relative)) return true;
    if (relative.size() > 1 && relative[1] == QLatin1Char(':')) return true;  // a drive letter
    return relative.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

}  // namespace

std::optional<UpdateTarget> updateTarget(const QString& programFolder, const QString& address,
                                         const QString& folderLine, QString* why)
{
    const QString folder = targetFolder(folderLine);
    const QString name = address.section(QLatin1Char('/'), -1);
    if (name.size() < 2) return refuse(why, QStringLiteral("a name of fewer than two characters"));
    if (name == QStringLiteral("..") || name.contains(QLatin1Char('\\')))
        return refuse(why, QStringLiteral("not a plain file name"));
    // A leading "/" has been taken off once; a second one (or a drive) names another place.
    if (leavesFolder(folder)) return refuse(why, QStringLiteral("outside the program folder"));
    const QString relative = folder + name;
    const QString base = withSlash(programFolder);
    const QString download = base + relative;
    // The second check also tests the installed path, the download path less its last character.
    if (!isInsideFolder(download, base) || !isInsideFolder(download.chopped(1), base))
        return refuse(why, QStringLiteral("outside the program folder"));
    const QFileInfo existing(download);
    // A link is refused even when it points to a file, so the download cannot be written through
    // it.
    if (existing.isSymLink() || (existing.exists() && !existing.isFile()))
        return refuse(why, QStringLiteral("not a plain file"));
    return UpdateTarget{download, relative.chopped(1)};
}

}  // namespace qv
