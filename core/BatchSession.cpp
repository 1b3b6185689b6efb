#include "core/BatchSession.h"

#include "core/FileListText.h"

#include <QFile>

namespace qv {
namespace {

constexpr int kClipLineLength = 63;

}  // namespace

BatchSession::BatchSession(RunFlags& flags, SnapshotDrawer::TextureOpener openTexture, QObject* parent)
    : QObject(parent), flags_(flags), drawing_(std::move(openTexture))
{
    setObjectName(QStringLiteral("BatchSession"));
}

void BatchSession::hold(SnapshotPtr snapshot)
{
    drawing_.reset();
    drawing_.hold(std::move(snapshot));
}

QString BatchSession::outputOf(int task) const
{
    return encoder_ ? QString::fromStdString(encoder_->GetOutputOptions(task, 0)) : QString();
}

void BatchSession::encoderProgress(const TProgressInfo& info)
{
    if (flags_.SilentTrackBusy) return;  // the silent track's time is not the batch's
    BatchProgress progress;
    progress.taskIndex = info.TaskIndex;
    progress.taskCount = encoder_ ? encoder_->TaskCount() : 0;
    const std::optional<ProgressPercent> percent = ProgressPercentOf(info, progress.taskCount);
    if (!percent) return;
    progress.percent = *percent;
    progress.output = outputOf(info.TaskIndex);
    progress.clipLine = ClipLine(info.TaskIndex, progress.taskCount, ClipPathText(progress.output, kClipLineLength));
    emit progressed(progress);
}

void BatchSession::encoderTerminated(const TTerminateInfo& info)
{
    const TerminationSteps steps = PlanTermination(info, flags_, soundChosen_ && soundChosen_());
    if (steps.showException) emit engineFailed(steps.exceptionText);
    if (steps.batchEnded) emit batchEnded(steps.runAfterDone);
    // Tasks are set up one per listed file, in list order.
    if (info.TaskIndex >= 0) emit damagedData(info.TaskIndex, info.DamagedPackets);
    if (steps.taskFinished) emit fileFinished(info.TaskIndex, outputOf(info.TaskIndex), steps.playSound);
    if (steps.clearTasks && encoder_) encoder_->ClearTasks();
    if (steps.showFailedFile) emit fileFailed(info.TaskIndex, FailedConversionText(outputOf(info.TaskIndex)));
}

bool BatchSession::working() const { return encoder_ && encoder_->Working(); }

void BatchSession::pause()
{
    if (encoder_) encoder_->Pause();
    emit pausedChanged(true);
}

void BatchSession::resume()
{
    if (encoder_) encoder_->Resume();
    emit pausedChanged(false);
}

void BatchSession::stop()
{
    if (encoder_) {
        encoder_->Stop(true);
        encoder_->ClearTasks();
    }
    emit stopped();
}

}  // namespace qv
