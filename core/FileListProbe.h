// Probing media files into list records on a pool of threads, with a time limit for files on
// which the prober hangs. Results reach the thread that asked as signals; nothing here waits on
// or pumps the user interface's events.
#pragma once

#include "core/SourceRecord.h"
#include "engine/EngineApi.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace qv {

using DecoderFactory = std::function<std::unique_ptr<TFFDecoder>()>;

enum class ProbeOutcome {
    Added,          // the file was read (by probeFile: the record is filled)
    NotRecognised,  // cannot be opened, no picture, unusable duration, or the probe timed out
    Failed,         // building the record threw
};

struct ProbeResult {
    ProbeOutcome outcome = ProbeOutcome::NotRecognised;
    TList_item item;
    QString problem;  // why, in the user's words, when not recognised
    // What the prober says of the file, once it opened.
    QString infoText;
    TStreamRecords streams;
};

// The steps from opening to closing the file, on whatever thread calls it. When abandoned
// becomes true the probe closes the file at its next step and gives up.
ProbeResult probeFile(TFFDecoder& decoder, const QString& fileName,
                      const std::atomic<bool>* abandoned = nullptr);
// The same record without the thumbnail, for programs that show none: no seek, and no picture
// decoded after the first.
ProbeResult probeWithoutThumbnail(TFFDecoder& decoder, const QString& fileName,
                                  const std::atomic<bool>* abandoned = nullptr);
// Opens the file for its information text and stream figures only, then closes it.
ProbeResult readFileInformation(TFFDecoder& decoder, const QString& fileName,
                                const std::atomic<bool>* abandoned = nullptr);

using ProbeWork = ProbeResult (*)(TFFDecoder&, const QString&, const std::atomic<bool>*);

struct ProbeJob;

// Runs probes on the probe pool, each with a fresh decoder made on the calling thread, and
// delivers each result as probed() on the thread this object lives on. A probe still running
// timeout() after it started is reported as not recognised (the time-out problem) and
// abandoned: its pool thread is lent to the others until it returns, and its result is
// dropped. Destroying the runner abandons what it still runs and never waits for it.
class ProbeRunner : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 30000;

    explicit ProbeRunner(DecoderFactory decoders, QObject* parent = nullptr);
    ~ProbeRunner() override;

    void setTimeout(int ms) { timeoutMs_ = ms; }
    int timeout() const { return timeoutMs_; }

    // Queues work on fileName; probed(ticket, ...) follows once, later, unless abandoned first.
    quint64 start(const QString& fileName, ProbeWork work = &probeFile);
    void abandon(quint64 ticket);
    int unfinished() const { return int(probes_.size()); }

    // How many probes the pool runs at once.
    static int parallelProbes();

signals:
    void probed(quint64 ticket, const qv::ProbeResult& result);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Channel;
    struct Probe {
        std::shared_ptr<ProbeJob> job;
        int deadlineTimer = 0;  // running since this timer started; 0 while queued
    };

    void started(quint64 ticket);
    void finished(quint64 ticket, ProbeResult result);
    void forget(std::map<quint64, Probe>::iterator probe);

    DecoderFactory decoders_;
    std::shared_ptr<Channel> channel_;
    std::map<quint64, Probe> probes_;
    quint64 lastTicket_ = 0;
    int timeoutMs_ = kDefaultTimeoutMs;
};

// work (probeFile unless told) on the probe pool, the calling thread waiting for it (without
// events) up to timeoutMs after it started: for programs without windows.
ProbeResult probeAndWait(const DecoderFactory& factory, const QString& fileName, int timeoutMs,
                         ProbeWork work = &probeFile);

}  // namespace qv
