// The batch's arithmetic, texts and task set-up without windows.
#include "core/BatchRun.h"

#include "BatchRunTestFakes.h"
#include "common/MediaFixtures.h"
#include "layers/LayerList.h"
#include "core/Effects.h"
#include "core/Profiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::ScriptedEncoder;

// ClockText drops the fraction of a second (999'999 µs is still 00:00:00), and the hours field
// grows past two digits instead of wrapping.
TEST(ClockText, HoursMinutesSecondsWithHoursUnwrapped)
{
    const struct {
        int64_t us;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},
        {999'999, "00:00:00"},
        {59'999'999, "00:00:59"},
        {3'661'000'000, "01:01:01"},
        {100 * 3'600'000'000LL + 59 * 60'000'000LL, "100:59:00"},
    };
    // The microsecond value is streamed into the failure message so the failing case can be
    // identified.
    for (const auto& c : cases) EXPECT_EQ(ClockText(c.us), c.text) << c.us;
}

// Each tick adds one second to ElapsedTime. While the batch percent is 0 there is no rate to
// extrapolate, and RemainingText shows question marks.
TEST(RunClock, RemainingIsUnknownUntilTheBatchBarMoves)
{
    RunFlags flags;
    TickRunClock(flags, 0);
    EXPECT_EQ(flags.ElapsedTime, 1'000'000);
    EXPECT_EQ(RemainingText(flags.Remaining), "??:??:??");

    // After nine more ticks, 10 s have elapsed at 25 %: 10 s × 75 / 25 = 30 s.
    for (int i = 0; i < 9; ++i) TickRunClock(flags, 25);
    // 75 parts to go at 10 s for 25 parts.
    EXPECT_EQ(flags.Remaining, 30'000'000);
    EXPECT_EQ(RemainingText(flags.Remaining), "00:00:30");

    // A full bar keeps the last estimate while the time goes on.
    TickRunClock(flags, 100);
    // The clock still advances by one second at 100 %, but the estimate is not recomputed.
    EXPECT_EQ(flags.ElapsedTime, 11'000'000);
    EXPECT_EQ(flags.Remaining, 30'000'000);
}

TEST(RunClock, EstimateRoundsToTheNearestMicrosecondHalvesToEven)
{
    RunFlags flags;
    flags.ElapsedTime = 0;
    TickRunClock(flags, 3);  // 97 / 3 * 1 s = 32.333... s
    EXPECT_EQ(flags.Remaining, 32'333'333);
    // 60 / 40 of an odd time lands on a half: to the even neighbour, up once and down once.
    flags.ElapsedTime = 1;
    TickRunClock(flags, 40);
    EXPECT_EQ(flags.Remaining, 1'500'002);
    // The tick makes it 1'000'003 µs; × 1.5 = 1'500'004.5, which rounds down to the even
    // 1'500'004.
    flags.ElapsedTime = 3;
    TickRunClock(flags, 40);
    EXPECT_EQ(flags.Remaining, 1'500'004);
}

// File percent is current / total. Batch percent is (taskIndex + current / total) / taskCount,
// rounded once. In the first row that is (1 + 0.5) / 3 = 50 %. The tray value is in tenths of the
// batch percent: 50 gives 5, 34 gives 3, 4 gives 0.
TEST(ProgressPercent, FileAndBatchShares)
{
    const struct {
        int taskIndex;
        int64_t current, total;
        int taskCount;
        int file, batch, tray;
    } cases[] = {
        {1, 50, 100, 3, 50, 50, 5},     // round(50/3 + 100/3 * 1)
        {1, 1, 100, 3, 1, 34, 3},       // one rounding at the end: 33.67, not 0 + 33
        {0, 25, 1000, 1, 2, 2, 0},      // 2.5 rounds to the even 2
        {0, 35, 1000, 1, 4, 4, 0},      // 3.5 rounds to the even 4
        {2, 150, 100, 3, 100, 100, 10}, // past the end is held at 100
        {0, 0, 100, 2, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto p = ProgressPercentOf(TProgressInfo{c.taskIndex, c.current, c.total}, c.taskCount);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->file, c.file) << c.taskIndex << " " << c.current;
        EXPECT_EQ(p->batch, c.batch) << c.taskIndex << " " << c.current;
        EXPECT_EQ(p->trayIcon(), c.tray) << c.taskIndex << " " << c.current;
    }
    // A total of zero or below gives no percentages at all, so nothing divides by it.
    EXPECT_FALSE(ProgressPercentOf(TProgressInfo{0, 10, 0}, 1));
    EXPECT_FALSE(ProgressPercentOf(TProgressInfo{0, 10, -5}, 1));
}

TEST(BatchTexts, ClipLineTrayHintAndFailedFile)
{
    // The task index is zero-based: index 1 of 3 is shown as [2/3].
    EXPECT_EQ(ClipLine(1, 3, "/out/b_(new).mp4"), "Current Clip [2/3]: /out/b_(new).mp4");
    EXPECT_EQ(TrayHint("Current Clip [1/1]: a", "00:00:05", "??:??:??", 40),
              "Current Clip [1/1]: a\nElapsed time:00:00:05\nRemaining time:??:??:??\n40 % Processed");
    EXPECT_EQ(FailedConversionText("/out/clip_(new).mp4"),
              "/out/clip_(new).mp4 can not be convert, click 'Ok' button continue.");
    // This case pins how an output name with DVD title parts is shortened in the message, while
    // the ordinary path above is kept whole.
    EXPECT_EQ(FailedConversionText("/out/DVD_Title1_Title2_x.mpg"),
              "2_x.mpg can not be convert, click 'Ok' button continue.");
}

TEST(SilentTrack, MapsReplaceTheAudioCopy)
{
    // Every " -c:a copy" is removed wherever it occurs, twice here. The maps appended at the end
    // take stream 0 of the source and stream 0 of the silent input.
    EXPECT_EQ(WithSilentTrackMaps(" -b:v 1000k -c:a copy -r 25 -c:a copy -c:v libx264"),
              " -b:v 1000k -r 25 -c:v libx264 -map 0:0 -map 1:0");
    // Empty options still receive both maps.
    EXPECT_EQ(WithSilentTrackMaps(""), " -map 0:0 -map 1:0");
}

// Each stereo 16-bit frame at 44100 Hz is 4 bytes. 1.5 s of source plus 2 s gives 3.5 s = 3 ×
// 44100 × 4 + 22050 × 4. A negative duration counts as zero, and 10 µs, under one frame, adds
// nothing.
TEST(SilentTrack, LengthIsTheSourcesPlusTwoSecondsOfStereoAt44100)
{
    struct Case {
        int64_t durationUs;
        int64_t bytes;
    } cases[] = {{2'000'000, 4 * 44100 * 4}, {1'500'000, 3 * 44100 * 4 + 22050 * 4}, {0, 2 * 44100 * 4},
                 {-5, 2 * 44100 * 4}, {10, 2 * 44100 * 4}};
    for (const Case& c : cases) EXPECT_EQ(SilentTrackBytes(c.durationUs), c.bytes) << c.durationUs;
}

// The track here is 100 bytes and the buffer 16. From 0 or 84 delivered a full buffer fits (84 +
// 16 = 100). From 92 only 8 bytes remain. From 98 on the expected result is -1, as it is at and
// past the end.
TEST(SilentTrack, ReadEventFillsSamplesOfOneUntilTheTracksLength)
{
    struct Case {
        int64_t delivered;
        int expected;
    } cases[] = {{0, 16}, {84, 16}, {92, 8}, {98, -1}, {100, -1}, {500, -1}};
    for (const Case& c : cases) {
        // The 0xEE filler ensures that a byte left unwritten could never read back as a sample of
        // 1.
        std::vector<uint8_t> buffer(16, 0xEE);
        TWaveReadInfo info;
        info.BufferSize = int(buffer.size());
        info.BytesDelivered = c.delivered;
        EXPECT_EQ(SilentTracks::fillNearlySilent(buffer.data(), info, 100), c.expected) << c.delivered;
        // Only the returned count of bytes is checked as 16-bit samples. For -1 the loop checks
        // nothing.
        for (int i = 0; i < std::max(0, c.expected); i += 2) {
            int16_t sample;
            std::memcpy(&sample, &buffer[size_t(i)], 2);
            EXPECT_EQ(sample, 1) << c.delivered;
        }
    }
}

// The aggregate order matters: the event, the stop flag before the call and the sound setting,
// followed by the expected steps and the stop flag after the call.
struct TerminationCase {
    const char* name;
    TTerminateInfo info;
    bool stopRequested, sound;
    // expected
    bool showException, batchEnded, afterDone, taskFinished, playSound, clearTasks, failedFile, stopAfter;
};

TEST(Termination, WhatEachEventAsks)
{
    // A TaskIndex of -1 is the end of the batch. A finished task plays a sound only when sound is
    // on. A failed task shows its message and the failed file, and sets the stop flag. The batch
    // end clears the tasks and runs the after-done step, unless a stop was asked, which stays set.
    const TerminationCase cases[] = {
        {"task finished", {0, true, false, {}}, false, true,
         false, false, false, true, true, false, false, false},
        {"task finished, no sound", {0, true, false, {}}, false, false,
         false, false, false, true, false, false, false, false},
        {"task failed", {1, false, true, "bad data"}, false, true,
         true, false, false, false, false, false, true, true},
        {"batch ended", {-1, true, false, {}}, false, true,
         false, true, true, false, false, true, false, false},
        {"batch ended after a stop", {-1, false, false, {}}, true, true,
         false, true, false, false, false, true, false, true},
    };
    for (const TerminationCase& c : cases) {
        RunFlags flags;
        flags.StopRequested = c.stopRequested;
        const TerminationSteps s = PlanTermination(c.info, flags, c.sound);
        EXPECT_EQ(s.showException, c.showException) << c.name;
        EXPECT_EQ(s.batchEnded, c.batchEnded) << c.name;
        EXPECT_EQ(s.runAfterDone, c.afterDone) << c.name;
        EXPECT_EQ(s.taskFinished, c.taskFinished) << c.name;
        EXPECT_EQ(s.playSound, c.playSound) << c.name;
        EXPECT_EQ(s.clearTasks, c.clearTasks) << c.name;
        EXPECT_EQ(s.showFailedFile, c.failedFile) << c.name;
        // Read after the call, because PlanTermination itself can set the flag, as in the
        // failed-task case.
        EXPECT_EQ(flags.StopRequested, c.stopAfter) << c.name;
        if (c.showException) {
            EXPECT_EQ(s.exceptionText, QString::fromStdString(c.info.ExceptionMsg));
        }
    }
}

// The silent input is passed under the name "4242" and lands unchanged as the task's second input.
// The audio copy is replaced by the two maps.
TEST(AddEncodeTask, SourceSilentTrackAndOutput)
{
    ScriptedEncoder encoder;
    TInputOptions input{"/in/a.mp4", ""};
    TOutputOptions output;
    output.FileName = "/out/a_(new).mp4";
    output.Options = " -b:v 500k -c:a copy -c:v libx264";
    const TInputOptions silent{"4242", "-f waveinput -ar 44100 -ac 2 -sample_fmt s16"};
    const EncodeTaskResult r = AddEncodeTask(encoder, input, output, &silent);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.task, 0);
    ASSERT_EQ(encoder.tasks.size(), 1u);
    const auto& task = encoder.tasks[0];
    ASSERT_EQ(task.inputs.size(), 2u);
    EXPECT_EQ(task.inputs[1].first, "4242");
    EXPECT_EQ(task.inputs[1].second.Options, silent.Options);
    EXPECT_EQ(task.output, "/out/a_(new).mp4");
    EXPECT_EQ(task.outputOptions.Options, " -b:v 500k -c:v libx264 -map 0:0 -map 1:0");

    // Without a silent track the task has one input and the output options pass through untouched.
    ScriptedEncoder plain;
    ASSERT_TRUE(AddEncodeTask(plain, input, output, nullptr).ok);
    EXPECT_EQ(plain.tasks[0].inputs.size(), 1u);
    EXPECT_EQ(plain.tasks[0].outputOptions.Options, output.Options);
}

// Each case makes one encoder step fail. AddTask failures are prefixed "File open error: " and
// AddInput failures "Cannot do convert, Error: ". A SetOutput failure reports the log text, unless
// the log is only whitespace, in which case the reason is used. Every case must end with
// ClearTasks.
TEST(AddEncodeTask, EachFailureEmptiesTheQueueWithItsMessage)
{
    TInputOptions input{"/in/a.mp4", ""};
    TOutputOptions output;
    output.FileName = "/out/a.mp4";
    struct Case {
        bool addTask, addInput, setOutput;
        QString log;
        QString message;
    } cases[] = {
        {true, false, false, "", "File open error: scripted failure"},
        {false, true, false, "", "Cannot do convert, Error: scripted failure"},
        {false, false, true, "Unknown encoder 'wmv3'\n", "Unknown encoder 'wmv3'\n"},
        {false, false, true, "  \n", "scripted failure"},  // an empty log gives the reason
    };
    for (const Case& c : cases) {
        ScriptedEncoder encoder;
        encoder.failAddTask = c.addTask;
        encoder.failAddInput = c.addInput;
        encoder.failSetOutput = c.setOutput;
        const TInputOptions silent{"4242", "-f waveinput"};
        const EncodeTaskResult r = AddEncodeTask(encoder, input, output, &silent, [&] { return c.log; });
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(encoder.journal.back(), "ClearTasks");
        EXPECT_TRUE(encoder.tasks.empty());
    }
}

// A layer that notes its draws and paints its mark into the top-left pixel.
class MarkLayer : public TLayer {
public:
    // The red value is the id × 10, so layer 3 leaves 30 in the pixel.
    MarkLayer(int id, std::vector<std::string>* log) : id_(id), log_(log) {}
    void Draw(QImage& frame, bool final, int64_t time) override
    {
        log_->push_back(std::to_string(id_) + (final ? " final " : " preview ") + std::to_string(time));
        frame.setPixel(0, 0, qRgb(id_ * 10, 0, 0));
    }
    // FreeLayer deletes the object itself; it must not be used afterwards.
    void FreeLayer() override { delete this; }

private:
    int id_;
    std::vector<std::string>* log_;
};

TEST(DrawBatchFrame, EnabledLayersFromTheLastIndexThenTheEffects)
{
    std::vector<std::string> log;
    LayerList layers;
    // After three Adds, layer 3 is at index 0 and layer 1 at index 2. Drawing from the last index
    // paints 1, skips the disabled 2, then paints 3 on top.
    layers.Add(new MarkLayer(1, &log));  // each Add goes to the top: index 0
    layers.Add(new MarkLayer(2, &log));
    layers.Add(new MarkLayer(3, &log));
    layers.At(1)->Enabled = false;  // layer 2
    VideoEffects effects(7);
    effects.settings.FlipHorizontal = 1;

    std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    // The frame is 4 × 4 pixels with 16 bytes per row. The last field reaches Draw as the time,
    // 40'000 here.
    VideoFrame frame{pixels.data(), 4, 4, 16, 40'000};
    DrawBatchFrame(layers, effects, frame);
    EXPECT_EQ(log, (std::vector<std::string>{"1 final 40000", "3 final 40000"}));
    // Layer 3 drew last at (0, 0); the flip moved its mark to the other end of the row.
    EXPECT_EQ(pixels[0 * 4 + 2], 0);
    EXPECT_EQ(pixels[3 * 4 + 2], 30);
}

TEST(DrawBatchFrame, ThePreviewsFormSkipsTheEffectsOnlyWhileTheyAreBusy)
{
    std::vector<std::string> log;
    LayerList layers;
    layers.Add(new MarkLayer(3, &log));
    VideoEffects effects(7);
    effects.settings.FlipHorizontal = 1;
    auto drawnPicture = [&] {
        std::vector<uint8_t> pixels(4 * 4 * 4, 0);
        VideoFrame frame{pixels.data(), 4, 4, 16, 0};
        // The true argument selects the preview form. It is drawn once while the effects are busy
        // and once after, on a fresh zeroed buffer each time.
        DrawBatchFrame(layers, effects, frame, true);
        return pixels;
    };
    std::vector<uint8_t> whileBusy;
    // The effects window's preview target runs while the effects are being computed.
    effects.setPreviewTarget([&](const QImage&) { whileBusy = drawnPicture(); });
    QImage source(4, 4, QImage::Format_RGB32);
    source.fill(Qt::black);
    // The preview target fires inside this call, so whileBusy is filled while the effects are
    // still working.
    effects.ApplyEffects(source, false);
    ASSERT_FALSE(whileBusy.empty());
    EXPECT_EQ(whileBusy[0 * 4 + 2], 30) << "the layer is drawn, the flip left out";
    const std::vector<uint8_t> idle = drawnPicture();
    EXPECT_EQ(idle[0 * 4 + 2], 0);
    EXPECT_EQ(idle[3 * 4 + 2], 30) << "effects applied when not busy";
}

class SilentTrackEngine : public ::testing::Test {
protected:
    // The whole fixture is skipped when ffprobe is missing. Otherwise it uses the real engine,
    // whose libraries must load for every test.
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("ffprobe").isEmpty()) GTEST_SKIP() << "ffprobe reads the track";
        engine = qvengine_instance();
        ASSERT_TRUE(engine->LoadLibraries({}));
        ASSERT_TRUE(folder.isValid());
    }
    IEngine* engine = nullptr;
    QTemporaryDir folder;
};

// A source without sound gets its silent track from the adapter as the encoder reads it: the
// output carries nearly silent stereo of the source's length plus two seconds, and nothing else
// is written anywhere.
TEST_F(SilentTrackEngine, TheEncoderReadsANearlySilentStereoTrackOfTheLengthWritingNoFile)
{
    const QString source = folder.filePath("mute.avi");
    bool made = false;
    // Makes a one-second MPEG-4 AVI with no audio stream. Without ffmpeg, made stays false and the
    // test fails.
    qvtest::runProgram("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=1", "-an",
                                  "-c:v", "mpeg4", source}, &made);
    ASSERT_TRUE(made);
    const QString output = folder.filePath("mute_(new).mkv");
    // The dispatcher queues the encoder's callbacks on this thread's event loop through receiver,
    // so OnTerminate runs inside the processEvents loop below.
    QObject receiver;
    bool ended = false;
    QString failure;
    TEncoderEvents events;
    // The last exception message is kept for the report. A negative TaskIndex marks the end of the
    // batch and stops the wait.
    events.OnTerminate = [&](const TTerminateInfo& info) {
        if (info.Exception) failure = QString::fromStdString(info.ExceptionMsg);
        if (info.TaskIndex < 0) ended = true;
    };
    auto encoder = engine->CreateEncoder(std::move(events));
    encoder->SetDispatcher([&receiver](std::function<void()> work) {
        QMetaObject::invokeMethod(&receiver, std::move(work), Qt::QueuedConnection);
    });
    SilentTracks tracks(*engine);
    // The silent input is sized for the source's one second.
    const TInputOptions silent = tracks.input(1'000'000);
    TOutputOptions options;
    options.FileName = output.toStdString();
    options.Options = "-c:v mpeg4 -c:a pcm_s16le";
    const TInputOptions input{source.toStdString(), ""};
    ASSERT_TRUE(AddEncodeTask(*encoder, input, options, &silent).ok);
    ASSERT_TRUE(encoder->StartTask(1));
    QDeadlineTimer deadline(60000);
    while (!ended && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    // The folder holds only the source and the output, so the silent track was read from the
    // adapter and never written to disk.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "the source and the output only";

    const QJsonObject stream =
        QJsonDocument::fromJson(qvtest::runProgram("ffprobe", {"-v", "error", "-select_streams", "a", "-show_streams",
                                                               "-of", "json", output}))
            .object()["streams"].toArray().at(0).toObject();
    EXPECT_EQ(stream["channels"].toInt(), 2);
    EXPECT_EQ(stream["sample_rate"].toString(), "44100");
    const QByteArray pcm =
        qvtest::runProgram("ffmpeg", {"-nostdin", "-v", "error", "-i", output, "-map", "0:a", "-f", "s16le", "-"});
    // The tolerance is 5 % of a second of stereo 16-bit audio, 8820 bytes, around the 3 s =
    // 529'200 bytes expected.
    EXPECT_NEAR(double(pcm.size()), double(SilentTrackBytes(1'000'000)), 44100 * 4 * 0.05);
    // Guards the sample loop below from passing on an output with almost no audio.
    ASSERT_GT(pcm.size(), 4000);
    // Every sample is 1: nearly silent, not digital zero.
    for (int at = 0; at < pcm.size(); at += 2) {
        int16_t sample;
        std::memcpy(&sample, pcm.constData() + at, 2);
        ASSERT_EQ(sample, 1) << at;
    }
}

TEST(BatchRunSetUp, SilentTrackForASourceWithoutSoundThenEveryTaskInOrder)
{
    // ScriptedEngine records any encoder it is asked for. An empty list at the end shows the
    // silent track needed none.
    test::ScriptedEngine engine;
    ScriptedEncoder encoder;
    SilentTracks silent(engine);
    std::vector<TList_item> files(3);
    for (int i = 0; i < 3; ++i) {
        files[size_t(i)].FileName = QStringLiteral("/in/f%1.mp4").arg(i);
        // Only file 1 reports no audio channels (-1), so it alone is given the silent track.
        files[size_t(i)].AudioChannels = i == 1 ? -1 : 2;
        files[size_t(i)].Duration = 3'000'000;
    }
    std::vector<int> setUp;
    BatchRun::Callbacks callbacks;
    callbacks.outputOptions = [](const TList_item& source) {
        TOutputOptions o;
        o.FileName = source.FileName.toStdString() + ".out";
        o.Options = " -c:a copy";
        return o;
    };
    callbacks.fileSetUp = [&](int i) { setUp.push_back(i); };
    BatchRun run(encoder, &silent);
    ASSERT_TRUE(run.setUp(files, callbacks).ok);
    // fileSetUp is called once per file, in order, after that file's task is added.
    EXPECT_EQ(setUp, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(encoder.tasks.size(), 3u);
    // The silent track is the adapter itself as the second input: no encoder writes it ahead.
    ASSERT_EQ(encoder.tasks[1].inputs.size(), 2u);
    EXPECT_EQ(encoder.tasks[1].inputs[1].first, "4242");
    EXPECT_EQ(encoder.tasks[1].inputs[1].second.Options, "-f waveinput -ar 44100 -ac 2 -sample_fmt s16");
    EXPECT_EQ(encoder.tasks[1].outputOptions.Options, " -map 0:0 -map 1:0");
    EXPECT_EQ(encoder.tasks[0].outputOptions.Options, " -c:a copy");
    EXPECT_EQ(encoder.tasks[0].inputs.size(), 1u);
    EXPECT_TRUE(engine.encoders.empty());

    ScriptedEncoder refusing;
    refusing.failSetOutput = true;
    BatchRun failing(refusing, &silent);
    setUp.clear();
    // SetOutput fails on the first file, so no fileSetUp call happens and the queue ends empty.
    const EncodeTaskResult r = failing.setUp(files, callbacks);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(setUp.empty());
    EXPECT_TRUE(refusing.tasks.empty());
}

// A set-up asked to stop between two files adds no further task and leaves the queue empty.
TEST(BatchRunSetUp, ACancelBetweenFilesLeavesTheQueueEmpty)
{
    ScriptedEncoder encoder;
    std::vector<TList_item> files(3);
    for (int i = 0; i < 3; ++i) files[size_t(i)].FileName = QStringLiteral("/in/f%1.mp4").arg(i);
    bool cancel = false;
    BatchRun::Callbacks callbacks;
    callbacks.outputOptions = [](const TList_item& source) {
        TOutputOptions o;
        o.FileName = source.FileName.toStdString() + ".out";
        return o;
    };
    // The flag is set after file 0 is set up, so cancelled() is true before file 1. Exactly one
    // AddTask reaches the journal, then the queue is cleared, and the result reports cancelled
    // rather than a plain failure.
    callbacks.fileSetUp = [&](int i) { cancel = i == 0; };
    callbacks.cancelled = [&] { return cancel; };
    BatchRun run(encoder, nullptr);
    const EncodeTaskResult r = run.setUp(files, callbacks);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    // rfind at position 0 is a prefix test: it counts the journal entries that begin with
    // "AddTask".
    EXPECT_EQ(std::count_if(encoder.journal.begin(), encoder.journal.end(),
                            [](const std::string& e) { return e.rfind("AddTask", 0) == 0; }),
              1);
    EXPECT_TRUE(encoder.tasks.empty());
}

TEST(BatchOutputNames, ABatchNeverGivesOneOutputNameTwice)
{
    // No default encoder is guessed; only the AAC encoder name is given.
    class NoEncoders : public EncoderQuery {
        std::string GuessDefaultEncoder(const std::string&, const std::string&) override { return {}; }
        std::string AacEncoderName() override { return "aac"; }
    } encoders;
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString out = home.path() + "/out";
    QDir().mkpath(out);
    // With clip_(new).avi already on disk, the first name handed out must carry _1.
    QFile existing(out + "/clip_(new).avi");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    // The output extension comes from this profile: the .mp4 source also gets .avi.
    const OutputProfile& avi = outputProfile(0);
    OutputSettings settings;
    settings.toNewFolder = true;
    settings.folder = out;  // the closing separator is added
    settings.profileItem = avi.item;
    settings.videoEncoder = {0, avi.videoEncoders.first()};
    settings.audioEncoder = {0, avi.audioEncoders.first()};
    TList_item first;
    first.FileName = "/media/a/clip.avi";
    TList_item second = first;
    second.FileName = "/media/b/clip.mp4";
    BuildEnvironment env;
    env.encoders = &encoders;

    BatchOutputNames names;
    names.begin();
    EXPECT_EQ(QString::fromStdString(names.next(settings, first, env).FileName), out + "/clip_(new_1).avi");
    // A different folder but the same base name still gets the next number, because names are
    // unique within the batch.
    EXPECT_EQ(QString::fromStdString(names.next(settings, second, env).FileName), out + "/clip_(new_2).avi");
    // A new batch starts from what exists on disk: the names never written are given back.
    names.begin();
    EXPECT_FALSE(QFileInfo::exists(out + "/clip_(new_2).avi"));
    EXPECT_EQ(QString::fromStdString(names.next(settings, second, env).FileName), out + "/clip_(new_1).avi");
    // The original folders.
    settings.toNewFolder = false;
    // The source's own folder has no clip_(new).avi, so the plain name is given.
    EXPECT_EQ(QString::fromStdString(names.next(settings, first, env).FileName), "/media/a/clip_(new).avi");
    // Afterwards no _1 file is on disk, while the file the test made itself stays.
    names.releaseAll();
    EXPECT_FALSE(QFileInfo::exists(out + "/clip_(new_1).avi"));
    EXPECT_TRUE(QFileInfo::exists(out + "/clip_(new).avi"));
}

}  // namespace
}  // namespace qv
