/*
 * Runs the update from start to end. With no list it returns NothingToDo and shows nothing;
 * otherwise it reads and checks the list, waits for the main program's lock, and hands the
 * replacements to replaceAll. Every failure goes through failed, which logs the reason and shows a
 * prompt. The downloads and the list are deleted only after every target is in place, so a failed
 * run leaves them for another try.
 */
#include "upgrade/UpgradeRun.h"

#include "platform/ProcessStarter.h"
#include "platform/PromptService.h"
#include "upgrade/FileReplacement.h"
#include "upgrade/UpdateList.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

namespace qv {
namespace {

Q_LOGGING_CATEGORY(lcUpgrade, "qv.upgrade", QtInfoMsg)

// The list is a few lines; anything larger was not written by the main program.
constexpr qint64 kMaxListBytes = 1 << 20;

UpgradeOutcome failed(const QString& why)
{
    qCWarning(lcUpgrade) << "updating failed:" << why;
    // A plain box, captioned with the program's name as a box without a caption would be.
    prompt(nullptr, QStringLiteral("Upgrade"), kUpdatingFailed, ButtonOk, PromptIcon::None);
    return UpgradeOutcome::Failed;
}

bool readList(const QString& path, QByteArray* text)
{
    QFile file(path);
    // The size is checked before readAll, so an oversized file is never read into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxListBytes) return false;
    *text = file.readAll();
    return true;
}

}  // namespace

UpgradeOutcome runUpgrade(const UpgradeSetup& setup)
{
    const QString listPath = QDir(setup.workingFolder).filePath(kUpdateListName);
    if (!QFile::exists(listPath)) return UpgradeOutcome::NothingToDo;

    QByteArray text;
    if (!readList(listPath, &text)) return failed(QStringLiteral("cannot read ") + listPath);
    QString why;
    const std::optional<UpdateList> list =
        checkedUpdateList(updateListLines(text), setup.installFolder, &why);
    if (!list) return failed(why);

    // Without a waitForProgramEnd callback the run goes straight on to replacing files.
    if (setup.waitForProgramEnd && !setup.waitForProgramEnd(kProgramEndTimeoutMs))
        return failed(QStringLiteral("the program did not end"));
    if (!replaceAll(list->replacements, &why)) {
        if (setup.releaseProgramLock) setup.releaseProgramLock();
        return failed(why);
    }

    for (const Replacement& replacement : list->replacements) QFile::remove(replacement.download);
    QFile::remove(listPath);
    // The lock is given back before the restart so the new copy of the program can take it.
    if (setup.releaseProgramLock) setup.releaseProgramLock();

    const QString program = QDir(setup.installFolder).filePath(list->programName);
    // A program that fails to start is only logged; the files are already replaced, so the run
    // still counts as Restarted.
    if (!setup.processes || !setup.processes->startDetached(program, {}, setup.installFolder))
        qCWarning(lcUpgrade) << "cannot start" << program;
    return UpgradeOutcome::Restarted;
}

}  // namespace qv
