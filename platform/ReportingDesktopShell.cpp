/*
 * Wraps another desktop shell and shows a warning naming the target whenever the inner shell
 * returns false. The result is passed on unchanged, so callers get the same success value as from
 * the inner shell.
 */
#include "platform/ReportingDesktopShell.h"

#include "platform/PromptService.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace qv {
namespace {

bool tellUnlessOpened(bool opened, const QString& what, const QString& target)
{
    if (!opened)
        prompt(QApplication::activeWindow(), QStringLiteral("Could not open"), couldNotOpenText(what, target),
               ButtonOk, PromptIcon::Warning);
    return opened;
}

}  // namespace

QString couldNotOpenText(const QString& what, const QString& target)
{
    return QStringLiteral("No program on this computer could open the %1:\n\n%2\n\n"
                          "Copy it from here to open it another way.")
        .arg(what, target);
}

bool ReportingDesktopShell::openUrl(const QUrl& url)
{
    const bool mail = url.scheme() == QLatin1String("mailto");
    // For mailto: only the path is shown, which is the bare address; any other URL is shown in
    // full.
    return tellUnlessOpened(inner_.openUrl(url), mail ? QStringLiteral("mail address") : QStringLiteral("address"),
                            mail ? url.path() : url.toString());
}

bool ReportingDesktopShell::openPath(const QString& path)
{
    // Whether the target is called a folder or a file depends on the path's kind on disk; a path
    // that does not exist is called a file.
    const bool folder = QFileInfo(path).isDir();
    return tellUnlessOpened(inner_.openPath(path), folder ? QStringLiteral("folder") : QStringLiteral("file"),
                            QDir::toNativeSeparators(path));
}

bool ReportingDesktopShell::showInFileManager(const QString& file)
{
    // The message reads "could open the folder of:" followed by the file's path.
    return tellUnlessOpened(inner_.showInFileManager(file), QStringLiteral("folder of"),
                            QDir::toNativeSeparators(file));
}

}  // namespace qv
