/*
 * Builds, writes and reads the install log that the uninstaller works through from top to bottom.
 * installLogLines puts files before the folders that hold them and inner folders before outer
 * ones. saveInstallLog ends every line, the last included, with CR LF, and loadInstallLog removes
 * those line ends again.
 */
#include "setup/InstallLog.h"

#include <QFile>
#include <QSaveFile>

namespace qv {

const QStringList& exampleCategories()
{
    static const QStringList categories{
        QStringLiteral("Animated"), QStringLiteral("Business"), QStringLiteral("Cute"),
        QStringLiteral("Digital"),  QStringLiteral("Feature"),  QStringLiteral("Festival"),
        QStringLiteral("Icon"),     QStringLiteral("Life"),     QStringLiteral("Love"),
        QStringLiteral("Protection")};
    return categories;
}

QStringList exampleFolders()
{
    QStringList folders = exampleCategories();
    // "User" goes just before "Protection", which makes it the tenth of the eleven folders.
    folders.insert(folders.indexOf(QStringLiteral("Protection")), QStringLiteral("User"));
    return folders;
}

const QStringList& startMenuEntryNames()
{
    static const QStringList names{QStringLiteral("Quorvel"), QStringLiteral("Help"),
                                   QStringLiteral("Uninstall"),
                                   QStringLiteral("Quorvel on the web")};
    return names;
}

QStringList installLogLines(const InstallLogContents& contents)
{
    const QString& folder = contents.installFolder;
    QStringList lines{kInstallLogHeader};
    for (const QString& name : contents.payloadNames) lines << folder + name;
    // The log lists itself after the payload files, so it is removed together with them.
    lines << folder + kInstallLogName;
    if (!contents.desktopEntry.isEmpty()) lines << contents.desktopEntry;
    // With the install folder "/opt/Brindlewick/Quorvel/" the first folder line is
    // "<DIR>/opt/Brindlewick/Quorvel/Example/Animated".
    for (const QString& category : exampleCategories())
        lines << kDirPrefix + folder + QStringLiteral("Example/") + category;
    lines << kDirPrefix + folder + QStringLiteral("Example") << kDirPrefix + folder + QStringLiteral("Data");
    // The install folder comes after everything inside it, so by the time it is reached it can be
    // empty, and its empty parents go with it.
    lines << kSDirPrefix + folder;
    if (!contents.startMenuGroup.isEmpty()) {
        for (const QString& name : startMenuEntryNames())
            lines << contents.startMenuGroup + name + QStringLiteral(".desktop");
        // The menu group follows its entry files for the same reason.
        lines << kSDirPrefix + contents.startMenuGroup;
    }
    return lines;
}

bool saveInstallLog(const QString& path, const QStringList& lines, QString* error)
{
    QSaveFile out(path);
    const QByteArray bytes = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    // commit() runs only after the open and the full write have both succeeded; otherwise the
    // target log is left as it was.
    const bool saved = out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
    if (!saved && error) *error = out.errorString();
    return saved;
}

bool loadInstallLog(const QString& path, QStringList* lines)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return false;
    // A log is a few hundred short lines; anything far larger is not one of ours.
    if (in.size() > 16 * 1024 * 1024) return false;
    QString text = QString::fromUtf8(in.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    *lines = text.split(QLatin1Char('\n'));
    // The CR LF after the last line leaves an empty final piece, which is dropped here so the
    // lines match the ones saved.
    if (!lines->isEmpty() && lines->last().isEmpty()) lines->removeLast();
    return true;
}

}  // namespace qv
