// The batch without its windows: one encoder task per listed file (with a silent track for a
// source without sound), the frame hook, the progress arithmetic, the clocks and what a
// termination event means. The output window, the main window and the command-line tool all
// run their batches through these.
#pragma once

#include "core/FileClaim.h"
#include "core/OptionBuilder.h"
#include "core/SourceRecord.h"
#include "engine/EngineApi.h"

#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class LayerList;
class VideoEffects;
struct EffectSettings;

// The state of one batch run that its session keeps: the stop and the run clock.
struct RunFlags {
    bool StopRequested = false;   // user stop or engine error: no close question, no after-done
    int64_t ElapsedTime = 0;      // µs counted by the run clock
    int64_t Remaining = 0;        // last estimate, µs; negative: not known yet
};

// "%.2d:%.2d:%.2d" of t µs; hours are not wrapped.
QString ClockText(int64_t t);

// The run clock's second: elapsed time on by one second, remaining time estimated from the batch bar
// p of m. With p = 0 the estimate is unknown (negative) rather than a rounded infinity; when
// m - p is 0 the last estimate stays.
void TickRunClock(RunFlags& flags, int p, int m = 100);
// The remaining time's text: "??:??:??" for an unknown estimate.
QString RemainingText(int64_t remaining);

// Percentages of one progress event; nothing when the total duration is not positive.
struct ProgressPercent {
    int file = 0;   // P, at most 100
    int batch = 0;  // B, at most 100
    int trayIcon() const { return batch / 10; }
};
std::optional<ProgressPercent> ProgressPercentOf(const TProgressInfo& info, int taskCount);

// "Current Clip [i/n]: " + the output name as given (the window shortens it).
QString ClipLine(int taskIndex, int taskCount, const QString& shortenedOutput);
// The tray icon's hint while a batch runs ("\n" breaks the lines).
QString TrayHint(const QString& clipLine, const QString& elapsed, const QString& remaining,
                 int batchPercent);

// The output name for the message after an engine error: everything up to and including each
// "_Title" taken away, then " can not be convert, click 'Ok' button continue.".
QString FailedConversionText(const QString& outputFile);

// What a termination event asks of the main window, in order.
struct TerminationSteps {
    bool showException = false;      // restore, front, StopRequested set, ExceptionMsg shown
    QString exceptionText;
    bool batchEnded = false;         // bars full, buttons back, Timer2 started
    bool runAfterDone = false;       // the after-done choice is carried out
    bool taskFinished = false;       // the file's bar full, LastOutputFile recorded
    bool playSound = false;
    bool clearTasks = false;
    bool showFailedFile = false;     // FailedConversionText of the task's output
};
// Applies the event to the flags (StopRequested) and says what else to do.
TerminationSteps PlanTermination(const TTerminateInfo& info, RunFlags& flags, bool soundChosen);

// The frame hook: every enabled layer from the last index to 0 at the picture's time stamp,
// then the effects, written into the picture.
// skipEffectsWhileBusy: the preview's form, which leaves the effects out while the effects
// window is computing them.
void DrawBatchFrame(const LayerList& layers, VideoEffects& effects, VideoFrame& frame,
                    bool skipEffectsWhileBusy = false);

// The rows DrawBatchFrame may change in a width × height frame at time: the layers' rows, every
// row when an effect is on.
HookReach BatchFrameReach(const LayerList& layers, const EffectSettings& effects, int64_t time, int width,
                          int height);

// Every " -c:a copy" taken out, and the maps that take the video from the source and the sound
// from the silent track appended.
std::string WithSilentTrackMaps(std::string options);

// Bytes of a silent track for a source of durationUs: its length plus two seconds of 16-bit
// stereo at 44100 Hz.
int64_t SilentTrackBytes(int64_t durationUs);

// AddEncodeTask's answer: the task's index, or the message to show (the queue then is empty).
struct EncodeTaskResult {
    bool ok = false;
    int task = -1;
    QString message;
    bool outputRefused = false;  // the engine refused the output: its log tells why
    bool cancelled = false;      // the set-up was abandoned before this file
    int file = -1;               // the listed file a batch's set-up failed at
};

// One file's task on encoder: the source, the silent track as second input when given, the
// output. The three failures: "File open error: " + LastError, "Cannot do convert, Error: " +
// LastError, and the engine's log for a refused output (LastError when the log is empty).
EncodeTaskResult AddEncodeTask(TFFEncoder& encoder, const TInputOptions& input,
                               TOutputOptions output, const TInputOptions* silentTrack,
                               const std::function<QString()>& engineLog = {});

// The silent tracks of sources without sound, made as the encoder reads them: each is a wave
// input adapter giving nearly silent stereo samples (value 1, not digital zero) for its
// source's length plus two seconds. Nothing is written to disk, so a long declared length
// costs no space and an interrupted run leaves nothing behind.
class SilentTracks {
public:
    explicit SilentTracks(IEngine& engine) : engine_(engine) {}

    // The second input of the task of a source lasting durationUs. It reads until clear() or
    // until this is destroyed: both only once the tasks that read it are over.
    TInputOptions input(int64_t durationUs);
    void clear() { adapters_.clear(); }

    // The adapter's read event: fills buffer with 16-bit samples of value 1 until trackBytes
    // have been given; -1 after that.
    static int fillNearlySilent(uint8_t* buffer, const TWaveReadInfo& info, int64_t trackBytes);

private:
    IEngine& engine_;
    std::vector<std::unique_ptr<TWaveInputAdapter>> adapters_;
};

// The output names of one batch: each chosen name is reserved, so that two sources of the same
// name from different folders get two outputs, and claimed, so that another run's file or a link
// planted at a name is passed over. Names never written are given back by releaseAll().
class BatchOutputNames {
public:
    // A new batch starts from what exists on disk.
    void begin()
    {
        given_.clear();
        claims_.releaseAll();
    }
    // One task's output options; with "To New Folder" the folder gets its closing separator.
    TOutputOptions next(OutputSettings settings, const TList_item& source, BuildEnvironment environment);
    void releaseAll() { claims_.releaseAll(); }

private:
    QSet<QString> given_;
    FileClaims claims_;
};

// The start of a batch: for every file in list order its option sets and its task, with a
// silent track as second input when it has no sound, as the output window's start button does
// it.
class BatchRun {
public:
    struct Callbacks {
        // The output options of one file (the window builds them from its settings).
        std::function<TOutputOptions(const TList_item&)> outputOptions;
        std::function<QString()> engineLog;           // Memo1
        std::function<void(int index)> fileSetUp;     // after each file's task
        std::function<bool()> cancelled;              // asked before each file
    };

    // The silent tracks of an earlier batch are given up here: its tasks are over.
    BatchRun(TFFEncoder& encoder, SilentTracks* silent);

    // Builds every task; on the first failure or a cancel the queue is emptied and the result
    // says which.
    EncodeTaskResult setUp(const std::vector<TList_item>& files, const Callbacks& callbacks);

private:
    TFFEncoder& encoder_;
    SilentTracks* silent_;
};

}  // namespace qv
