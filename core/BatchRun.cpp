/*
 * Helpers for a batch encode: clock, progress and tray text, the plan for what follows a task's
 * end, layers and effects drawn onto each encoded frame, and the setup of encoder tasks. A file
 * without audio gets a generated near-silent wave input, and the encoder options are rewritten to
 * map it in place of copying audio. BatchOutputNames remembers every name it hands out, so two
 * tasks of one batch never get the same output. BatchRun::setUp walks the files in order, adding
 * one task each, and on a cancel or the first failure clears every task already added.
 */
#include "core/BatchRun.h"

#include "core/Effects.h"
#include "layers/LayerList.h"

#include <QImage>
#include <algorithm>
#include <cmath>

namespace qv {

// t is in microseconds and hours do not wrap. For example, 3,725,000,000 µs gives 1 hour, 62 % 60
// = 2 minutes and 3725 % 60 = 5 seconds, so "01:02:05". %.2lld pads to at least two digits, so 100
// hours or more print with more digits.
QString ClockText(int64_t t)
{
    const int64_t hours = t / 3'600'000'000;
    const int64_t minutes = (t / 60'000'000) % 60;
    const int64_t seconds = (t / 1'000'000) % 60;
    return QString::asprintf("%.2lld:%.2lld:%.2lld", static_cast<long long>(hours),
                             static_cast<long long>(minutes), static_cast<long long>(seconds));
}

// Each call adds one second of elapsed time, and the remaining time is extrapolated linearly from
// the share done. For example, p = 25 of m = 100 after 60 s gives 75 / 25 × 60 s = 180 s.
void TickRunClock(RunFlags& flags, int p, int m)
{
    flags.ElapsedTime += 1'000'000;
    if (m - p <= 0) return;  // the bar is full: the last estimate stays
    // Nothing done yet gives no estimate; dividing by zero would round an infinity.
    if (p <= 0) {
        flags.Remaining = -1;
        return;
    }
    flags.Remaining = static_cast<int64_t>(
        std::nearbyint(double(m - p) / double(p) * double(flags.ElapsedTime)));
}

// A negative value, as set when nothing is done yet, prints as question marks instead of a time.
QString RemainingText(int64_t remaining)
{
    return remaining < 0 ? QStringLiteral("??:??:??") : ClockText(remaining);
}

// Returns nothing when either the total duration or the task count is zero or less, which keeps
// both divisions finite.
std::optional<ProgressPercent> ProgressPercentOf(const TProgressInfo& info, int taskCount)
{
    if (info.TotalDuration <= 0 || taskCount <= 0) return std::nullopt;
    ProgressPercent percent;
    const double file = double(info.CurrentDuration) / double(info.TotalDuration) * 100.0;
    percent.file = std::clamp(int(std::nearbyint(file)), 0, 100);
    // One rounding at the end: the file's share plus the tasks already done.
    const double batch = double(percent.file) / taskCount + 100.0 / taskCount * info.TaskIndex;
    percent.batch = std::clamp(int(std::nearbyint(batch)), 0, 100);
    return percent;
}

QString ClipLine(int taskIndex, int taskCount, const QString& shortenedOutput)
{
    // The task index is zero-based, so the first clip shows as [1/N].
    return QStringLiteral("Current Clip [%1/%2]: ").arg(taskIndex + 1).arg(taskCount) + shortenedOutput;
}

QString TrayHint(const QString& clipLine, const QString& elapsed, const QString& remaining,
                 int batchPercent)
{
    return clipLine + QStringLiteral("\nElapsed time:") + elapsed + QStringLiteral("\nRemaining time:") +
           remaining + QStringLiteral("\n%1 % Processed").arg(batchPercent);
}

// Keeps only what follows the last "_Title" in the name. For example, "a_Title1_Titlex.mp4" loses
// "a_Title" and then "1_Title", leaving "x.mp4". A name without the marker is kept whole.
QString FailedConversionText(const QString& outputFile)
{
    static const QString marker = QStringLiteral("_Title");
    QString name = outputFile;
    for (int at = name.indexOf(marker); at >= 0; at = name.indexOf(marker))
        name.remove(0, at + marker.size());
    return name + QStringLiteral(" can not be convert, click 'Ok' button continue.");
}

// An exception sets StopRequested in the shared flags. Because of that, when this call or a later
// one reports the batch end (TaskIndex below 0), the after-done action is not planned. The failed
// file is shown exactly when there was an exception.
TerminationSteps PlanTermination(const TTerminateInfo& info, RunFlags& flags, bool soundChosen)
{
    TerminationSteps steps;
    if (info.Exception) {
        steps.showException = true;
        steps.exceptionText = QString::fromStdString(info.ExceptionMsg);
        flags.StopRequested = true;
    }
    if (info.TaskIndex < 0) {
        steps.batchEnded = true;
        steps.runAfterDone = !flags.StopRequested;
        steps.clearTasks = true;
    } else if (info.Finished) {
        steps.taskFinished = true;
        steps.playSound = soundChosen;
    }
    steps.showFailedFile = info.Exception;
    return steps;
}

// Does nothing when there are no pixels or the size is zero or less. Effects still run when there
// are no layers, unless skipEffectsWhileBusy is set and the effects are busy.
void DrawBatchFrame(const LayerList& layers, VideoEffects& effects, VideoFrame& frame, bool skipEffectsWhileBusy)
{
    if (!frame.data || frame.width <= 0 || frame.height <= 0) return;
    if (layers.Count() > 0) {
        // Wraps the engine's pixels: the layers draw straight into the picture to be encoded.
        QImage picture(frame.data, frame.width, frame.height, frame.stride, QImage::Format_RGB32);
        layers.Composite(picture, true, frame.pts);
    }
    if (skipEffectsWhileBusy && effects.EffectBusy()) return;
    effects.ApplyEffects(frame, true);
}

HookReach BatchFrameReach(const LayerList& layers, const EffectSettings& effects, int64_t time, int width,
                          int height)
{
    // When any effect is on, every row counts as reached. Otherwise the result is narrowed to the
    // bands of rows the layers report for this time.
    if (effects.anyEffect()) return HookReach::everyRow();
    const RowReach reach = layers.rowReach(time, width, height);
    if (reach.allRows()) return HookReach::everyRow();
    std::vector<RowBand> bands;
    for (const FrameRows& rows : reach.bands()) bands.push_back({rows.top, rows.bottom});
    return HookReach::rows(std::move(bands));
}

// Every " -c:a copy" is removed, not only the first. Then " -map 0:0 -map 1:0" is appended, taking
// the first stream of the first input and of the second input, which is the silent track.
std::string WithSilentTrackMaps(std::string options)
{
    const std::string copy = " -c:a copy";
    for (size_t at = options.find(copy); at != std::string::npos; at = options.find(copy))
        options.erase(at, copy.size());
    char maps[64];
    std::snprintf(maps, sizeof maps, " -map 0:%d -map 1:%d", 0, 0);
    return options + maps;
}

int64_t SilentTrackBytes(int64_t durationUs)
{
    // The rate and frame size match the "-ar 44100 -ac 2 -sample_fmt s16" options given in
    // SilentTracks::input.
    constexpr int64_t kRate = 44100, kFrameBytes = 4;  // 16-bit stereo
    const int64_t us = std::max<int64_t>(0, durationUs) + 2'000'000;
    // Two seconds are added, and the length is split into whole seconds plus a remainder. For
    // example, 1,500,000 µs becomes 3,500,000 µs, which is 3 × 44100 + 500,000 × 44100 / 1,000,000
    // = 154,350 frames, or 617,400 bytes.
    return (us / 1'000'000 * kRate + us % 1'000'000 * kRate / 1'000'000) * kFrameBytes;
}

EncodeTaskResult AddEncodeTask(TFFEncoder& encoder, const TInputOptions& input,
                               TOutputOptions output, const TInputOptions* silentTrack,
                               const std::function<QString()>& engineLog)
{
    EncodeTaskResult result;
    // Every failure clears all of the encoder's tasks, including those of earlier files, so one
    // bad file undoes the whole setup.
    auto fail = [&](const QString& message) {
        encoder.ClearTasks();
        result.message = message;
        return result;
    };
    const int task = encoder.AddTask(input.FileName, input);
    if (task < 0)
        return fail(QStringLiteral("File open error: ") + QString::fromStdString(encoder.LastError()));
    if (silentTrack) {
        if (encoder.AddInput(task, silentTrack->FileName, *silentTrack) < 0)
            return fail(QStringLiteral("Cannot do convert, Error: ") +
                        QString::fromStdString(encoder.LastError()));
        // output is taken by value, so this rewrite never reaches the caller's options.
        output.Options = WithSilentTrackMaps(output.Options);
    }
    // When the engine log is empty, its last error is used instead. outputRefused sets a refused
    // output apart from a failed input.
    if (encoder.SetOutput(task, output.FileName, output) < 0) {
        QString log = engineLog ? engineLog() : QString();
        // An empty box would tell the user nothing; the engine's own reason stands in.
        if (log.trimmed().isEmpty()) log = QString::fromStdString(encoder.LastError());
        result.outputRefused = true;
        return fail(log);
    }
    result.ok = true;
    result.task = task;
    return result;
}

TInputOptions SilentTracks::input(int64_t durationUs)
{
    const int64_t trackBytes = SilentTrackBytes(durationUs);
    // Each call keeps its adapter in adapters_. The adapter's identity, written in decimal,
    // becomes the input's file name.
    adapters_.push_back(engine_.CreateWaveInputAdapter([trackBytes](uint8_t* buffer, const TWaveReadInfo& info) {
        return fillNearlySilent(buffer, info, trackBytes);
    }));
    TInputOptions input;
    input.FileName = std::to_string(adapters_.back()->Identity());
    input.Options = "-f waveinput -ar 44100 -ac 2 -sample_fmt s16";
    return input;
}

int SilentTracks::fillNearlySilent(uint8_t* buffer, const TWaveReadInfo& info, int64_t trackBytes)
{
    // Returns -1 once trackBytes have been delivered. Otherwise it fills the buffer with samples
    // of value 1 and returns the byte count, rounded down to whole 4-byte frames. For example,
    // BufferSize 4099 gives 4096, and a remainder of 2 bytes gives 0, which also ends the track.
    const int64_t left = trackBytes - info.BytesDelivered;
    if (left <= 0) return -1;
    const int bytes = int(std::min<int64_t>(info.BufferSize, left)) & ~3;  // whole stereo frames
    if (bytes <= 0) return -1;
    auto* samples = reinterpret_cast<int16_t*>(buffer);
    std::fill(samples, samples + bytes / 2, int16_t(1));
    return bytes;
}

TOutputOptions BatchOutputNames::next(OutputSettings settings, const TList_item& source,
                                      BuildEnvironment environment)
{
    if (settings.toNewFolder) settings.folder = FolderWithSeparator(settings.folder);
    // Every name handed out so far is reserved, so BuildOutputOptions avoids the names of earlier
    // tasks in the batch.
    environment.reservedNames = &given_;
    // Another run's file, or a link planted at a name, is passed over.
    environment.fileExists = takenUnlessClaimed(claims_);
    TOutputOptions options = BuildOutputOptions(settings, source, environment);
    given_.insert(QString::fromStdString(options.FileName));
    return options;
}

BatchRun::BatchRun(TFFEncoder& encoder, SilentTracks* silent) : encoder_(encoder), silent_(silent)
{
    // Clears the silent tracks left over from any earlier run before this run adds its own.
    if (silent_) silent_->clear();
}

// Checks for a cancel before each file, and calls fileSetUp after each file that was added. On
// failure, the failing index is recorded in file. An empty list returns ok with no task.
EncodeTaskResult BatchRun::setUp(const std::vector<TList_item>& files, const Callbacks& callbacks)
{
    EncodeTaskResult last;
    last.ok = true;
    for (int i = 0; i < int(files.size()); ++i) {
        if (callbacks.cancelled && callbacks.cancelled()) {
            encoder_.ClearTasks();
            EncodeTaskResult cancelled;
            cancelled.cancelled = true;
            return cancelled;
        }
        const TList_item& source = files[size_t(i)];
        std::optional<TInputOptions> silentTrack;
        // A silent track is added only for sources with no audio channels, and only when a
        // SilentTracks object was given.
        if (source.AudioChannels < 1 && silent_) silentTrack = silent_->input(source.Duration);
        const TOutputOptions output = callbacks.outputOptions(source);
        const TInputOptions input = BuildInputOptions(source);
        last = AddEncodeTask(encoder_, input, output, silentTrack ? &*silentTrack : nullptr, callbacks.engineLog);
        if (!last.ok) {
            last.file = i;
            return last;
        }
        if (callbacks.fileSetUp) callbacks.fileSetUp(i);
    }
    return last;
}

}  // namespace qv
