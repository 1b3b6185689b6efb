#include "upgrade/FileReplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qv {
namespace {

const QString kNewSuffix = QStringLiteral(".upgrade-new");
const QString kOldSuffix = QStringLiteral(".upgrade-old");

struct Step {
    QString target;
    QString fresh;   // the download's copy beside the target
    QString backup;  // the old target, while the new one is not yet certain
    bool hadTarget = false;
    bool swapped = false;
};

bool fail(QString* error, const QString& text)
{
    if (error) *error = text;
    return false;
}

// Phase one: a copy of the download beside its target, with the target's mode (the
// download's own when the target is new).
bool stageCopy(const Replacement& replacement, Step& step, QString* error)
{
    step.target = replacement.target;
    step.fresh = replacement.target + kNewSuffix;
    step.backup = replacement.target + kOldSuffix;
    const QFileInfo target(replacement.target);
    step.hadTarget = target.exists();
    if (target.isDir() || target.isSymLink())
        return fail(error, step.target + QStringLiteral(" is not a plain file"));
    if (!QDir().mkpath(target.absolutePath()))
        return fail(error, QStringLiteral("cannot make the folder of ") + step.target);
    QFile::remove(step.fresh);
    if (!QFile::copy(replacement.download, step.fresh))
        return fail(error, QStringLiteral("cannot write ") + step.fresh);
    const QFile::Permissions mode = step.hadTarget ? target.permissions()
                                                   : QFileInfo(replacement.download).permissions();
    if (!QFile::setPermissions(step.fresh, mode))
        return fail(error, QStringLiteral("cannot set the mode of ") + step.fresh);
    return true;
}

// Phase two for one file: the old target aside, the new one in its place.
bool swapIn(Step& step, QString* error)
{
    QFile::remove(step.backup);
    if (step.hadTarget && !QFile::rename(step.target, step.backup))
        return fail(error, QStringLiteral("cannot move aside ") + step.target);
    if (!QFile::rename(step.fresh, step.target)) {
        if (step.hadTarget) QFile::rename(step.backup, step.target);
        return fail(error, QStringLiteral("cannot put in place ") + step.target);
    }
    step.swapped = true;
    return true;
}

void undo(std::vector<Step>& steps)
{
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        if (step->swapped) {
            QFile::remove(step->target);
            if (step->hadTarget) QFile::rename(step->backup, step->target);
        }
        QFile::remove(step->fresh);
    }
}

}  // namespace

bool replaceAll(const std::vector<Replacement>& replacements, QString* error)
{
    std::vector<Step> steps(replacements.size());
    for (size_t i = 0; i < replacements.size(); ++i) {
        if (!stageCopy(replacements[i], steps[i], error)) {
            undo(steps);
            return false;
        }
    }
    for (Step& step : steps) {
        if (!swapIn(step, error)) {
            undo(steps);
            return false;
        }
    }
    for (const Step& step : steps)
        if (step.hadTarget) QFile::remove(step.backup);
    return true;
}

}  // namespace qv
