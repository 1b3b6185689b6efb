// Every profile's option set, as the builder makes it, through the real engine: the output
// must open in ffprobe with the profile's codec, size and a plausible frame count.
#include "output/OptionBuilder.h"
#include "output/Profiles.h"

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

// Returns false if the program does not finish within two minutes or exits non-zero. Standard
// output is copied only on success.
bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) return false;
    if (out) *out = p.readAllStandardOutput();
    return true;
}

// A 2-second H.264/AAC clip of the given size, made once and shared by the tests.
QString fixture(int w, int h)
{
    // The user id in the folder name keeps fixtures separate per user, while later runs by the
    // same user reuse them.
    const QString folder = QDir::tempPath() + QStringLiteral("/qv-profile-fixtures-%1").arg(getuid());
    QDir().mkpath(folder);
    const QString name = folder + QStringLiteral("/clip%1x%2.mp4").arg(w).arg(h);
    if (QFile::exists(name)) return name;
    // The clip is written under a name carrying the process id and renamed into place afterwards.
    // Another test process never picks up a half-written file, because the final name only appears
    // through the rename.
    const QString part = name + QStringLiteral(".%1.mp4").arg(QCoreApplication::applicationPid());
    const bool made = run("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     QStringLiteral("testsrc2=s=%1x%2:r=25:d=2").arg(w).arg(h),
                                     "-f", "lavfi", "-i", "sine=d=2", "-c:v", "libx264", "-b:v",
                                     "1000k", "-c:a", "aac", "-shortest", part});
    // If making the clip or the rename fails, the partial file is removed. The clip still counts
    // as made if the final name exists, for example when another process renamed its copy first.
    if (!made || !QFile::rename(part, name)) QFile::remove(part);
    return QFile::exists(name) ? name : QString();
}

// Returns ffprobe's description of the file's first stream of the given type ("v" or "a"). It
// gives an empty object when ffprobe fails or the file has no such stream.
QJsonObject firstStream(const QString& file, const char* type, bool countFrames)
{
    QStringList args{"-v", "error", "-select_streams", QString(type) + ":0", "-show_streams",
                     "-of", "json"};
    // -count_frames makes ffprobe decode the stream and fill in nb_read_frames, which the
    // frame-count checks need.
    if (countFrames) args << "-count_frames";
    QByteArray json;
    if (!run("ffprobe", args << file, &json)) return {};
    const QJsonArray streams = QJsonDocument::fromJson(json).object()["streams"].toArray();
    return streams.isEmpty() ? QJsonObject() : streams.first().toObject();
}

// Holds what the task's terminate report said; error also takes setup failures and the timeout.
struct Encoded {
    bool finished = false;
    std::string error;
};

// Runs one task and blocks until the encoder reports the end of the whole batch. Both a task's
// finished flag and the batch end come through the same OnTerminate callback.
Encoded encode(IEngine& engine, const TInputOptions& in, const TOutputOptions& out)
{
    Encoded result;
    auto encoder = engine.CreateEncoder();
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    encoder->OnTerminate = [&](const TTerminateInfo& info) {
        std::lock_guard lock(mutex);
        // A report with a task index of zero or more describes the task. A negative index marks
        // the end of the batch, which the wait below looks for.
        if (info.TaskIndex >= 0) {
            result.finished = info.Finished;
            result.error = info.ExceptionMsg;
        } else {
            ended = true;
        }
        changed.notify_all();
    };
    // Each frame passes through a hook that writes into its first plane, when that plane is
    // present.
    encoder->OnVideoInputHook = [](int, VideoFrame& frame) {
        if (frame.data) frame.data[0] = 0xff;  // the layers would draw here
    };
    const int task = encoder->AddTask(in.FileName, in);
    // AddTask and SetOutput report failure with a negative value; the reason comes from LastError.
    if (task < 0 || encoder->SetOutput(task, out.FileName, out) < 0) {
        result.error = encoder->LastError();
        return result;
    }
    encoder->StartTask(1);
    std::unique_lock lock(mutex);
    // The wait gives up after three minutes. The lock is released before Stop, so a callback fired
    // while stopping can still take the mutex.
    if (!changed.wait_for(lock, std::chrono::minutes(3), [&] { return ended; })) {
        lock.unlock();
        encoder->Stop(true);
        result.error = "the batch did not end";
    }
    return result;
}

// One case: the input clip's size, and the codec and frame size ffprobe should find in the output.
struct ProfileRun {
    const char* name;
    int profile;
    int norm;  // Norm index; -1: the profile's own choice
    int width, height;
    const char* codec;
    int outWidth, outHeight;
};

// Makes gtest print a case by its name rather than as raw bytes.
void PrintTo(const ProfileRun& r, std::ostream* os) { *os << r.name; }

class EveryProfile : public ::testing::TestWithParam<ProfileRun> {};

TEST_P(EveryProfile, WritesAPlayableFile)
{
    const ProfileRun& r = GetParam();
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty() ||
        QStandardPaths::findExecutable("ffprobe").isEmpty())
        GTEST_SKIP() << "ffmpeg and ffprobe make and read the fixtures";
    const QString clip = fixture(r.width, r.height);
    ASSERT_FALSE(clip.isEmpty());
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());

    IEngine* engine = qvengine_instance();
    ASSERT_TRUE(engine->LoadLibraries(""));
    EngineEncoderQuery encoders(*engine);

    const OutputProfile& p = outputProfile(r.profile);
    // For example, DvdNtscSmall has a norm of 1, so the profile's NTSC entry is used. The rows
    // with -1 take normSelected.
    const int norm = r.norm < 0 ? p.normSelected : r.norm;
    OutputSettings s;
    s.folder = out.path();
    s.profileItem = p.item;
    // Each setting uses index 0 in its box and the profile's first listed encoder name.
    s.videoEncoder = {0, p.videoEncoders.first()};
    s.audioEncoder = {0, p.audioEncoders.first()};
    s.norm = {norm, p.norms.at(norm)};
    // 3GP profiles get 176x144, at index 1 of their size list. AutoOnly profiles get "Auto", and
    // all others get "Keep Original".
    s.frameSize = p.sizes == ProfileSizes::ThreeGpp   ? BoxChoice{1, "176x144"}
                  : p.sizes == ProfileSizes::AutoOnly ? BoxChoice{0, "Auto"}
                                                      : BoxChoice{0, "Keep Original"};
    s.frameRate = {0, p.frameRateAutoOnly ? "Auto" : "Keep Original"};

    TList_item src;
    src.FileName = clip;
    src.VideoCodec = "h264";
    src.AudioCodec = "aac";
    src.Width = r.width;
    src.Height = r.height;
    src.FrameRateText = "25";
    src.VideoBitRateText = "1000";
    // The large clips take the path of an audio bit rate that is not a whole number (common
    // with variable-rate AAC), where the audio settings are left to the container.
    src.AudioBitRateText = r.width < 1000 ? "128" : "69.6";
    src.AudioChannels = 1;
    src.DisplayAspect = float(r.width) / float(r.height);

    BuildEnvironment env;
    env.encoders = &encoders;
    env.layersEnabled = true;
    // Two processors are given so the result does not depend on the machine running the test.
    env.processorCount = 2;
    const TOutputOptions options = BuildOutputOptions(s, src, env);
    const Encoded done = encode(*engine, BuildInputOptions(src), options);
    ASSERT_TRUE(done.finished) << options.Options << "\n" << done.error;

    const QString file = QString::fromStdString(options.FileName);
    const QJsonObject video = firstStream(file, "v", true);
    EXPECT_EQ(video["codec_name"].toString(), r.codec) << options.Options;
    EXPECT_EQ(video["width"].toInt(), r.outWidth);
    EXPECT_EQ(video["height"].toInt(), r.outHeight);
    // ffprobe's JSON gives nb_read_frames as a string, so it is read as text and converted.
    const int frames = video["nb_read_frames"].toString().toInt();
    // Two seconds at 25 fps is 50 frames. The range 40 to 65 also covers profiles that change the
    // rate, such as NTSC at 29.97, which gives about 60.
    EXPECT_GE(frames, 40) << options.Options;
    EXPECT_LE(frames, 65) << options.Options;
    EXPECT_FALSE(firstStream(file, "a", false).isEmpty()) << "no audio track";
}

// Most profiles keep the input size. RM turns 1920x1080 into 1024x576, and 3GP always gives
// 176x144. VCD and DVD use their norm's size: PAL 352x288 or 720x576, NTSC 352x240 or 720x480.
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
};

// Names each instance after its row, for example
// Profiles/EveryProfile.WritesAPlayableFile/AviSmall.
INSTANTIATE_TEST_SUITE_P(Profiles, EveryProfile, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
