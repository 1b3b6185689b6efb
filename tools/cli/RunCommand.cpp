// run: the batch of the desktop program's output window, without the window. The files are
// probed in list order and dealt out in turn to N jobs; each job is a batch session on an encoder
// of its own, whose batch is its share of the files (set up, named and claimed as the window's
// batch is). Every session draws the template's one snapshot.
#include "CliSupport.h"
#include "Commands.h"
#include "ProgressDisplay.h"
#include "RunSelection.h"

#include "core/BatchSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <utility>

namespace qv::cli {
namespace {

constexpr int kMostJobs = 64;

// A signal only sets the flag and wakes the event loop through a pipe; the loop stops the jobs.
std::atomic<bool> interrupted{false};
int interruptPipe[2] = {-1, -1};
extern "C" void onInterrupt(int)
{
    interrupted = true;
    const char byte = 1;
    if (interruptPipe[1] >= 0) (void)!::write(interruptPipe[1], &byte, 1);
}

void catchInterrupts()
{
    if (interruptPipe[0] < 0 && ::pipe2(interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        interruptPipe[0] = interruptPipe[1] = -1;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, onInterrupt);
}

struct FileTask {
    QString source;
    TList_item item;
    enum class State { Pending, Running, Written, Failed } state = State::Pending;
    QString output;  // once its job's session has named it
    QString reason;
    double fraction = 0;  // of this file's encoding
    QElapsedTimer clock;  // from its start, for the report
};

// One job: a session on its own encoder, with its share of the files as the session's batch.
struct Job {
    std::unique_ptr<TFFEncoder> encoder;
    std::unique_ptr<BatchSession> session;
    std::vector<size_t> files;  // indices of the tasks in this job's batch, in its queue's order
    QString engineFailure;      // the engine's message, until the failed file is named
};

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
    recorder.record(task.source, written ? task.output : QString(),
                    written ? QStringLiteral("written") : QStringLiteral("failed"), task.reason,
                    task.clock.isValid() ? double(task.clock.elapsed()) / 1000.0 : 0.0,
                    written ? expectedFrames(task.item.Duration, task.item.FrameRateText) : 0);
}

// A name as one line: a line break in it would look like the start of another entry.
QString printableName(QString name)
{
    return name.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
        .replace(QLatin1Char('\t'), QStringLiteral("\\t"));
}

QByteArray printable(const QString& name) { return printableName(name).toLocal8Bit(); }

bool ended(const FileTask& task)
{
    return task.state == FileTask::State::Written || task.state == FileTask::State::Failed;
}

class BatchRunner : public QObject {
public:
    BatchRunner(const SnapshotPtr& snapshot, const OutputSettings& settings, int processorCount,
                std::vector<FileTask>& tasks, int jobs, ProgressDisplay& progress, RunRecorder& recorder)
        : tasks_(tasks), settings_(settings), processorCount_(processorCount), progress_(progress),
          recorder_(recorder)
    {
        for (int i = 0; i < jobs; ++i) jobs_.push_back(makeJob(snapshot));
        // The files are dealt out in turn, so that jobs of like files end together.
        size_t next = 0;
        for (size_t i = 0; i < tasks_.size(); ++i)
            if (!ended(tasks_[i])) jobs_[next++ % jobs_.size()]->files.push_back(i);
    }

    ~BatchRunner() override
    {
        // The engine's events stop before the sessions they go to.
        for (auto& job : jobs_) {
            job->session->abandonSetUp();
            job->encoder->Stop(true);
            job->session.reset();
            job->encoder.reset();
        }
    }

    // Returns once every file is written or failed.
    void run()
    {
        std::unique_ptr<QSocketNotifier> interrupts;
        if (interruptPipe[0] >= 0) {
            interrupts = std::make_unique<QSocketNotifier>(interruptPipe[0], QSocketNotifier::Read);
            connect(interrupts.get(), &QSocketNotifier::activated, this, [this] {
                char bytes[16];
                while (::read(interruptPipe[0], bytes, sizeof bytes) > 0) {
                }
                stopAll();
            });
        }
        for (auto& job : jobs_) start(*job);
        if (interrupted) stopAll();
        if (!allDone()) QCoreApplication::exec();
    }

private:
    std::unique_ptr<Job> makeJob(const SnapshotPtr& snapshot)
    {
        auto job = std::make_unique<Job>();
        job->session = std::make_unique<BatchSession>(textureOpener());
        BatchSession* session = job->session.get();
        TEncoderEvents events;
        events.OnVideoInputHook = [session](int, VideoFrame& frame) { session->draw(frame); };
        events.OnVideoInputReach = [session](int, int64_t timeUs, int width, int height) {
            return session->reach(timeUs, width, height);
        };
        events.OnProgress = [session](const TProgressInfo& p) { session->encoderProgress(p); };
        events.OnTerminate = [session](const TTerminateInfo& t) { session->encoderTerminated(t); };
        job->encoder = engine().CreateEncoder(std::move(events));
        job->encoder->SetDispatcher([session](std::function<void()> call) {
            QMetaObject::invokeMethod(session, std::move(call), Qt::QueuedConnection);
        });
        session->setEncoder(job->encoder.get());
        session->setEngine(&engine());
        session->hold(snapshot);
        observe(*job);
        return job;
    }

    void observe(Job& job)
    {
        BatchSession* s = job.session.get();
        Job* j = &job;
        connect(s, &BatchSession::setUpFailed, this, [this, j](const QString& message, int file) {
            setUpFailed(*j, message, file);
        });
        connect(s, &BatchSession::started, this, [this, j] { started(*j); });
        connect(s, &BatchSession::progressed, this, [this, j](const BatchProgress& p) {
            FileTask& task = taskOf(*j, p.taskIndex);
            task.fraction = p.percent.file / 100.0;
            showProgress(task.source);
        });
        connect(s, &BatchSession::engineFailed, this, [j](const QString& message) { j->engineFailure = message; });
        connect(s, &BatchSession::fileFinished, this, [this, j](int index, const QString& output) {
            const QFileInfo written(output);
            fileEnded(*j, index, written.isFile() && written.size() > 0 ? QString() : QStringLiteral("no output was written"));
        });
        connect(s, &BatchSession::fileFailed, this, [this, j](int index) {
            fileEnded(*j, index, std::exchange(j->engineFailure, QString()));
        });
        // The session is finished from the event loop, not from inside the engine's event.
        connect(s, &BatchSession::batchEnded, this, [this, j] {
            QMetaObject::invokeMethod(this, [this, j] { batchEnded(*j); }, Qt::QueuedConnection);
        });
        connect(s, &BatchSession::stopped, this, [this, j] { endUnfinished(*j); });
    }

    FileTask& taskOf(Job& job, int index) { return tasks_[job.files.at(size_t(index))]; }

    // Every job's batch has ended: its files are written or failed, its names given back.
    bool allDone() const
    {
        for (const auto& job : jobs_)
            if (!job->files.empty()) return false;
        return true;
    }

    void quitWhenAllDone()
    {
        if (allDone()) QCoreApplication::exit(0);
    }

    void start(Job& job)
    {
        if (job.files.empty()) return;
        BatchRequest request;
        for (size_t i : job.files) request.files.push_back(tasks_[i].item);
        request.settings = settings_;
        request.processorCount = processorCount_;
        job.engineFailure.clear();
        for (size_t i : job.files) tasks_[i].state = FileTask::State::Running;
        if (job.session->start(std::move(request))) return;
        for (size_t i : job.files) finishFile(tasks_[i], QStringLiteral("the batch could not be started"));
        job.files.clear();
    }

    void started(Job& job)
    {
        for (size_t i = 0; i < job.files.size(); ++i)
            tasks_[job.files[i]].output = QString::fromStdString(job.encoder->GetOutputOptions(int(i), 0));
        tasks_[job.files.front()].clock.start();
    }

    // The encoder works through its queue in order: the next file starts as this one ends.
    void fileEnded(Job& job, int index, const QString& failure)
    {
        finishFile(taskOf(job, index), failure);
        if (size_t(index) + 1 < job.files.size()) taskOf(job, index + 1).clock.start();
    }

    // The file the set-up stopped at fails alone; the job's other files are set up again.
    void setUpFailed(Job& job, const QString& message, int file)
    {
        if (file < 0 || size_t(file) >= job.files.size()) {
            for (size_t i : job.files) finishFile(tasks_[i], message);
            job.files.clear();
        } else {
            finishFile(tasks_[job.files[size_t(file)]], message);
            job.files.erase(job.files.begin() + file);
        }
        if (stopping_) endUnfinished(job);
        else start(job);
        quitWhenAllDone();
    }

    void batchEnded(Job& job)
    {
        endUnfinished(job);
        job.session->finish();  // gives back the names of files not written
        quitWhenAllDone();
    }

    // What the batch did not get to, or cut short, is "stopped". A file cut short was completed
    // onto this run's own name, but is only a beginning: it goes before the name is given back.
    void endUnfinished(Job& job)
    {
        for (size_t i : job.files) {
            FileTask& task = tasks_[i];
            if (ended(task)) continue;
            if (!task.output.isEmpty() && QFileInfo(task.output).size() > 0) QFile::remove(task.output);
            finishFile(task, QStringLiteral("stopped"));
        }
        job.files.clear();
        quitWhenAllDone();
    }

    void finishFile(FileTask& task, const QString& failure)
    {
        task.state = failure.isEmpty() ? FileTask::State::Written : FileTask::State::Failed;
        task.reason = failure;
        task.fraction = 1;
        recordFinished(recorder_, task);
        if (failure.isEmpty()) {
            progress_.message(QStringLiteral("written: ") + printableName(task.output));
        } else {
            progress_.message(QStringLiteral("failed: ") + printableName(task.source));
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
            done += ended(t);
        }
        progress_.update(tasks_.empty() ? 1.0 : sum / double(tasks_.size()), done, current);
    }

    // Each batch stops without waiting: the file being encoded is cut short and still reported,
    // then the batch's end comes as usual.
    void stopAll()
    {
        if (stopping_) return;
        stopping_ = true;
        for (auto& job : jobs_) job->session->requestStop();
    }

    std::vector<FileTask>& tasks_;
    const OutputSettings settings_;
    const int processorCount_;
    ProgressDisplay& progress_;
    RunRecorder& recorder_;
    std::vector<std::unique_ptr<Job>> jobs_;
    bool stopping_ = false;
};

struct ProbedSource {
    QString source;
    std::optional<TList_item> item;
    QString reason;
    bool done = false;
};

// The sources are probed as many at a time as there are jobs, as the jobs will decode them: a
// probe mostly waits for its decoder, and one after another they held every job back (16 small
// files: half a second before the first frame). Results stay in list order.
std::vector<ProbedSource> probeSources(const QStringList& sources, int jobs)
{
    std::vector<ProbedSource> probed(size_t(sources.size()));
    for (size_t i = 0; i < probed.size(); ++i) probed[i].source = sources[qsizetype(i)];
    engine();  // a usage error, if any, on this thread
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto probeNext = [&] {
        try {
            for (size_t i = next++; i < probed.size() && !interrupted; i = next++) {
                probed[i].item = probeMedia(probed[i].source, probed[i].reason, Thumbnail::Left);
                probed[i].done = true;
            }
        } catch (...) {
            std::lock_guard lock(failureMutex);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    const size_t workers = std::min(probed.size(), size_t(std::max(1, jobs)));
    for (size_t i = 1; i < workers; ++i) helpers.emplace_back(probeNext);
    probeNext();
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
    return probed;
}

// Without --cpus each job's encoder gets as many threads as the machine has cores, as the desktop
// program's does and as separate ffmpeg processes would: shared out (4 jobs, 2 threads each) the
// same work took the same CPU time but 1.19 times as long. --cpus is a share of a machine (a
// cluster task's quota), so its cores are shared out among the jobs.
int threadsPerJob(const Arguments& a, int jobs)
{
    if (!a.value(QStringLiteral("--cpus"))) return runCpus(a);
    return std::max(1, runCpus(a) / jobs);
}

void checkDestination(const OutputSettings& settings)
{
    if (settings.toNewFolder && !QFileInfo(settings.folder).isDir())
        usageError(QStringLiteral("cannot find the output folder \"%1\"").arg(settings.folder));
}

void printSummary(const std::vector<FileTask>& tasks)
{
    int written = 0, failed = 0;
    for (const FileTask& t : tasks) (t.state == FileTask::State::Written ? written : failed)++;
    std::printf("Summary: %d written, %d failed\n", written, failed);
    for (const FileTask& t : tasks) {
        if (t.state == FileTask::State::Written)
            std::printf("  written: %s\n", printable(t.output).constData());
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
    catchInterrupts();
    const Arguments a(args, QStringList{"--template", "--dest", "--jobs"} + runSelectionOptions(), runSelectionFlags());
    const WatermarkTemplate t = readTemplate(a.required("--template"), a.value("--dest"));
    const int jobs = parseJobs(a.value("--jobs"));
    RunRecorder recorder = runRecorder(a, t);
    const QStringList sources = selectRunSources(a, recorder);
    OutputSettings settings;
    QString error;
    if (!resolveOutputSettings(t, settings, error)) usageError(error);
    checkDestination(settings);
    const SnapshotPtr snapshot = snapshotOf(t);
    SnapshotDrawer check(textureOpener());
    prepareDrawer(check, snapshot);

    std::vector<FileTask> tasks;
    ProgressDisplay progress(int(sources.size()), ProgressDisplay::outputIsTerminal());
    for (ProbedSource& probed : probeSources(sources, jobs)) {
        FileTask task;
        task.source = probed.source;
        if (probed.done && probed.item) {
            task.item = std::move(*probed.item);
        } else {
            task.state = FileTask::State::Failed;
            // Files an interruption came before are not probed, but still reported.
            task.reason = probed.done ? probed.reason : QStringLiteral("stopped");
            task.fraction = 1;
            progress.message(QStringLiteral("failed: ") + printableName(task.source));
            printError(task.source + QStringLiteral(": ") + task.reason);
            recordFinished(recorder, task);
        }
        tasks.push_back(std::move(task));
    }

    {
        BatchRunner runner(snapshot, settings, threadsPerJob(a, jobs), tasks,
                           std::min<int>(jobs, int(tasks.size())), progress, recorder);
        runner.run();
    }
    progress.finish();
    printSummary(tasks);
    for (const FileTask& task : tasks)
        if (task.state != FileTask::State::Written) return ExitFailed;
    return ExitOk;
}

}  // namespace qv::cli
