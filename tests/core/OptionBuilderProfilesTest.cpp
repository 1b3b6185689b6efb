// Every profile's option set, as the builder makes it, through the real engine: the output
// must open in ffprobe with the profile's codec, size and a plausible frame count.
#include "common/MediaFixtures.h"
#include "core/OptionBuilder.h"
#include "core/Profiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <unistd.h>

namespace {

using namespace qv;

// Runs the program through the shared helper, hands back what it printed when out is given, and
// returns the helper's success flag.
bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    bool ok = false;
    const QByteArray printed = qvtest::runProgram(program, args, &ok);
    if (out) *out = printed;
    return ok;
}

// An odd side picks the mpeg4 encoder and the testsrc source in fixture, and "mpeg4" as the
// recorded codec in clipRecord.
bool isOdd(int w, int h) { return w % 2 || h % 2; }

// A 2-second H.264/AAC clip of the given size (MPEG-4 Part 2 for odd sizes, which H.264 4:2:0
// cannot have), made once and shared by the tests.
QString fixture(int w, int h)
{
    // The folder is named per user id, so fixtures from another account's run are neither reused
    // nor overwritten.
    const QString folder = QDir::tempPath() + QStringLiteral("/qv-profile-fixtures-%1").arg(getuid());
    QDir().mkpath(folder);
    const QString name = folder + QStringLiteral("/clip%1x%2.mp4").arg(w).arg(h);
    // A finished fixture is reused by later tests and runs; only a complete file ever has this
    // name.
    if (QFile::exists(name)) return name;
    // Encoding goes to a name carrying this process id and is renamed when done, so a parallel run
    // never sees a half-written clip under the final name.
    const QString part = name + QStringLiteral(".%1.mp4").arg(QCoreApplication::applicationPid());
    const bool made = run("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     // testsrc2 rounds odd sizes down; testsrc keeps them.
                                     QStringLiteral("%1=s=%2x%3:r=25:d=2")
                                         .arg(isOdd(w, h) ? "testsrc" : "testsrc2")
                                         .arg(w)
                                         .arg(h),
                                     "-f", "lavfi", "-i", "sine=d=2", "-c:v",
                                     isOdd(w, h) ? "mpeg4" : "libx264", "-b:v",
                                     "1000k", "-c:a", "aac", "-shortest", part});
    // A failed encode or rename removes the partial file. If the rename failed because another
    // process already put its copy there, that file still exists and is returned.
    if (!made || !QFile::rename(part, name)) QFile::remove(part);
    // An empty name means no fixture; callers assert it is non-empty.
    return QFile::exists(name) ? name : QString();
}

// Returns the first stream of the given type ("v" or "a") from ffprobe's JSON. An empty object
// means ffprobe failed or the file has no such stream. countFrames decodes the stream so that
// nb_read_frames is filled.
QJsonObject firstStream(const QString& file, const char* type, bool countFrames)
{
    QStringList args{"-v", "error", "-select_streams", QString(type) + ":0", "-show_streams",
                     "-of", "json"};
    if (countFrames) args << "-count_frames";
    QByteArray json;
    if (!run("ffprobe", args << file, &json)) return {};
    const QJsonArray streams = QJsonDocument::fromJson(json).object()["streams"].toArray();
    return streams.isEmpty() ? QJsonObject() : streams.first().toObject();
}

struct Encoded {
    bool finished = false;
    std::string error;
};

// Runs one task and blocks until the batch ends. OnTerminate reports each task with TaskIndex >=
// 0, recording its outcome, and the end of the batch with a negative index, which is what the wait
// looks for. The mutex and condition variable let the callback report from whatever thread the
// engine uses.
Encoded encode(IEngine& engine, const TInputOptions& in, const TOutputOptions& out)
{
    Encoded result;
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    TEncoderEvents events;
    events.OnTerminate = [&](const TTerminateInfo& info) {
        std::lock_guard lock(mutex);
        if (info.TaskIndex >= 0) {
            result.finished = info.Finished;
            result.error = info.ExceptionMsg;
        } else {
            ended = true;
        }
        changed.notify_all();
    };
    // Writes one byte into the first plane of each hooked frame, standing in for layer drawing, so
    // the hook path changes the picture.
    events.OnVideoInputHook = [](int, VideoFrame& frame) {
        if (frame.data) frame.data[0] = 0xff;  // the layers would draw here
    };
    auto encoder = engine.CreateEncoder(std::move(events));
    const int task = encoder->AddTask(in.FileName, in);
    // A negative task index or SetOutput result is failure: LastError is kept and nothing is
    // started.
    if (task < 0 || encoder->SetOutput(task, out.FileName, out) < 0) {
        result.error = encoder->LastError();
        return result;
    }
    encoder->StartTask(1);
    std::unique_lock lock(mutex);
    // Waits at most three minutes for the batch end. On timeout the lock is released before Stop,
    // so an OnTerminate raised while stopping can take it instead of blocking.
    if (!changed.wait_for(lock, std::chrono::minutes(3), [&] { return ended; })) {
        lock.unlock();
        encoder->Stop(true);
        result.error = "the batch did not end";
    }
    return result;
}

// One run: the profile, its norm, the fixture size, and the codec and picture size ffprobe must
// report for the output.
struct ProfileRun {
    const char* name;
    int profile;
    int norm;  // Norm index; -1: the profile's own choice
    int width, height;
    const char* codec;
    int outWidth, outHeight;
};

void PrintTo(const ProfileRun& r, std::ostream* os) { *os << r.name; }

// The tests skip rather than fail when either program is missing from the path.
bool haveFfmpeg()
{
    return !QStandardPaths::findExecutable("ffmpeg").isEmpty() &&
           !QStandardPaths::findExecutable("ffprobe").isEmpty();
}

// The settings the window starts with for the profile, in folder.
OutputSettings startSettings(int profile, int norm, const QString& folder)
{
    const OutputProfile& p = outputProfile(profile);
    // A norm of -1 takes the profile's own selected norm.
    if (norm < 0) norm = p.normSelected;
    OutputSettings s;
    s.folder = folder;
    s.profileItem = p.item;
    s.videoEncoder = {0, p.videoEncoders.first()};
    s.audioEncoder = {0, p.audioEncoders.first()};
    s.norm = {norm, p.norms.at(norm)};
    // 3GP profiles start on item 1, "176x144"; Auto-only profiles start on "Auto"; the others
    // start on "Keep Original".
    s.frameSize = p.sizes == ProfileSizes::ThreeGpp   ? BoxChoice{1, "176x144"}
                  : p.sizes == ProfileSizes::AutoOnly ? BoxChoice{0, "Auto"}
                                                      : BoxChoice{0, "Keep Original"};
    s.frameRate = {0, p.frameRateAutoOnly ? "Auto" : "Keep Original"};
    return s;
}

// The list's record of the fixture clip of that size.
TList_item clipRecord(int width, int height)
{
    // Fills the record with what the list would show for the fixture, with DisplayAspect taken as
    // width over height.
    TList_item src;
    src.FileName = fixture(width, height);
    src.VideoCodec = isOdd(width, height) ? "mpeg4" : "h264";
    src.AudioCodec = "aac";
    src.Width = width;
    src.Height = height;
    src.FrameRateText = "25";
    src.VideoBitRateText = "1000";
    // The large clips take the path of an audio bit rate that is not a whole number (common
    // with variable-rate AAC), where the audio settings are left to the container.
    src.AudioBitRateText = width < 1000 ? "128" : "69.6";
    src.AudioChannels = 1;
    src.DisplayAspect = float(width) / float(height);
    return src;
}

// Builds the options of src with settings and encodes it through the real engine.
TOutputOptions encodeWith(const OutputSettings& settings, const TList_item& src, bool layers,
                          Encoded& done)
{
    IEngine* engine = qvengine_instance();
    if (!engine->LoadLibraries("")) {
        done.error = "the engine did not load";
        return {};
    }
    // Here the real engine answers the encoder questions; the table tests answer them with a fixed
    // map.
    EngineEncoderQuery encoders(*engine);
    BuildEnvironment env;
    env.encoders = &encoders;
    env.layersEnabled = layers;
    env.processorCount = 2;
    const TOutputOptions options = BuildOutputOptions(settings, src, env);
    // The options are returned even on failure, so assertions can print the option text and the
    // output name.
    done = encode(*engine, BuildInputOptions(src), options);
    return options;
}

// Errors the ffmpeg program meets decoding the whole file; empty when it plays to the end.
QString decodingErrors(const QString& file)
{
    // Decodes to the null muxer, so every frame is read and nothing is written. Any error-level
    // stderr line counts; a non-zero exit is prefixed with its code, and a run longer than two
    // minutes is reported as not ending.
    QProcess p;
    p.start("ffmpeg", {"-nostdin", "-v", "error", "-i", file, "-f", "null", "-"});
    if (!p.waitForFinished(120000)) return QStringLiteral("ffmpeg did not end");
    const QString errors = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return p.exitCode() == 0 ? errors : QStringLiteral("exit %1: %2").arg(p.exitCode()).arg(errors);
}

class EveryProfile : public ::testing::TestWithParam<ProfileRun> {};

TEST_P(EveryProfile, WritesAPlayableFile)
{
    const ProfileRun& r = GetParam();
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe make and read the fixtures";
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const TList_item src = clipRecord(r.width, r.height);
    ASSERT_FALSE(src.FileName.isEmpty());
    Encoded done;
    const TOutputOptions options = encodeWith(startSettings(r.profile, r.norm, out.path()), src, true, done);
    // The whole option text is printed on failure, so a broken profile shows what was passed to
    // the engine.
    ASSERT_TRUE(done.finished) << options.Options << "\n" << done.error;

    const QString file = QString::fromStdString(options.FileName);
    const QJsonObject video = firstStream(file, "v", true);
    EXPECT_EQ(video["codec_name"].toString(), r.codec) << options.Options;
    EXPECT_EQ(video["width"].toInt(), r.outWidth);
    EXPECT_EQ(video["height"].toInt(), r.outHeight);
    // nb_read_frames comes back as a JSON string, hence toString before toInt. A missing value
    // reads as 0 and fails the lower bound. The fixture has 2 s at 25 fps, 50 frames, and the
    // range leaves room for profiles that change the rate.
    const int frames = video["nb_read_frames"].toString().toInt();
    EXPECT_GE(frames, 40) << options.Options;
    EXPECT_LE(frames, 65) << options.Options;
    EXPECT_FALSE(firstStream(file, "a", false).isEmpty()) << "no audio track";
}

// Every item of the DVD window's sample-rate box gives the only rate a DVD track may have.
TEST(DiscAudio, DvdTrackIs48000WhateverRateIsChosen)
{
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe make and read the fixtures";
    const TList_item src = clipRecord(320, 240);
    ASSERT_FALSE(src.FileName.isEmpty());
    const QStringList rates = sampleRates();
    for (int i = 0; i < rates.size(); ++i) {
        SCOPED_TRACE(rates[i].toStdString());
        QTemporaryDir out;
        OutputSettings s = startSettings(ProfileDvd, 0, out.path());
        // The item's index and text are set together, as the window's box holds them.
        s.sampleRate = {i, rates[i]};
        Encoded done;
        const TOutputOptions options = encodeWith(s, src, false, done);
        ASSERT_TRUE(done.finished) << options.Options << "\n" << done.error;
        const QJsonObject audio = firstStream(QString::fromStdString(options.FileName), "a", false);
        EXPECT_EQ(audio["codec_name"].toString().toStdString(), "ac3");
        EXPECT_EQ(audio["sample_rate"].toString().toStdString(), "48000") << options.Options;
    }
}

// Every item of every audio box of the VCD window makes a file that plays to its end, with
// the 44100 Hz stereo MP2 track a VCD has (none for volume "0").
TEST(DiscAudio, VcdPlaysWithEveryAudioBoxValue)
{
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe make and read the fixtures";
    const TList_item src = clipRecord(320, 240);
    ASSERT_FALSE(src.FileName.isEmpty());
    struct Box {
        const char* name;
        QStringList items;
        BoxChoice OutputSettings::*choice;
    };
    // Member pointers let one loop set any of the four boxes on the same starting settings.
    const Box boxes[] = {{"channels", audioChannelChoices(), &OutputSettings::audioChannels},
                         {"bit rate", audioBitrates(), &OutputSettings::audioBitrate},
                         {"sample rate", sampleRates(), &OutputSettings::sampleRate},
                         {"volume", volumes(), &OutputSettings::volume}};
    for (const Box& box : boxes) {
        // Item 0 is skipped; each other item is tried alone on otherwise unchanged starting
        // settings.
        for (int i = 1; i < box.items.size(); ++i) {
            SCOPED_TRACE(std::string(box.name) + " " + box.items[i].toStdString());
            QTemporaryDir out;
            OutputSettings s = startSettings(ProfileVcd, 0, out.path());
            s.*box.choice = {i, box.items[i]};
            Encoded done;
            const TOutputOptions options = encodeWith(s, src, false, done);
            ASSERT_TRUE(done.finished) << options.Options << "\n" << done.error;
            const QString file = QString::fromStdString(options.FileName);
            EXPECT_EQ(decodingErrors(file).toStdString(), "") << options.Options;
            const QJsonObject audio = firstStream(file, "a", false);
            // Volume "0" is the one item that removes the audio track, so its check is that
            // ffprobe finds no audio stream.
            if (box.items[i] == QLatin1String("0") && box.choice == &OutputSettings::volume) {
                EXPECT_TRUE(audio.isEmpty());
                continue;
            }
            EXPECT_EQ(audio["codec_name"].toString().toStdString(), "mp2");
            EXPECT_EQ(audio["sample_rate"].toString().toStdString(), "44100") << options.Options;
            EXPECT_EQ(audio["channels"].toInt(), 2) << options.Options;
        }
    }
}

// Most profiles keep the source size. 3GP always gives 176x144, and VCD and DVD take the norm's
// size: PAL 352x288 / 720x576, NTSC 352x240 / 720x480. RealVideo 1 brings 1920x1080 down to
// 1024x576.
const ProfileRun kRuns[] = {
    {"AviSmall", ProfileAvi, -1, 320, 240, "mpeg4", 320, 240},
    {"AviLarge", ProfileAvi, -1, 1920, 1080, "mpeg4", 1920, 1080},
    {"MpgSmall", ProfileMpg, -1, 320, 240, "mpeg1video", 320, 240},
    {"MpgLarge", ProfileMpg, -1, 1920, 1080, "mpeg1video", 1920, 1080},
    {"Mp4Small", ProfileMp4, -1, 320, 240, "h264", 320, 240},
    {"Mp4Large", ProfileMp4, -1, 1920, 1080, "h264", 1920, 1080},
    {"WmvSmall", ProfileWmv, -1, 320, 240, "wmv2", 320, 240},
    {"WmvLarge", ProfileWmv, -1, 1920, 1080, "wmv2", 1920, 1080},
    {"MkvSmall", ProfileMkv, -1, 320, 240, "h264", 320, 240},
    {"MkvLarge", ProfileMkv, -1, 1920, 1080, "h264", 1920, 1080},
    {"MovSmall", ProfileMov, -1, 320, 240, "h264", 320, 240},
    {"MovLarge", ProfileMov, -1, 1920, 1080, "h264", 1920, 1080},
    {"RmSmall", ProfileRm, -1, 320, 240, "rv10", 320, 240},
    {"RmLarge", ProfileRm, -1, 1920, 1080, "rv10", 1024, 576},
    {"ThreeGppSmall", Profile3gp, -1, 320, 240, "h263", 176, 144},
    {"ThreeGppLarge", Profile3gp, -1, 1920, 1080, "h263", 176, 144},
    {"FlvSmall", ProfileFlv, -1, 320, 240, "flv1", 320, 240},
    {"FlvLarge", ProfileFlv, -1, 1920, 1080, "flv1", 1920, 1080},
    {"SwfSmall", ProfileSwf, -1, 320, 240, "flv1", 320, 240},
    {"SwfLarge", ProfileSwf, -1, 1920, 1080, "flv1", 1920, 1080},
    {"VcdPalSmall", ProfileVcd, 0, 320, 240, "mpeg1video", 352, 288},
    {"VcdNtscLarge", ProfileVcd, 1, 1920, 1080, "mpeg1video", 352, 240},
    {"DvdNtscSmall", ProfileDvd, 1, 320, 240, "mpeg2video", 720, 480},
    {"DvdPalLarge", ProfileDvd, 0, 1920, 1080, "mpeg2video", 720, 576},
    // Odd sizes: encoders of 4:2:0 pictures that refuse them get the nearest even size.
    {"AviOdd", ProfileAvi, -1, 333, 187, "mpeg4", 333, 187},
    {"MpgOdd", ProfileMpg, -1, 333, 187, "mpeg1video", 333, 187},
    {"Mp4Odd", ProfileMp4, -1, 333, 187, "h264", 332, 186},
    {"WmvOdd", ProfileWmv, -1, 333, 187, "wmv2", 332, 186},
    {"MkvOdd", ProfileMkv, -1, 333, 187, "h264", 332, 186},
    {"MovOdd", ProfileMov, -1, 333, 187, "h264", 332, 186},
    {"RmOdd", ProfileRm, -1, 333, 187, "rv10", 336, 192},
    {"ThreeGppOdd", Profile3gp, -1, 333, 187, "h263", 176, 144},
    {"FlvOdd", ProfileFlv, -1, 333, 187, "flv1", 333, 187},
    {"SwfOdd", ProfileSwf, -1, 333, 187, "flv1", 333, 187},
    {"VcdOdd", ProfileVcd, 0, 333, 187, "mpeg1video", 352, 288},
    {"DvdOdd", ProfileDvd, 1, 333, 187, "mpeg2video", 720, 480},
};

// Each run is named after its row, so a failing profile shows in the test name.
INSTANTIATE_TEST_SUITE_P(Profiles, EveryProfile, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
