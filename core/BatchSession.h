// One batch on an encoder queue, without windows. The session sets the batch up (the sweep of
// what killed runs left, the output names claimed, a task per file) on a thread of its own, starts
// it, draws the snapshot the batch was started with on the encoder's hook threads, turns the
// encoder's progress and termination events into what they mean for the batch (the termination
// plan, the tasks cleared at the end), keeps the run clock, and carries out pause, resume and
// stop. The output window, the tray, the main window and quorvel-cli only send it commands and
// observe its signals. Its commands and signals belong to the thread it lives on.
//
// Usage:
//   BatchSession session(textureOpener);
//   session.setEncoder(encoder);                 // the queue the batch's tasks go on
//   session.setEngine(engine);                   // the sweep and the silent tracks
//   encoder events -> session.draw / reach / encoderProgress / encoderTerminated
//   session.hold(project.snapshot());            // what the batch draws
//   connect(&session, &BatchSession::started, window, ...);
//   session.start(request);                      // set-up off this thread; started() or setUpFailed()
//
// A second start while a batch is set up or runs is refused; a stop during the set-up abandons it:
// nothing starts and the claimed names are given back.
#pragma once

#include "core/BatchRun.h"
#include "core/Project.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

class QTimer;

namespace qv {

// One progress event as the windows show it.
struct BatchProgress {
    int taskIndex = 0;
    int taskCount = 0;
    ProgressPercent percent;
    QString output;    // the task's output file
    QString clipLine;  // "Current Clip [i/n]: " and the output shortened to fit the window
};

// What a batch is set up from.
struct BatchRequest {
    std::vector<TList_item> files;  // in list order: one task each
    OutputSettings settings;
    int processorCount = 1;
};

class BatchSession : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, SettingUp, Running, Paused };
    Q_ENUM(State)

    explicit BatchSession(SnapshotDrawer::TextureOpener openTexture, QObject* parent = nullptr);
    // An unfinished set-up is abandoned and waited for.
    ~BatchSession() override;

    void setEncoder(TFFEncoder* encoder) { encoder_ = encoder; }
    TFFEncoder* encoder() const { return encoder_; }
    // Sweeps the output folders before a set-up; gives the silent tracks of sources without sound
    // and the default encoders of the containers.
    void setEngine(IEngine* engine);
    // The engine's log so far: the reason shown for a refused output.
    void setEngineLog(std::function<QString()> log) { engineLog_ = std::move(log); }
    // Whether the sound is played when a file is done (asked at each file's end).
    void setSoundChosen(std::function<bool()> chosen) { soundChosen_ = std::move(chosen); }
    // The run clock's second; tests shorten it.
    void setClockInterval(int ms);

    // The snapshot the batch draws, taken when it is asked for; fresh drawers each time (old
    // film starts again from the texture's first picture).
    void hold(SnapshotPtr snapshot);
    SnapshotPtr held() const { return drawing_.held(); }

    // Commands.
    // Sets the batch up off this thread and starts it: started() or setUpFailed() follows, with
    // setUpProgressed() per file before. False (nothing done) unless the session is idle.
    bool start(BatchRequest request);
    void pause();
    void resume();
    // During the set-up: abandoned (stopped() once it has wound down). Running: returns once no
    // task runs (the encoder's stop is a barrier), the tasks cleared and unwritten names given back.
    void stop();
    // Stops without waiting: the file being encoded is cut short, its events and batchEnded
    // still come as at any end (a caller that acts on each file's end learns which it was).
    // During the set-up: as stop().
    void requestStop();
    // After the batch's end: the encoder stopped and emptied, unwritten names given back.
    void finish();
    // Waits for a set-up to wind down (before the encoder goes away).
    void abandonSetUp();

    State state() const;
    bool settingUp() const { return setUp_.joinable(); }
    bool working() const;
    RunFlags& flags() { return flags_; }
    const RunFlags& flags() const { return flags_; }

    // The run clock: it runs while the batch runs and stands still while it is paused.
    bool clockRunning() const;
    QString elapsedText() const { return ClockText(flags_.ElapsedTime); }
    QString remainingText() const { return RemainingText(flags_.Remaining); }
    void tickClock();  // one second on, the remaining time estimated from the batch's share done

    // The encoder's events. The hook on any of the encoder's threads; the others on this
    // object's thread.
    void draw(VideoFrame& frame) { drawing_.draw(frame); }
    // The rows draw may change in a picture of that size at that time (same threads as draw).
    HookReach reach(int64_t timeUs, int width, int height) { return drawing_.reach(timeUs, width, height); }
    void encoderProgress(const TProgressInfo& info);
    void encoderTerminated(const TTerminateInfo& info);

signals:
    void setUpProgressed(int percent);           // the file bar while the tasks are set up
    void noted(const QString& line);             // a sentence for the batch log
    // Nothing started, the names given back; file: the request's file it failed at, or -1.
    void setUpFailed(const QString& message, int file);
    void started();                              // every task set up, the batch running
    void clockTicked(const QString& elapsed, const QString& remaining);
    void progressed(const qv::BatchProgress& progress);
    void pausedChanged(bool paused);
    void stopped();
    // In the order they happen at one termination event:
    void engineFailed(const QString& message);         // the engine's exception text
    void batchEnded(bool runAfterDone);                // every task done or the batch stopped
    void damagedData(int taskIndex, int64_t packets);  // what a finished or failed file skipped
    void fileFinished(int taskIndex, const QString& output, bool playSound);
    void fileFailed(int taskIndex, const QString& message);  // FailedConversionText of the output

private:
    void setUp(const BatchRequest& request, BuildEnvironment environment);
    void setUpEnded(EncodeTaskResult result);
    void post(std::function<void()> call);
    QString outputOf(int task) const;
    void startClock();
    void stopClock();

    RunFlags flags_;
    TFFEncoder* encoder_ = nullptr;
    IEngine* engine_ = nullptr;
    std::unique_ptr<SilentTracks> silentTracks_;
    std::unique_ptr<EncoderQuery> encoders_;
    std::function<QString()> engineLog_;
    std::function<bool()> soundChosen_;
    SnapshotDrawing drawing_;
    QTimer* clock_ = nullptr;
    int batchPercent_ = 0;  // of the last progress event: what the clock estimates from
    bool paused_ = false;
    // The set-up thread owns the encoder's queue, the names and the silent tracks until it has
    // posted its end; this thread touches them only after that.
    BatchOutputNames names_;
    std::thread setUp_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace qv

Q_DECLARE_METATYPE(qv::BatchProgress)
