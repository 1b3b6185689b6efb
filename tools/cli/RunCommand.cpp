// run: the batch of the desktop program's output window, without the window. The files are
// probed and their option sets built in list order, as the window does; then N jobs work
// through them, each with its own encoder. Every hook draws the template's one snapshot through
// a drawer of its own thread, since drawing writes into the layers and the effect state.
#include "CliSupport.h"
#include "Commands.h"
#include "ProgressDisplay.h"
#include "RunSelection.h"

#include "core/BatchRun.h"
#include "core/FileClaim.h"
#include "core/OptionBuilder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>

namespace qv::cli {
namespace {

constexpr int kMostJobs = 64;

std::atomic<bool> interrupted{false};
extern "C" void onInterrupt(int) { interrupted = true; }

FileClaims& outputClaims()
{
    static FileClaims claims;
    return claims;
}

struct FileTask {
    QString source;
    TList_item item;
    TInputOptions input;
    TOutputOptions output;
    std::optional<TInputOptions> silentTrack;  // second input for a source without audio
    enum class State { Pending, Running, Written, Failed } state = State::Pending;
    QString reason;
    double fraction = 0;  // of this file's encoding
    QElapsedTimer clock;  // from its start, for the report
};

// One encoder working through files one at a time.
struct Job {
    std::unique_ptr<TFFEncoder> encoder;
    int current = -1;        // index of the file being encoded
    QString failure;         // the engine's reason for the current file
};

Dispatcher dispatcherTo(QObject* receiver)
{
    return [receiver](std::function<void()> call) {
        QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
    };
}

int parseJobs(const std::optional<QString>& text)
{
    if (!text) return 1;
    bool ok = false;
    const int jobs = text->toInt(&ok);
    if (!ok || jobs < 1 || jobs > kMostJobs)
        usageError(QStringLiteral("--jobs expects a whole number from 1 to %1, not \"%2\"").arg(kMostJobs).arg(*text));
    return jobs;
}

void recordFinished(RunRecorder& recorder, const FileTask& task)
{
    const bool written = task.state == FileTask::State::Written;
    recorder.record(task.source, written ? QString::fromStdString(task.output.FileName) : QString(),
                    written ? QStringLiteral("written") : QStringLiteral("failed"), task.reason,
                    task.clock.isValid() ? double(task.clock.elapsed()) / 1000.0 : 0.0,
                    written ? expectedFrames(task.item.Duration, task.item.FrameRateText) : 0);
}

class BatchRunner : public QObject {
public:
    BatchRunner(const WatermarkTemplate& t, std::vector<FileTask>& tasks, int jobs, ProgressDisplay& progress,
                RunRecorder& recorder)
        : tasks_(tasks), progress_(progress), recorder_(recorder), drawing_(textureOpener())
    {
        const SnapshotPtr snapshot = snapshotOf(t);
        SnapshotDrawer check(textureOpener());
        prepareDrawer(check, snapshot);
        drawing_.hold(snapshot);
        for (int i = 0; i < jobs; ++i) {
            auto job = std::make_unique<Job>();
            Job* j = job.get();
            TEncoderEvents events;
            events.OnVideoInputHook = [this](int, VideoFrame& frame) { drawing_.draw(frame); };
            events.OnProgress = [this, j](const TProgressInfo& p) { onProgress(*j, p); };
            events.OnTerminate = [this, j](const TTerminateInfo& t) { onTerminate(*j, t); };
            job->encoder = engine().CreateEncoder(std::move(events));
            job->encoder->SetDispatcher(dispatcherTo(this));
            jobs_.push_back(std::move(job));
        }
    }

    ~BatchRunner() override
    {
        for (auto& job : jobs_) job->encoder.reset();  // no event may reach a dead runner
    }

    void run()
    {
        QTimer interruptWatch;
        connect(&interruptWatch, &QTimer::timeout, this, [this] {
            if (interrupted) stopAll();
        });
        interruptWatch.start(200);
        for (auto& job : jobs_) startNext(*job);
        if (!allDone()) loop_.exec();
    }

private:
    bool allDone() const
    {
        for (const FileTask& t : tasks_)
            if (t.state == FileTask::State::Pending || t.state == FileTask::State::Running) return false;
        return true;
    }

    void startNext(Job& job)
    {
        job.current = -1;
        for (size_t i = next_; i < tasks_.size(); ++i) {
            next_ = i + 1;
            if (tasks_[i].state != FileTask::State::Pending) continue;
            if (addEncodeTask(job, tasks_[i]) && job.encoder->StartTask(1)) {
                tasks_[i].state = FileTask::State::Running;
                tasks_[i].clock.start();
                job.current = int(i);
                return;
            }
            if (tasks_[i].reason.isEmpty())
                tasks_[i].reason = QString::fromStdString(job.encoder->LastError());
            finishFile(tasks_[i], false);
        }
        if (allDone()) loop_.quit();
    }

    // The task of one file on the job's encoder, as the output window adds it.
    bool addEncodeTask(Job& job, FileTask& task)
    {
        job.encoder->ClearTasks();
        const EncodeTaskResult added =
            AddEncodeTask(*job.encoder, task.input, task.output, task.silentTrack ? &*task.silentTrack : nullptr);
        if (!added.ok) task.reason = added.message;
        job.failure.clear();
        return added.ok;
    }

    void onProgress(Job& job, const TProgressInfo& p)
    {
        if (job.current < 0 || p.TotalDuration <= 0) return;
        tasks_[size_t(job.current)].fraction = double(p.CurrentDuration) / double(p.TotalDuration);
        showProgress(tasks_[size_t(job.current)].source);
    }

    void onTerminate(Job& job, const TTerminateInfo& t)
    {
        if (job.current < 0) return;
        FileTask& task = tasks_[size_t(job.current)];
        if (t.TaskIndex >= 0) {
            if (t.Exception) job.failure = QString::fromStdString(t.ExceptionMsg);
            else if (!t.Finished) job.failure = QStringLiteral("stopped");
            return;
        }
        const QFileInfo written(QString::fromStdString(task.output.FileName));
        if (job.failure.isEmpty() && !(written.isFile() && written.size() > 0))
            job.failure = QStringLiteral("no output was written");
        task.reason = job.failure;
        // The engine renames a file onto its claimed name only once complete; a failed file
        // gives its claim back, and nothing that another run made is touched.
        if (!job.failure.isEmpty()) outputClaims().release(written.filePath());
        // A stopped file was completed onto this run's own claim, but is only a beginning.
        if (job.failure == QLatin1String("stopped")) QFile::remove(written.filePath());
        finishFile(task, job.failure.isEmpty());
        if (stopping_) {
            job.current = -1;
            if (allDone()) loop_.quit();
            return;
        }
        startNext(job);
    }

    void finishFile(FileTask& task, bool written)
    {
        task.state = written ? FileTask::State::Written : FileTask::State::Failed;
        task.fraction = 1;
        recordFinished(recorder_, task);
        if (written) {
            progress_.message(QStringLiteral("written: ") + QString::fromStdString(task.output.FileName));
        } else {
            progress_.message(QStringLiteral("failed: ") + task.source);
            printError(task.source + QStringLiteral(": ") + task.reason);
        }
        showProgress(QString());
    }

    void showProgress(const QString& current)
    {
        double sum = 0;
        int done = 0;
        for (const FileTask& t : tasks_) {
            sum += t.fraction;
            if (t.state == FileTask::State::Written || t.state == FileTask::State::Failed) ++done;
        }
        progress_.update(tasks_.empty() ? 1.0 : sum / double(tasks_.size()), done, current);
    }

    void stopAll()
    {
        if (stopping_) return;
        stopping_ = true;
        for (FileTask& t : tasks_)
            if (t.state == FileTask::State::Pending) {
                t.reason = QStringLiteral("stopped");
                finishFile(t, false);
            }
        for (auto& job : jobs_) job->encoder->Stop(false);
        if (allDone()) loop_.quit();
    }

    std::vector<FileTask>& tasks_;
    ProgressDisplay& progress_;
    RunRecorder& recorder_;
    SnapshotDrawing drawing_;  // before the jobs: their hooks draw with it until they are gone
    std::vector<std::unique_ptr<Job>> jobs_;
    size_t next_ = 0;
    bool stopping_ = false;
    QEventLoop loop_;
};

void checkDestination(const OutputSettings& settings)
{
    if (settings.toNewFolder && !QFileInfo(settings.folder).isDir())
        usageError(QStringLiteral("cannot find the output folder \"%1\"").arg(settings.folder));
}

// Outputs go into the destination folder, or beside their sources with "Original Folder(s)".
bool insideDestination(const OutputSettings& settings, const FileTask& task)
{
    const QString folder = QFileInfo(QString::fromStdString(task.output.FileName)).absolutePath();
    const QString expected = settings.toNewFolder ? QFileInfo(settings.folder).absoluteFilePath()
                                                  : QFileInfo(task.source).absolutePath();
    return QDir::cleanPath(folder) == QDir::cleanPath(expected);
}

// A name as one line: a line break in it would look like the start of another entry.
QByteArray printable(QString name)
{
    name.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
        .replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return name.toLocal8Bit();
}

void printSummary(const std::vector<FileTask>& tasks)
{
    int written = 0, failed = 0;
    for (const FileTask& t : tasks) (t.state == FileTask::State::Written ? written : failed)++;
    std::printf("Summary: %d written, %d failed\n", written, failed);
    for (const FileTask& t : tasks) {
        if (t.state == FileTask::State::Written)
            std::printf("  written: %s\n", printable(QString::fromStdString(t.output.FileName)).constData());
        else
            std::printf("  failed: %s: %s\n", printable(t.source).constData(),
                        oneLine(t.reason).toLocal8Bit().constData());
    }
    std::fflush(stdout);
}

}  // namespace

int runCommand(const QStringList& args)
{
    // From the start: an interrupted set-up gives its claims back like an interrupted run.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, onInterrupt);
    const Arguments a(args, QStringList{"--template", "--dest", "--jobs"} + runSelectionOptions(), runSelectionFlags());
    const WatermarkTemplate t = readTemplate(a.required("--template"), a.value("--dest"));
    const int jobs = parseJobs(a.value("--jobs"));
    RunRecorder recorder = runRecorder(a, t);
    const QStringList sources = selectRunSources(a, recorder);
    OutputSettings settings;
    QString error;
    if (!resolveOutputSettings(t, settings, error)) usageError(error);
    checkDestination(settings);
    SweepOutputFolders(engine(), settings, sources);

    SilentTracks silentTracks(engine());

    // In list order, as the output window does: probe, name, options. A name is free only when
    // this run can claim it: another run's file, or a link planted there, is passed over.
    EngineEncoderQuery encoders(engine());
    QSet<QString> givenNames;
    BuildEnvironment environment = templateEnvironment(t, encoders, givenNames, std::max(1, runCpus(a) / jobs));
    environment.fileExists = takenUnlessClaimed(outputClaims());

    std::vector<FileTask> tasks;
    ProgressDisplay progress(int(sources.size()), ProgressDisplay::outputIsTerminal());
    for (const QString& file : sources) {
        if (interrupted) break;
        FileTask task;
        task.source = file;
        QString reason;
        auto item = probeMedia(file, reason);
        if (!item) {
            task.state = FileTask::State::Failed;
            task.reason = reason;
            task.fraction = 1;
            progress.message(QStringLiteral("failed: ") + file);
            printError(file + QStringLiteral(": ") + reason);
            recordFinished(recorder, task);
            tasks.push_back(std::move(task));
            continue;
        }
        task.item = std::move(*item);
        task.input = BuildInputOptions(task.item);
        task.output = BuildOutputOptions(settings, task.item, environment);
        givenNames.insert(QString::fromStdString(task.output.FileName));
        if (!insideDestination(settings, task)) {
            task.state = FileTask::State::Failed;
            task.reason = QStringLiteral("the output name leads outside the destination");
        } else if (task.item.AudioChannels < 1) {
            task.silentTrack = silentTracks.input(task.item.Duration);
        }
        if (task.state == FileTask::State::Failed) {
            task.fraction = 1;
            progress.message(QStringLiteral("failed: ") + file);
            printError(file + QStringLiteral(": ") + task.reason);
            recordFinished(recorder, task);
        }
        tasks.push_back(std::move(task));
    }

    {
        BatchRunner runner(t, tasks, std::min<int>(jobs, int(tasks.size())), progress, recorder);
        runner.run();
    }
    outputClaims().releaseAll();
    progress.finish();
    printSummary(tasks);
    for (const FileTask& task : tasks)
        if (task.state != FileTask::State::Written) return ExitFailed;
    return ExitOk;
}

}  // namespace qv::cli
