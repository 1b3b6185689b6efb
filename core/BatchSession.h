// One batch on an encoder queue, without windows: it draws the snapshot the batch was started
// with on the encoder's hook threads, turns the encoder's progress and termination events into
// what they mean for the batch (the termination plan, the tasks cleared at the end), and carries
// out pause, resume and stop. The output window,
// the tray and the main window only send it commands and observe its signals.
//
// Usage:
//   BatchSession session(flags, textureOpener);
//   session.setEncoder(encoder);                 // the queue the batch's tasks are on
//   encoder events -> session.draw / encoderProgress / encoderTerminated
//   session.hold(project.snapshot());            // before the tasks start
//   connect(&session, &BatchSession::progressed, window, ...);
#pragma once

#include "core/BatchRun.h"
#include "core/Project.h"

#include <QObject>
#include <QString>
#include <functional>

namespace qv {

// One progress event as the windows show it.
struct BatchProgress {
    int taskIndex = 0;
    int taskCount = 0;
    ProgressPercent percent;
    QString output;    // the task's output file
    QString clipLine;  // "Current Clip [i/n]: " and the output shortened to fit the window
};

class BatchSession : public QObject {
    Q_OBJECT
public:
    // flags: the run's flags (the output window's, which its stop button sets too).
    BatchSession(RunFlags& flags, SnapshotDrawer::TextureOpener openTexture, QObject* parent = nullptr);

    void setEncoder(TFFEncoder* encoder) { encoder_ = encoder; }
    TFFEncoder* encoder() const { return encoder_; }
    RunFlags& flags() { return flags_; }
    // Whether the sound is played when a file is done (asked at each file's end).
    void setSoundChosen(std::function<bool()> chosen) { soundChosen_ = std::move(chosen); }

    // The snapshot the batch draws, taken when it is asked for; fresh drawers each time (old
    // film starts again from the texture's first picture).
    void hold(SnapshotPtr snapshot);
    SnapshotPtr held() const { return drawing_.held(); }

    // The encoder's events. The hook on any of the encoder's threads; the others on this
    // object's thread.
    void draw(VideoFrame& frame) { drawing_.draw(frame); }
    void encoderProgress(const TProgressInfo& info);
    void encoderTerminated(const TTerminateInfo& info);

    // Commands. stop() returns once no task runs (the encoder's stop is a barrier).
    bool working() const;
    void pause();
    void resume();
    void stop();

signals:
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
    QString outputOf(int task) const;

    RunFlags& flags_;
    TFFEncoder* encoder_ = nullptr;
    std::function<bool()> soundChosen_;
    SnapshotDrawing drawing_;
};

}  // namespace qv

Q_DECLARE_METATYPE(qv::BatchProgress)
