/*
 * Carries out the session's commands and turns encoder events into signals. start refuses unless
 * idle, resets the run flags, builds the environment from the held snapshot and runs setUp on its
 * own thread. setUp sweeps the output folders, reserves names and builds one task per file,
 * posting progress and its end back as queued calls. setUpEnded joins that thread, then either
 * gives the names back (cancel or failure) or starts the queue and the clock. While the thread
 * runs, pause, resume and finish do nothing, and stop and requestStop only set the cancel flag.
 */
#include "core/BatchSession.h"

#include "core/FileListText.h"

#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace qv {
namespace {

// The width the output name is shortened to in a clip line.
constexpr int kClipLineLength = 63;

}  // namespace

BatchSession::BatchSession(SnapshotDrawer::TextureOpener openTexture, QObject* parent)
    : QObject(parent), drawing_(std::move(openTexture))
{
    setObjectName(QStringLiteral("BatchSession"));
    // Ticks tickClock once a second; it runs only between startClock and stopClock.
    clock_ = new QTimer(this);
    clock_->setObjectName(QStringLiteral("Timer1"));
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, &BatchSession::tickClock);
}

// Joining here keeps the set-up thread, whose callbacks hold this, from outliving the session.
BatchSession::~BatchSession() { abandonSetUp(); }

void BatchSession::setEngine(IEngine* engine)
{
    engine_ = engine;
    // Replacing the engine destroys the earlier silent tracks' adapters, so it belongs between
    // batches.
    silentTracks_ = engine ? std::make_unique<SilentTracks>(*engine) : nullptr;
    encoders_ = engine ? std::make_unique<EngineEncoderQuery>(*engine) : nullptr;
}

void BatchSession::setClockInterval(int ms) { clock_->setInterval(ms); }

void BatchSession::hold(SnapshotPtr snapshot)
{
    // Resetting before holding gives the new snapshot fresh drawers.
    drawing_.reset();
    drawing_.hold(std::move(snapshot));
}

BatchSession::State BatchSession::state() const
{
    if (settingUp()) return State::SettingUp;
    if (!working()) return State::Idle;
    return paused_ ? State::Paused : State::Running;
}

bool BatchSession::working() const { return encoder_ && encoder_->Working(); }

bool BatchSession::start(BatchRequest request)
{
    // A set-up whose end has not been handled yet still counts as SettingUp, since its thread
    // stays joinable until setUpEnded.
    if (!encoder_ || state() != State::Idle) return false;
    flags_ = RunFlags();
    batchPercent_ = 0;
    paused_ = false;
    const SnapshotPtr job = held();
    BuildEnvironment environment;
    environment.encoders = encoders_.get();
    environment.layersEnabled = job && job->anyLayerEnabled();
    environment.effectsSet = job && job->effects.anyEffect();
    environment.processorCount = std::max(1, request.processorCount);
    // Called on the set-up thread, so the line is posted to this thread before it is emitted.
    environment.note = [this](const QString& line) { post([this, line] { emit noted(line); }); };
    cancelled_ = false;
    setUp_ = std::thread([this, request = std::move(request), environment]() { setUp(request, environment); });
    return true;
}

// On the set-up thread: nothing here touches what this object's thread reads meanwhile.
void BatchSession::setUp(const BatchRequest& request, BuildEnvironment environment)
{
    if (engine_) {
        QStringList sources;
        for (const TList_item& file : request.files) sources << file.FileName;
        SweepOutputFolders(*engine_, request.settings, sources);
    }
    names_.begin();
    BatchRun::Callbacks callbacks;
    callbacks.outputOptions = [&](const TList_item& source) {
        return names_.next(request.settings, source, environment);
    };
    // At least 1 so the division below is defined. The step is integer: with 3 files 100 / 3 = 33,
    // so file 2 reports 66; with more than 100 files every step is 0.
    const int count = std::max<int>(1, int(request.files.size()));
    callbacks.fileSetUp = [this, count](int index) {
        const int percent = index * (100 / count);
        post([this, percent] { emit setUpProgressed(percent); });
    };
    // stop() sets this flag from this object's thread, hence the atomic read.
    callbacks.cancelled = [this] { return cancelled_.load(); };
    BatchRun run(*encoder_, silentTracks_.get());
    EncodeTaskResult result = run.setUp(request.files, callbacks);
    // The log lines of a refused output were posted before this: they are read after them.
    post([this, result] { setUpEnded(result); });
}

void BatchSession::post(std::function<void()> call)
{
    // A queued call runs on this object's thread, in the order the calls were posted.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void BatchSession::setUpEnded(EncodeTaskResult result)
{
    // The thread has already posted this call, so the join returns at once, and settingUp() is
    // false afterwards.
    if (setUp_.joinable()) setUp_.join();
    if (cancelled_ || result.cancelled) {
        // Tasks built before the cancel are dropped.
        encoder_->ClearTasks();
        names_.releaseAll();
        emit stopped();
        return;
    }
    if (!result.ok) {
        names_.releaseAll();
        if (result.outputRefused && engineLog_) {
            const QString log = engineLog_();
            // A blank log keeps AddEncodeTask's message.
            if (!log.trimmed().isEmpty()) result.message = log;
        }
        emit setUpFailed(result.message, result.file);
        return;
    }
    encoder_->StartTask(1);
    startClock();
    emit started();
}

void BatchSession::abandonSetUp()
{
    cancelled_ = true;
    if (setUp_.joinable()) setUp_.join();
}

QString BatchSession::outputOf(int task) const
{
    return encoder_ ? QString::fromStdString(encoder_->GetOutputOptions(task, 0)) : QString();
}

void BatchSession::encoderProgress(const TProgressInfo& info)
{
    BatchProgress progress;
    progress.taskIndex = info.TaskIndex;
    progress.taskCount = encoder_ ? encoder_->TaskCount() : 0;
    // Events with no positive total duration are dropped, and batchPercent_ keeps its last value.
    const std::optional<ProgressPercent> percent = ProgressPercentOf(info, progress.taskCount);
    if (!percent) return;
    progress.percent = *percent;
    batchPercent_ = percent->batch;
    progress.output = outputOf(info.TaskIndex);
    progress.clipLine = ClipLine(info.TaskIndex, progress.taskCount, ClipPathText(progress.output, kClipLineLength));
    emit progressed(progress);
}

void BatchSession::encoderTerminated(const TTerminateInfo& info)
{
    // Without a chooser, no sound is played.
    const TerminationSteps steps = PlanTermination(info, flags_, soundChosen_ && soundChosen_());
    if (steps.showException) emit engineFailed(steps.exceptionText);
    if (steps.batchEnded) {
        stopClock();
        paused_ = false;
        batchPercent_ = 100;
        emit batchEnded(steps.runAfterDone);
    }
    // Tasks are set up one per listed file, in list order.
    if (info.TaskIndex >= 0) emit damagedData(info.TaskIndex, info.DamagedPackets);
    if (steps.taskFinished) emit fileFinished(info.TaskIndex, outputOf(info.TaskIndex), steps.playSound);
    if (steps.clearTasks && encoder_) encoder_->ClearTasks();
    if (steps.showFailedFile) emit fileFailed(info.TaskIndex, FailedConversionText(outputOf(info.TaskIndex)));
}

void BatchSession::pause()
{
    if (settingUp()) return;
    if (encoder_) encoder_->Pause();
    // Paused only if the encoder is still working after Pause.
    paused_ = working();
    stopClock();
    emit pausedChanged(true);
}

void BatchSession::resume()
{
    if (settingUp()) return;
    if (encoder_) encoder_->Resume();
    paused_ = false;
    // The clock restarts only if a batch is actually working.
    if (working()) startClock();
    emit pausedChanged(false);
}

void BatchSession::stop()
{
    // Set first so a termination event arriving later plans no close question and no after-done
    // step.
    flags_.StopRequested = true;
    stopClock();
    if (settingUp()) {
        // The set-up thread sees this before its next file; its end gives everything back.
        cancelled_ = true;
        return;
    }
    if (encoder_) {
        // Waiting for the stop means no task is still running when the queue is cleared.
        encoder_->Stop(true);
        encoder_->ClearTasks();
    }
    paused_ = false;
    names_.releaseAll();
    emit stopped();
}

void BatchSession::requestStop()
{
    if (settingUp()) return stop();
    flags_.StopRequested = true;
    stopClock();
    // Does not wait: the termination events still arrive and carry out the end as usual.
    if (working()) encoder_->Stop(false);
}

void BatchSession::finish()
{
    if (settingUp()) return;
    stopClock();
    if (encoder_) {
        encoder_->Stop(true);
        encoder_->ClearTasks();
    }
    paused_ = false;
    names_.releaseAll();
}

bool BatchSession::clockRunning() const { return clock_->isActive(); }

void BatchSession::startClock() { clock_->start(); }

void BatchSession::stopClock() { clock_->stop(); }

void BatchSession::tickClock()
{
    // The estimate is based on the batch share out of 100 from the last progress event.
    TickRunClock(flags_, batchPercent_, 100);
    emit clockTicked(elapsedText(), remainingText());
}

}  // namespace qv
