/*
 * Probes media files on a process-wide thread pool and hands results back, either as signals on a
 * ProbeRunner's thread or to a thread blocked in probeAndWait. Each probe is a ProbeTask owning
 * its decoder and sharing a ProbeJob with whoever asked. Atomic exchanges on the job's state
 * decide whether the task delivers its result or drops it. ProbeRunner keeps tickets in probes_
 * and arms a deadline timer once a task reports that it started. On time-out, abandon or
 * destruction it marks the job Abandoned. Pool threads reach the runner only through Channel,
 * which the runner's destructor closes under its mutex.
 */
#include "core/FileListProbe.h"

#include "core/FileListText.h"
#include "core/FileListThumbnail.h"
#include "core/MediaProblem.h"

#include <QMetaObject>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QTimerEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace qv {
namespace {

constexpr int kDisplayNameLength = 45;

// Decodes the next picture from the current position as 32-bit pixels and wraps the frame's buffer
// as RGB32 with its stride. It returns an empty QImage on any failure or a zero-sized frame.
QImage thumbnailOf(TFFDecoder& decoder)
{
    if (!decoder.Decode(-1)) return QImage();
    decoder.SetBitsPixel(32);
    FrameBuffer frame;
    if (!decoder.CopyToBitmap(frame) || frame.width <= 0 || frame.height <= 0) return QImage();
    const QImage picture(frame.pixels.data(), frame.width, frame.height, frame.stride,
                         QImage::Format_RGB32);
    return fitThumbnail(picture);  // copies out of the frame's pixels
}

// Closes the file first, so every early return of a probe leaves the decoder closed. The outcome
// stays NotRecognised by default.
ProbeResult notRecognised(TFFDecoder& decoder, const QString& problem = QString())
{
    decoder.CloseFile();
    ProbeResult result;
    result.problem = problem;
    return result;
}

// The list record; the thumbnail (a seek into the file and a picture decoded there) only when
// asked for.
ProbeResult probeRecord(TFFDecoder& decoder, const QString& fileName, const std::atomic<bool>* abandoned,
                        bool withThumbnail)
{
    // A probe given up by the window returns as soon as its prober call does, doing no more
    // work that could outlast the program.
    auto givenUp = [abandoned] { return abandoned && abandoned->load(); };
    // Checked before and after each decoder step that may block.
    if (givenUp()) return notRecognised(decoder);
    // Finding out why a file did not open reads it again: not for a probe given up.
    if (!decoder.LoadFile(fileName.toStdString(), {}))
        return givenUp() ? notRecognised(decoder) : notRecognised(decoder, OpenProblem(fileName));
    if (givenUp()) return notRecognised(decoder);
    // Decoding the first picture is what rejects files that have none.
    if (!decoder.Decode(-1)) return notRecognised(decoder, DecodeProblem(decoder));
    if (givenUp()) return notRecognised(decoder);
    const QString info = QString::fromStdString(decoder.FileInfoText());
    if (isRejectedDuration(info)) return notRecognised(decoder, LengthProblem());

    ProbeResult r;
    r.outcome = ProbeOutcome::Added;
    TList_item& item = r.item;
    item.Selected = 0;
    item.FileName = fileName;
    item.InputFormat.clear();
    // The list shows paths shortened to 45 characters (kDisplayNameLength).
    item.DisplayName = ShortenPath(fileName, kDisplayNameLength);

    const TStreamRecords streams = decoder.StreamRecords();
    r.infoText = info;
    r.streams = streams;
    const ProbeTexts texts = readProbeTexts(info, streams);
    item.DurationText = texts.DurationText;
    item.SizeText = texts.SizeText;
    item.VideoCodec = texts.VideoCodec;
    item.AudioCodec = texts.AudioCodec;
    item.AudioChannels = streams.AudioChannels;
    item.DisplayAspect = float(streams.VideoDisplayAspect);
    item.Width = streams.VideoWidth;
    item.Height = streams.VideoHeight;
    item.Duration = streams.Duration;

    item.VideoBitRateText = texts.VideoBitRateText;
    item.AudioBitRateText = texts.AudioBitRateText;
    item.FrameRateText = texts.FrameRateText;
    if (withThumbnail) {
        // Seeks to a tenth of the duration, rounded to the nearest unit. For example, 600000 seeks
        // to 60000.
        decoder.Seek(SeekAccurate, int64_t(std::nearbyint(double(item.Duration) * 0.1)));
        if (givenUp()) return notRecognised(decoder);
        item.Thumbnail = thumbnailOf(decoder);
    }
    decoder.CloseFile();
    return r;
}

}  // namespace

ProbeResult probeFile(TFFDecoder& decoder, const QString& fileName, const std::atomic<bool>* abandoned)
{
    return probeRecord(decoder, fileName, abandoned, true);
}

ProbeResult probeWithoutThumbnail(TFFDecoder& decoder, const QString& fileName, const std::atomic<bool>* abandoned)
{
    return probeRecord(decoder, fileName, abandoned, false);
}

// Unlike probeRecord, it decodes no picture, applies no duration test and does not check for
// abandonment before opening.
ProbeResult readFileInformation(TFFDecoder& decoder, const QString& fileName, const std::atomic<bool>* abandoned)
{
    auto givenUp = [abandoned] { return abandoned && abandoned->load(); };
    if (!decoder.LoadFile(fileName.toStdString(), {}))
        return givenUp() ? notRecognised(decoder) : notRecognised(decoder, OpenProblem(fileName));
    if (givenUp()) return notRecognised(decoder);
    ProbeResult r;
    r.outcome = ProbeOutcome::Added;
    r.infoText = QString::fromStdString(decoder.FileInfoText());
    r.streams = decoder.StreamRecords();
    decoder.CloseFile();
    return r;
}

// Where a probe is. Moves Queued -> Running -> Finished on its pool thread; Abandoned from any
// state, by whoever asked for it.
struct ProbeJob {
    enum State { Queued, Running, Finished, Abandoned };
    // The handoff between pool thread and asker; whoever exchanges it decides who owns the
    // outcome.
    std::atomic<int> state{Queued};
    // Kept apart from state because the probe steps take a plain bool pointer.
    std::atomic<bool> abandoned{false};  // what the probe's own steps look at
};

namespace {

// Capped at parallelProbes threads, which is at least 2.
QThreadPool& probePool()
{
    // Never destroyed: a pool waits for its tasks when it goes, and a probe stuck in the system
    // (a pipe nobody writes to) must not hold up the program's exit.
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(ProbeRunner::parallelProbes());
        return p;
    }();
    return *pool;
}

// A probe stuck on a pool thread lends its place to the other probes until it returns.
void abandonJob(ProbeJob& job)
{
    job.abandoned = true;
    // Only a Running job occupies a pool thread, so only then is its place released to let another
    // task start. A Queued job will see Abandoned in run and do nothing; a Finished one needs
    // nothing.
    if (job.state.exchange(ProbeJob::Abandoned) == ProbeJob::Running) probePool().releaseThread();
}

ProbeResult timedOut(int timeoutMs)
{
    ProbeResult result;
    result.problem = TimeoutProblem(timeoutMs);
    return result;
}

class ProbeTask : public QRunnable {
public:
    ProbeTask(std::shared_ptr<ProbeJob> job, std::unique_ptr<TFFDecoder> decoder, const QString& fileName,
              ProbeWork work, std::function<void()> onStart, std::function<void(ProbeResult)> onDone)
        : job_(std::move(job)), decoder_(std::move(decoder)), fileName_(fileName), work_(work),
          onStart_(std::move(onStart)), onDone_(std::move(onDone))
    {
    }

    void run() override
    {
        int queued = ProbeJob::Queued;
        // Fails when abandoned before starting. The task then returns without calling onStart or
        // the work, and the decoder goes with the task.
        if (!job_->state.compare_exchange_strong(queued, ProbeJob::Running)) return;  // given up
        onStart_();
        ProbeResult result;
        if (decoder_) {
            try {
                // The probe steps watch job_->abandoned. Any exception becomes Failed with an
                // empty record.
                result = work_(*decoder_, fileName_, &job_->abandoned);
            } catch (...) {
                result = ProbeResult();
                result.outcome = ProbeOutcome::Failed;
            }
        }
        decoder_.reset();
        // If the asker abandoned this job while it ran, the asker already released its pool place.
        // reserveThread takes that place back and the result is dropped. After this exchange a
        // later abandonJob releases nothing.
        if (job_->state.exchange(ProbeJob::Finished) == ProbeJob::Abandoned) {
            probePool().reserveThread();  // gives back the place abandonJob lent
            return;
        }
        onDone_(std::move(result));
    }

private:
    std::shared_ptr<ProbeJob> job_;
    std::unique_ptr<TFFDecoder> decoder_;
    QString fileName_;
    ProbeWork work_;
    std::function<void()> onStart_;
    std::function<void(ProbeResult)> onDone_;
};

}  // namespace

// How pool threads reach a runner: the runner's destruction closes it under the mutex, so a
// thread never posts to a runner that is going.
struct ProbeRunner::Channel {
    std::mutex mutex;
    ProbeRunner* runner = nullptr;

    // Queues the call while holding the mutex, so the runner's destructor, which nulls runner
    // under the same mutex, cannot finish between the check and the queueing. The call later runs
    // on the target's thread.
    void post(std::function<void(ProbeRunner&)> call)
    {
        std::lock_guard lock(mutex);
        if (!runner) return;
        ProbeRunner* target = runner;
        QMetaObject::invokeMethod(target, [target, call = std::move(call)] { call(*target); },
                                  Qt::QueuedConnection);
    }
};

// Tasks hold copies of the shared_ptr, so the Channel outlives the runner.
ProbeRunner::ProbeRunner(DecoderFactory decoders, QObject* parent)
    : QObject(parent), decoders_(std::move(decoders)), channel_(std::make_shared<Channel>())
{
    channel_->runner = this;
}

// The channel is closed first, so no pool thread queues further calls to this object. The jobs are
// then abandoned without waiting for any of them.
ProbeRunner::~ProbeRunner()
{
    {
        std::lock_guard lock(channel_->mutex);
        channel_->runner = nullptr;
    }
    for (auto& [ticket, probe] : probes_) abandonJob(*probe.job);
}

int ProbeRunner::parallelProbes()
{
    // Ensures at least 2 threads even where idealThreadCount reports 1 or less.
    return std::max(QThread::idealThreadCount(), 2);
}

quint64 ProbeRunner::start(const QString& fileName, ProbeWork work)
{
    // Tickets start at 1 and only grow, so a ticket never names two probes.
    const quint64 ticket = ++lastTicket_;
    auto job = std::make_shared<ProbeJob>();
    probes_[ticket] = Probe{job, 0};
    // The decoder is made on the calling thread. With no factory, or none returned, the task runs
    // no work and reports a default NotRecognised result with no problem text.
    std::unique_ptr<TFFDecoder> decoder = decoders_ ? decoders_() : nullptr;
    std::shared_ptr<Channel> channel = channel_;
    probePool().start(new ProbeTask(
        job, std::move(decoder), fileName, work,
        [channel, ticket] { channel->post([ticket](ProbeRunner& r) { r.started(ticket); }); },
        [channel, ticket](ProbeResult result) {
            channel->post([ticket, result = std::move(result)](ProbeRunner& r) { r.finished(ticket, result); });
        }));
    return ticket;
}

void ProbeRunner::abandon(quint64 ticket)
{
    const auto it = probes_.find(ticket);
    if (it == probes_.end()) return;
    abandonJob(*it->second.job);
    forget(it);
}

// The deadline counts from the actual start on a pool thread, so time spent queued does not count.
// Started reports for forgotten tickets are ignored.
void ProbeRunner::started(quint64 ticket)
{
    const auto it = probes_.find(ticket);
    if (it != probes_.end() && it->second.deadlineTimer == 0)
        it->second.deadlineTimer = startTimer(timeoutMs_);
}

// A result for a ticket already forgotten (abandoned or timed out) is dropped.
void ProbeRunner::finished(quint64 ticket, ProbeResult result)
{
    const auto it = probes_.find(ticket);
    if (it == probes_.end()) return;  // abandoned meanwhile
    forget(it);
    emit probed(ticket, result);
}

// forget kills the timer that fired, so a time-out is reported once. Timers matching no probe go
// to QObject.
void ProbeRunner::timerEvent(QTimerEvent* event)
{
    for (auto it = probes_.begin(); it != probes_.end(); ++it) {
        if (it->second.deadlineTimer != event->timerId()) continue;
        const quint64 ticket = it->first;
        abandonJob(*it->second.job);
        forget(it);
        emit probed(ticket, timedOut(timeoutMs_));
        return;
    }
    QObject::timerEvent(event);
}

// The timer is killed before erasing so it cannot fire for a ticket no longer listed. The iterator
// is invalid afterwards.
void ProbeRunner::forget(std::map<quint64, Probe>::iterator probe)
{
    if (probe->second.deadlineTimer != 0) killTimer(probe->second.deadlineTimer);
    probes_.erase(probe);
}

// First waits without limit until the task has started or finished, so time spent queued does not
// count, then up to timeoutMs for it to finish. Waiting is shared so the callbacks stay valid
// after a time-out. On time-out the job is abandoned and any late result is dropped.
ProbeResult probeAndWait(const DecoderFactory& factory, const QString& fileName, int timeoutMs, ProbeWork work)
{
    std::unique_ptr<TFFDecoder> decoder = factory ? factory() : nullptr;
    if (!decoder) return {};
    struct Waiting {
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false;
        bool done = false;
        ProbeResult result;
    };
    auto waiting = std::make_shared<Waiting>();
    auto job = std::make_shared<ProbeJob>();
    probePool().start(new ProbeTask(
        job, std::move(decoder), fileName, work,
        [waiting] {
            std::lock_guard lock(waiting->mutex);
            waiting->started = true;
            waiting->changed.notify_all();
        },
        [waiting](ProbeResult result) {
            std::lock_guard lock(waiting->mutex);
            waiting->result = std::move(result);
            waiting->done = true;
            waiting->changed.notify_all();
        }));
    std::unique_lock lock(waiting->mutex);
    waiting->changed.wait(lock, [&] { return waiting->started || waiting->done; });
    if (waiting->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return waiting->done; }))
        return std::move(waiting->result);
    lock.unlock();
    abandonJob(*job);
    return timedOut(timeoutMs);
}

}  // namespace qv
