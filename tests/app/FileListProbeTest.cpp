// The file list against the real prober and media made by the ffmpeg program; ffprobe gives
// the values the records must agree with.
#include "app/FileList.h"

#include "common/FileListTestFakes.h"
#include "common/WaitUntil.h"
#include "platform/PromptService.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <cctype>
#include <map>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace qv {
namespace {

QTemporaryDir* g_media = nullptr;

QString mediaPath(const char* name) { return g_media->filePath(QString::fromLatin1(name)); }

DecoderFactory engineDecoders()
{
    return [] {
        IEngine* engine = qvengine_instance();
        engine->LoadLibraries({});
        return engine->CreateDecoder();
    };
}

// ffprobe's values of the first video stream ("v."), first audio stream ("a.") and the
// container ("f."), from one run.
QMap<QString, QString> probeValues(const QString& file)
{
    const QString out = test::runFfprobe(
        {"-of", "flat", "-show_entries",
         "stream=codec_type,codec_name,channels,width,height,bit_rate:format=duration,bit_rate", file});
    QMap<QString, QString> values;
    QMap<QString, QString> typeOfStream;
    QList<QPair<QString, QString>> entries;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        QString value = line.mid(eq + 1);
        value.remove(QLatin1Char('"'));
        const QStringList key = line.left(eq).split(QLatin1Char('.'));
        if (key.value(0) == "format") values["f." + key.value(1)] = value;
        if (key.value(0) == "streams" && key.size() == 4) {
            if (key[3] == "codec_type") typeOfStream[key[2]] = value;
            entries.append({key[2] + "." + key[3], value});
        }
    }
    for (const auto& [k, v] : entries) {
        const QString type = typeOfStream.value(k.section('.', 0, 0)).left(1);
        const QString name = type + "." + k.section('.', 1);
        if (!type.isEmpty() && !values.contains(name)) values[name] = v;
    }
    return values;
}

// The fixtures, each made the first time a test asks for it.
QString fixture(const char* name)
{
    static std::map<std::string, bool> made;
    if (!g_media) g_media = new QTemporaryDir;
    const QString path = mediaPath(name);
    auto it = made.find(name);
    if (it != made.end()) return it->second ? path : QString();

    const QStringList video320{"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=2"};
    const QStringList sine{"-f", "lavfi", "-i", "sine=d=2"};
    const std::map<std::string, QStringList> recipes{
        {"h264.mp4", video320 + sine + QStringList{"-c:v", "libx264", "-c:a", "aac", "-ac", "2"}},
        {"mpeg4.avi", video320 + sine + QStringList{"-c:v", "mpeg4", "-c:a", "mp2"}},
        {"silent.mp4", {"-f", "lavfi", "-i", "testsrc2=s=240x320:r=30000/1001:d=1", "-an", "-c:v", "libx264"}},
        {"surround.mp4", {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=1", "-f", "lavfi", "-i", "sine=d=1",
                          "-af", "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:v", "libx264", "-c:a", "aac"}},
        {"sound.m4a", {"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac"}},
        // One picture lasting 35 ms.
        {"short.avi", {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=200/7", "-frames:v", "1", "-c:v", "mpeg4"}},
    };
    bool ok = false;
    if (auto recipe = recipes.find(name); recipe != recipes.end()) {
        ok = test::runFfmpeg(recipe->second + QStringList{path});
    } else {
        QFile text(path);
        ok = text.open(QIODevice::WriteOnly) && text.write("not a video\n") > 0;
    }
    made[name] = ok;
    return ok ? path : QString();
}

class FileListProbeTest : public ::testing::Test {
protected:
    // The add, then the wait for its end (the rows come in after the add has returned).
    [[nodiscard]] bool settled()
    {
        return test::waitUntil([&] { return !list.busy(); }, 60000);
    }

    // What an add says of a pipe that gave no answer within the 2 s limit.
    static QString timeOutMessage(const QString& pipe)
    {
        return "Quorvel does not recognizing file: 1\r\r" + pipe + " (no answer from the file within 2 s)\r";
    }

    // Lets an abandoned probe end: a writer that closes at once gives it an empty stream.
    static void releasePipe(const QString& pipe)
    {
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }

    FakePromptService prompts;
    FileList list{engineDecoders()};
};

struct FixtureCase {
    const char* file;
    const char* videoCodec;
    const char* audioCodec;
    int channels;
    const char* frameRate;
};

class FileListFixtureTest : public FileListProbeTest,
                            public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(FileListFixtureTest, RecordAgreesWithFfprobe)
{
    const FixtureCase& c = GetParam();
    const QString file = fixture(c.file);
    ASSERT_FALSE(file.isEmpty()) << "the ffmpeg program could not make " << c.file;
    list.addFiles({file});
    ASSERT_TRUE(settled());
    ASSERT_EQ(list.count(), 1) << (prompts.shown.empty() ? "" : prompts.shown[0].text.toStdString());
    const TList_item& r = list.at(0);

    const QMap<QString, QString> p = probeValues(file);

    EXPECT_EQ(r.VideoCodec, p["v.codec_name"]);
    EXPECT_EQ(r.VideoCodec, c.videoCodec);
    EXPECT_EQ(r.AudioCodec, c.audioCodec);
    EXPECT_EQ(r.AudioCodec, p.value("a.codec_name"));
    EXPECT_EQ(r.AudioChannels, c.channels);
    if (c.channels > 0) {
        EXPECT_EQ(QString::number(r.AudioChannels), p["a.channels"]);
    }
    EXPECT_EQ(QString::number(r.Width), p["v.width"]);
    EXPECT_EQ(QString::number(r.Height), p["v.height"]);
    EXPECT_EQ(r.FrameRateText, c.frameRate);

    const double seconds = p["f.duration"].toDouble();
    EXPECT_NEAR(double(r.Duration), seconds * 1e6, 1000.0);
    const int whole = int(seconds + 0.005);
    EXPECT_EQ(r.DurationText, QStringLiteral("00:00:%1").arg(whole, 2, 10, QLatin1Char('0')));

    const double bytes = QFileInfo(file).size();
    EXPECT_EQ(r.SizeText, QString::asprintf("%.2f KB", bytes / 1024));

    // The stream's rate when it is known and plausible, else the file's; 200 to 5000 or 1000.
    const qint64 streamRate = p["v.bit_rate"].toLongLong();
    const qint64 fileRate = p["f.bit_rate"].toLongLong();
    qint64 kbps = (streamRate > 1000 && streamRate < 5000000) ? streamRate / 1000 : fileRate / 1000;
    if (kbps < 200 || kbps > 5000) kbps = 1000;
    EXPECT_EQ(r.VideoBitRateText, QString::number(kbps));

    if (c.channels > 0)
        EXPECT_NEAR(r.AudioBitRateText.toDouble(), p["a.bit_rate"].toDouble() / 1000.0, 0.001);
    else
        EXPECT_EQ(r.AudioBitRateText, "128");

    ASSERT_EQ(r.Thumbnail.size(), QSize(100, 80));
    EXPECT_EQ(r.Thumbnail.format(), QImage::Format_RGB888);
    // Letterboxed or pillarboxed on black, with the picture in the middle.
    EXPECT_EQ(r.Thumbnail.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_NE(r.Thumbnail.pixelColor(50, 40), QColor(Qt::black));
}

INSTANTIATE_TEST_SUITE_P(
    Media, FileListFixtureTest,
    ::testing::Values(FixtureCase{"h264.mp4", "h264", "aac", 2, "25"},
                      FixtureCase{"mpeg4.avi", "mpeg4", "mp2", 1, "25"},
                      FixtureCase{"silent.mp4", "h264", "", -1, "29.97"},
                      FixtureCase{"surround.mp4", "h264", "aac", 6, "25"}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) {
        std::string name = info.param.file;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(FileListProbeTest, ThirtyFiveMillisecondFileIsNotRecognised)
{
    const QString file = fixture("short.avi");
    ASSERT_FALSE(file.isEmpty());
    ASSERT_EQ(probeValues(file)["f.duration"], "0.035000");
    list.addFiles({file});
    ASSERT_TRUE(settled());
    EXPECT_EQ(list.count(), 0);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text,
              "Quorvel does not recognizing file: 1\r\r" + file + " (too short, or its length cannot be read)\r")
        << prompts.shown[0].text.toStdString();
}

TEST_F(FileListProbeTest, DroppedFolderAndTextFileAreNotRecognised)
{
    ASSERT_FALSE(fixture("notes.txt").isEmpty() || fixture("h264.mp4").isEmpty());
    list.addDropped({QUrl::fromLocalFile(g_media->path()), QUrl::fromLocalFile(mediaPath("notes.txt")),
                     QUrl::fromLocalFile(mediaPath("h264.mp4"))});
    ASSERT_TRUE(settled());
    EXPECT_EQ(list.count(), 1);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "Quorvel does not recognizing files (2):\r\r" + g_media->path() +
                                         " (a folder, not a file)\r" + mediaPath("notes.txt") +
                                         " (damaged or incomplete, or not a video file)\r")
        << prompts.shown[0].text.toStdString();
}

// Each file the list cannot take is named with why, in the user's words.
TEST_F(FileListProbeTest, TheNotRecognisedMessageSaysWhyOfEachFile)
{
    const QString whole = fixture("h264.mp4");
    ASSERT_FALSE(whole.isEmpty() || fixture("sound.m4a").isEmpty());
    QFile wholeFile(whole);
    ASSERT_TRUE(wholeFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = wholeFile.readAll();
    auto write = [](const QString& path, const QByteArray& content) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    };
    ASSERT_TRUE(write(mediaPath("empty.mp4"), {}));
    // The index of an MP4 written by the ffmpeg program is at its end: the first half has none.
    ASSERT_TRUE(write(mediaPath("half.mp4"), bytes.left(bytes.size() / 2)));
    struct Case {
        const char* file;
        const char* cause;
    } cases[] = {
        {"gone.mp4", "no such file"},
        {"empty.mp4", "file is empty"},
        {"half.mp4", "damaged or incomplete, or not a video file"},
        {"sound.m4a", "no video stream"},
    };
    for (const Case& c : cases) {
        prompts.shown.clear();
        list.addFiles({mediaPath(c.file)});
        ASSERT_TRUE(settled());
        EXPECT_EQ(list.count(), 0) << c.file;
        ASSERT_EQ(prompts.shown.size(), 1u) << c.file;
        EXPECT_EQ(prompts.shown[0].text, "Quorvel does not recognizing file: 1\r\r" + mediaPath(c.file) + " (" +
                                             QString::fromLatin1(c.cause) + ")\r")
            << prompts.shown[0].text.toStdString();
    }
}

TEST_F(FileListProbeTest, PipeThatNeverDeliversIsNotRecognised)
{
    // Opening a named pipe blocks the prober until a writer comes: the probe's time limit
    // reports it and the next file is still added.
    ASSERT_FALSE(fixture("h264.mp4").isEmpty());
    const QString pipe = mediaPath("stuck.mp4");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    list.setProbeTimeout(2000);
    list.addFiles({pipe, mediaPath("h264.mp4")});
    ASSERT_TRUE(settled());
    EXPECT_EQ(list.count(), 1);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, timeOutMessage(pipe)) << prompts.shown[0].text.toStdString();
    releasePipe(pipe);
}

// The probe runs on a pool thread: the add returns at once, the window's own timers go on
// firing while the prober is stuck in the system, and the time limit's message still comes.
TEST_F(FileListProbeTest, WindowKeepsAnsweringWhileAStalledSourceIsProbed)
{
    // Opening a named pipe that has no writer blocks below the engine's own stall guard.
    QTemporaryDir folder;
    const QString pipe = folder.filePath(QStringLiteral("stalled.mp4"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    list.setProbeTimeout(2000);
    int ticksWhileAdding = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (list.busy()) ++ticksWhileAdding;
    });
    ticker.start(10);
    list.addFiles({pipe});
    const bool returnedWhileProbing = list.busy() && list.count() == 0;
    ASSERT_TRUE(settled());
    EXPECT_TRUE(returnedWhileProbing);
    EXPECT_GE(ticksWhileAdding, 3);
    EXPECT_EQ(list.count(), 0);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, timeOutMessage(pipe)) << prompts.shown[0].text.toStdString();
    releasePipe(pipe);
}

}  // namespace
}  // namespace qv
