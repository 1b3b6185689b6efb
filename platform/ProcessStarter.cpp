/*
 * Starts programs without waiting for them. The real starter resolves the program to an absolute
 * path and, when no working folder is given, uses the program's own folder. The fake records each
 * request and returns its result.
 */
#include "platform/ProcessStarter.h"

#include <QFileInfo>
#include <QProcess>

namespace qv {

bool DetachedProcessStarter::startDetached(const QString& program, const QStringList& arguments,
                                           const QString& workingFolder)
{
    const QFileInfo file(program);
    QProcess process;
    process.setProgram(file.absoluteFilePath());
    process.setArguments(arguments);
    // For example, ./bin/setup with no folder given runs in the absolute form of ./bin.
    process.setWorkingDirectory(workingFolder.isEmpty() ? file.absolutePath() : workingFolder);
    return process.startDetached();
}

bool FakeProcessStarter::startDetached(const QString& program, const QStringList& arguments,
                                       const QString& workingFolder)
{
    started.push_back(Started{program, arguments, workingFolder});
    return result;
}

}  // namespace qv
