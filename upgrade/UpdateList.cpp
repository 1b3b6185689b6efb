/*
 * Splits the update list's text into lines, writes it back out, and checks each line before
 * anything is replaced. checkedUpdateList takes the first line as the program name and passes
 * every later line to checkedReplacement. That function derives the target by dropping the
 * download path's last character, and it requires both paths to lie inside the install folder
 * according to isInsideFolder. resolvedPath lets that check follow links on existing folders even
 * when the file itself does not exist yet. The first line that breaks a rule stops the check, and
 * why names that line.
 */
#include "upgrade/UpdateList.h"

#include <QDir>
#include <QFileInfo>

namespace qv {
namespace {

// The folder's real path when it exists; otherwise its nearest existing parent's real path
// with the rest appended, so that a link anywhere on the way is followed.
QString resolvedPath(const QString& path)
{
    // Example: for "/opt/app/new/x.exe" where only "/opt/app" exists, the loop strips "/x.exe" and
    // then "/new", leaving rest as "/new/x.exe" to append to the real path of "/opt/app".
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    QString existing = clean;
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        // With no slash past the first character there is no parent left to try, so the cleaned
        // path is used unresolved.
        if (slash <= 0) return clean;
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    // canonicalFilePath gives an empty string when it cannot resolve the path; the cleaned path is
    // used then.
    const QString real = QFileInfo(existing).canonicalFilePath();
    return real.isEmpty() ? clean : real + rest;
}

bool isLink(const QString& path)
{
    return QFileInfo(path).isSymLink();
}

std::optional<Replacement> checkedReplacement(const QString& line, const QString& installFolder,
                                              QString* why)
{
    const auto refuse = [&](const char* reason) -> std::optional<Replacement> {
        if (why) *why = line + QStringLiteral(": ") + QLatin1String(reason);
        return std::nullopt;
    };
    const QString download = QDir::fromNativeSeparators(line);
    if (QDir::isRelativePath(download)) return refuse("not a full path");
    // Checked on the raw segments, before any cleaning could fold a ".." away.
    if (download.split(QLatin1Char('/')).contains(QStringLiteral(".."))) return refuse("\"..\"");
    const QString name = download.section(QLatin1Char('/'), -1);
    // The target drops the last character, so a one-character name would leave an empty target
    // name.
    if (name.size() < 2) return refuse("a name of fewer than two characters");
    // Example: the download "/opt/app/viewer.ex_" becomes the target "/opt/app/viewer.ex".
    const QString target = download.left(download.size() - 1);
    if (!isInsideFolder(download, installFolder) || !isInsideFolder(target, installFolder))
        return refuse("outside the install folder");
    const QFileInfo downloaded(download);
    // isFile follows links, so a link to a plain file is refused by the separate isLink test.
    if (isLink(download) || !downloaded.isFile()) return refuse("the download is not a plain file");
    if (isLink(target)) return refuse("the target is a link");
    if (QFileInfo(target).isDir()) return refuse("the target is a folder");
    return Replacement{download, target};
}

}  // namespace

QStringList updateListLines(const QByteArray& text)
{
    QStringList lines;
    // Splitting on LF alone and then chopping a trailing CR accepts both CR LF and bare LF line
    // ends.
    for (QString line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (!line.isEmpty()) lines.append(line);
    }
    return lines;
}

QByteArray updateListText(const QString& programName, const QStringList& downloads)
{
    QByteArray text = programName.toUtf8() + "\r\n";
    for (const QString& path : downloads) text += path.toUtf8() + "\r\n";
    return text;
}

bool isInsideFolder(const QString& path, const QString& folder)
{
    const QString base = resolvedPath(folder);
    const QString resolved = resolvedPath(path);
    if (base.isEmpty() || resolved.isEmpty()) return false;
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    // The trailing slash keeps "/opt/app2/x" from counting as inside "/opt/app", and the size test
    // excludes the folder itself.
    return resolved.startsWith(prefix) && resolved.size() > prefix.size();
}

std::optional<UpdateList> checkedUpdateList(const QStringList& lines, const QString& installFolder,
                                            QString* why)
{
    if (lines.isEmpty()) {
        if (why) *why = QStringLiteral("the list is empty");
        return std::nullopt;
    }
    UpdateList list;
    list.programName = lines.first();
    // The program name is later joined to the install folder, so it must name a file directly in
    // that folder.
    if (list.programName.contains(QLatin1Char('/')) || list.programName.contains(QLatin1Char('\\'))
        || list.programName == QStringLiteral(".") || list.programName == QStringLiteral("..")) {
        if (why) *why = list.programName + QStringLiteral(": not a bare program name");
        return std::nullopt;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        std::optional<Replacement> replacement = checkedReplacement(lines[i], installFolder, why);
        if (!replacement) return std::nullopt;
        // Two downloads that differ only in their last character, such as "x.exe1" and "x.exe2",
        // share a target, and such a list is refused.
        for (const Replacement& earlier : list.replacements) {
            if (earlier.target == replacement->target) {
                if (why) *why = lines[i] + QStringLiteral(": the same target twice");
                return std::nullopt;
            }
        }
        list.replacements.push_back(*replacement);
    }
    return list;
}

}  // namespace qv
