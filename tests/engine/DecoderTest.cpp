// The prober against ffprobe on the same files.
#include "engine/EngineApi.h"
#include "engine/EncoderHarness.h"
#include "engine/EngineInternal.h"
#include "engine/FileInfoText.h"
#include "common/MediaFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>


#include <cmath>

using namespace qvtest;

namespace {

// Every test shares the one engine instance; loading its libraries is repeated on each call with
// an empty list.
qv::IEngine& engine()
{
    qv::IEngine* e = qvengine_instance();
    e->LoadLibraries({});
    return *e;
}

// Rounds seconds to whole microseconds before formatting, so an ffprobe duration of 2.0 becomes
// 2000000 µs.
std::string expectedDuration(double seconds)
{
    return qv::engine::durationText(int64_t(std::llround(seconds * 1e6)));
}

// Returns an empty string when no line starts with the prefix, which then makes the following
// checks fail rather than crash.
QString lineStartingWith(const QStringList& lines, const QString& prefix)
{
    for (const QString& l : lines)
        if (l.startsWith(prefix)) return l;
    return {};
}

}  // namespace

TEST(DecoderInfoText, SizeAndDurationFormats)
{
    struct Case {
        int64_t value;
        const char* size;
    } sizes[] = {{0, "0 Byte"}, {1024, "1024 Byte"}, {1025, "1.00 KB"}, {1048576, "1024.00 KB"},
                 {1572864, "1.50 MB"}, {1073741824, "1024.00 MB"}, {3221225472, "3.00 GB"}};
    for (const auto& c : sizes) EXPECT_EQ(qv::engine::fileSizeText(c.value), c.size) << c.value;

    // Durations are shown as if 5 ms were added and the rest cut to whole milliseconds: 35000 µs
    // gives 40, 34999 gives 39, and 3723004000 µs, which is 1 h 2 min 3.004 s, ends in .009; a
    // negative value reads N/A.
    struct DurationCase {
        int64_t us;
        const char* text;
    } durations[] = {{35000, "00:00:00.040"}, {34999, "00:00:00.039"}, {36000, "00:00:00.041"},
                     {3723004000, "01:02:03.009"}, {-1, "N/A"}};
    for (const auto& c : durations) EXPECT_EQ(qv::engine::durationText(c.us), c.text) << c.us;
}

// Each file's info text is checked line by line against ffprobe's format and stream fields for the
// same file.
TEST(DecoderInfoText, MatchesFfprobeFieldByField)
{
    for (const std::string& file : {h264Mp4(), noAudioMp4(), surroundMkv(), mpeg4Avi(), lateStartTs(), shortWav()}) {
        SCOPED_TRACE(file);
        ASSERT_FALSE(file.empty());
        auto decoder = engine().CreateDecoder();
        ASSERT_TRUE(decoder->LoadFile(file, {}));
        const QString text = QString::fromStdString(decoder->FileInfoText());
        // Counting CR LF against LF makes sure no line ends in a bare LF.
        ASSERT_TRUE(text.endsWith("\r\n"));
        EXPECT_EQ(text.count("\r\n"), text.count("\n")) << "every line ends with CR LF";
        const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
        const QJsonObject probed = probe(file);
        const QJsonObject format = probed["format"].toObject();

        EXPECT_EQ(lines.value(0), "File Name: " + QString::fromStdString(file));
        EXPECT_EQ(lines.value(1).toStdString(),
                  "File Size: " + qv::engine::fileSizeText(QFileInfo(QString::fromStdString(file)).size()));
        // The duration line starts with the formatted duration, shows a start time with six
        // decimals when ffprobe reports one, and ends with the bit rate in whole kb/s, the byte
        // rate divided by 1000 with the rest dropped.
        const QString durationLine = lineStartingWith(lines, "Duration: ");
        EXPECT_TRUE(durationLine.startsWith(QString::fromStdString(
            "Duration: " + expectedDuration(format["duration"].toString().toDouble()))))
            << durationLine.toStdString();
        const QString bitrate = format["bit_rate"].toString();
        EXPECT_TRUE(durationLine.endsWith(", bitrate: " + QString::number(bitrate.toLongLong() / 1000) + " kb/s"))
            << durationLine.toStdString();
        if (format.contains("start_time")) {
            const double start = format["start_time"].toString().toDouble();
            EXPECT_TRUE(durationLine.contains(QString(", start: %1,").arg(start, 0, 'f', 6)))
                << durationLine.toStdString();
        }

        // One "  Stream #" line is expected per probed stream.
        const QJsonArray streams = probed["streams"].toArray();
        int streamLines = 0;
        for (const QString& l : lines) streamLines += l.startsWith("  Stream #") ? 1 : 0;
        EXPECT_EQ(streamLines, streams.size());
        for (const QJsonValue& v : streams) {
            const QJsonObject s = v.toObject();
            const QString kind = s["codec_type"] == "video" ? "Video: " : "Audio: ";
            const QString line = lineStartingWith(lines, QString("  Stream #%1").arg(s["index"].toInt()));
            // The pattern allows an optional hexadecimal stream id in brackets and a language in
            // parentheses before the kind and codec name; a comma is added to the line so a codec
            // name that ends the line still meets the closing space-or-comma.
            const QRegularExpression form(QString("^  Stream #%1(\\[0x[0-9a-f]+\\])?(\\([a-z]+\\))?: %2%3[ ,]")
                                              .arg(s["index"].toInt())
                                              .arg(kind, s["codec_name"].toString()));
            EXPECT_TRUE(form.match(line + ",").hasMatch()) << line.toStdString();
        }
    }
}

// The 35 ms WAV shows the same rounding in the real info text: "Duration: " takes 10 characters,
// and the 12 after them are hh:mm:ss.mmm.
TEST(DecoderInfoText, ThirtyFiveMillisecondsReadsAsForty)
{
    auto decoder = engine().CreateDecoder();
    ASSERT_TRUE(decoder->LoadFile(shortWav(), {}));
    const std::string text = decoder->FileInfoText();
    const size_t p = text.find("Duration:");
    ASSERT_NE(p, std::string::npos);
    EXPECT_EQ(text.substr(p + 10, 12), "00:00:00.040");
}

// The stream records match ffprobe: duration in microseconds, the frame rate compared as a ratio,
// and bit rates only where ffprobe reports them; a file without audio gives -1 in every audio
// field.
TEST(DecoderRecords, MatchFfprobe)
{
    for (const std::string& file : {h264Mp4(), noAudioMp4(), surroundMkv(), mpeg4Avi()}) {
        SCOPED_TRACE(file);
        auto decoder = engine().CreateDecoder();
        ASSERT_TRUE(decoder->LoadFile(file, {}));
        const qv::TStreamRecords r = decoder->StreamRecords();
        const QJsonObject probed = probe(file);
        EXPECT_EQ(r.Duration, std::llround(probed["format"].toObject()["duration"].toString().toDouble() * 1e6));
        const QJsonObject v = streamOf(probed, "video");
        EXPECT_EQ(r.VideoWidth, v["width"].toInt());
        EXPECT_EQ(r.VideoHeight, v["height"].toInt());
        const QStringList rate = v["avg_frame_rate"].toString().split('/');
        EXPECT_EQ(double(r.VideoFrameRateNum) / r.VideoFrameRateDen, rate[0].toDouble() / rate[1].toDouble());
        // All four fixtures are expected to have a 4:3 display aspect.
        EXPECT_NEAR(r.VideoDisplayAspect, 4.0 / 3.0, 1e-9);
        if (v.contains("bit_rate")) {
            EXPECT_EQ(r.VideoBitRate, v["bit_rate"].toString().toLongLong());
        }
        const QJsonObject a = streamOf(probed, "audio");
        if (a.isEmpty()) {
            EXPECT_EQ(r.AudioChannels, -1);
            EXPECT_EQ(r.AudioBitRate, -1);
            EXPECT_EQ(r.AudioSampleRate, -1);
        } else {
            EXPECT_EQ(r.AudioChannels, a["channels"].toInt());
            EXPECT_EQ(r.AudioSampleRate, a["sample_rate"].toString().toInt());
            if (a.contains("bit_rate")) {
                EXPECT_EQ(r.AudioBitRate, a["bit_rate"].toString().toLongLong());
            }
        }
    }
}

// Each picture's time is its ffprobe time minus the file's start time, in microseconds within 1;
// after the last picture the decoder reports end of stream and decodes nothing more.
TEST(DecoderDecode, EveryPictureInOrderWithTimesFromTheFileStart)
{
    for (const std::string& file : {h264Mp4(), mpeg4Avi(), lateStartTs()}) {
        SCOPED_TRACE(file);
        const double start = probe(file)["format"].toObject()["start_time"].toString().toDouble();
        const std::vector<double> times = videoFrameTimes(file);
        auto decoder = engine().CreateDecoder();
        ASSERT_TRUE(decoder->LoadFile(file, {}));
        size_t n = 0;
        while (decoder->Decode(-1)) {
            ASSERT_LT(n, times.size());
            EXPECT_NEAR(decoder->FramePTS(), (times[n] - start) * 1e6, 1.0) << "picture " << n;
            ++n;
        }
        EXPECT_EQ(n, times.size());
        EXPECT_TRUE(decoder->EndOfStream());
        EXPECT_FALSE(decoder->Decode(-1));
    }
}

// Run on a fresh decoder and again after one picture has been decoded, each seek must land on the
// first picture at or after the target, found with lower_bound on the sorted times.
TEST(DecoderSeek, LandsOnTheFirstPictureAtOrAfterTheTime)
{
    // Seeking first is how a preview starts; a probe takes the first picture, then seeks.
    for (bool firstPictureBefore : {false, true})
    for (const std::string& file : {h264Mp4(), mpeg4Avi(), lateStartTs()}) {
        SCOPED_TRACE(file + (firstPictureBefore ? ", after the first picture" : ""));
        const double start = probe(file)["format"].toObject()["start_time"].toString().toDouble();
        std::vector<int64_t> times;
        for (double t : videoFrameTimes(file)) times.push_back(std::llround((t - start) * 1e6));
        auto decoder = engine().CreateDecoder();
        ASSERT_TRUE(decoder->LoadFile(file, {}));
        if (firstPictureBefore) {
            ASSERT_TRUE(decoder->Decode(-1));
        }
        // The targets go backwards as well as forwards, include one microsecond past a whole
        // second, and end one microsecond before the last picture, which must still be found.
        for (int64_t target : {int64_t(1'530'000), int64_t(0), int64_t(960'000), int64_t(1'000'001), times.back() - 1}) {
            const auto expected = std::lower_bound(times.begin(), times.end(), target);
            ASSERT_NE(expected, times.end());
            ASSERT_TRUE(decoder->Seek(qv::SeekAccurate, target)) << target;
            EXPECT_NEAR(decoder->FramePTS(), *expected, 1.0) << target;
            // The next Decode delivers the picture the seek landed on.
            ASSERT_TRUE(decoder->Decode(-1));
            EXPECT_NEAR(decoder->FramePTS(), *expected, 1.0) << target;
        }
        // A target half a second past the last picture fails, clears the frame time to -1 and
        // leaves nothing to decode.
        EXPECT_FALSE(decoder->Seek(qv::SeekAccurate, times.back() + 500'000));
        EXPECT_EQ(decoder->FramePTS(), -1);
        EXPECT_FALSE(decoder->Decode(-1));
    }
}

// A solid red 64 × 48 FFV1 clip in 4:4:4, so no chroma subsampling blurs the colour being checked.
TEST(DecoderBitmap, CopiesTheDecodedPictureAsBgra)
{
    const std::string red = fixture("red.avi", {"-f", "lavfi", "-i", "color=c=0xFF0000:size=64x48:rate=10:duration=1",
                                                "-c:v", "ffv1", "-pix_fmt", "yuv444p"});
    auto decoder = engine().CreateDecoder();
    ASSERT_TRUE(decoder->LoadFile(red, {}));
    qv::FrameBuffer frame;
    // Copying fails until a picture has been decoded.
    EXPECT_FALSE(decoder->CopyToBitmap(frame)) << "no picture decoded yet";
    ASSERT_TRUE(decoder->Decode(-1));
    decoder->SetBitsPixel(32);
    ASSERT_TRUE(decoder->CopyToBitmap(frame));
    EXPECT_EQ(frame.width, 64);
    EXPECT_EQ(frame.height, 48);
    // At width 64 the rows need no padding: 64 × 4 = 256 bytes.
    EXPECT_EQ(frame.stride, 64 * 4);
    // Pixel (30, 20) starts at byte 20 × 256 + 30 × 4 = 5240, in blue, green, red, alpha order;
    // the small tolerances allow for the round trip through YUV.
    const uint8_t* px = frame.pixels.data() + 20 * frame.stride + 30 * 4;
    EXPECT_LE(px[0], 3);    // blue
    EXPECT_LE(px[1], 3);    // green
    EXPECT_GE(px[2], 252);  // red
    EXPECT_EQ(px[3], 255);  // alpha
}

// Without a file every query fails or returns its empty value and "file not loaded." is logged;
// closing a loaded file brings the same state back.
TEST(DecoderWithoutFile, QueriesFailAndLogFileNotLoaded)
{
    qvtest::LogLines log;
    auto decoder = engine().CreateDecoder();
    EXPECT_FALSE(decoder->Decode(-1));
    EXPECT_EQ(decoder->FileInfoText(), "");
    EXPECT_EQ(decoder->StreamRecords().Duration, -1);
    EXPECT_FALSE(decoder->Seek(0, 0));
    EXPECT_EQ(decoder->FramePTS(), -1);
    EXPECT_TRUE(log.contains("file not loaded."));
    ASSERT_TRUE(decoder->LoadFile(h264Mp4(), {}));
    decoder->CloseFile();
    EXPECT_FALSE(decoder->FileLoaded());
    EXPECT_FALSE(decoder->Decode(-1));
}

TEST(DecoderHostileInput, UnreadableAndDamagedFilesNeverCrash)
{
    // 200000 bytes of computed noise saved with an MP4 name.
    const std::string garbage = tempPath("garbage.mp4");
    {
        QFile f(QString::fromStdString(garbage));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray bytes(200000, 0);
        for (int i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919) ^ (i >> 3));
        f.write(bytes);
    }
    auto decoder = engine().CreateDecoder();
    EXPECT_FALSE(decoder->LoadFile(garbage, {}));
    EXPECT_FALSE(decoder->LoadFile(tempPath("missing.avi"), {}));
    // A failed load leaves a message in LastError.
    EXPECT_FALSE(decoder->LastError().empty());

    // An AVI whose middle is overwritten: damaged packets are skipped, decoding goes on.
    const std::string damaged = tempPath("damaged.avi");
    // QFile::copy will not overwrite, so a copy left by an earlier run is removed first.
    QFile::remove(QString::fromStdString(damaged));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(mpeg4Avi()), QString::fromStdString(damaged)));
    {
        QFile f(QString::fromStdString(damaged));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        // From a quarter to three quarters of the file, 11 bytes are written every 997 bytes, so
        // the header and the ending stay whole.
        for (qint64 pos = size / 4; pos < size * 3 / 4; pos += 997) {
            f.seek(pos);
            f.write("\xff\x00\x13\x37garbage", 11);
        }
    }
    ASSERT_TRUE(decoder->LoadFile(damaged, {}));
    int pictures = 0;
    while (decoder->Decode(-1)) ++pictures;
    // Decoding carries on past the damage, gives more than five pictures and still reaches the end
    // of the stream.
    EXPECT_GT(pictures, 5);
    EXPECT_TRUE(decoder->EndOfStream());
}

TEST(DecoderHostileInput, StalledSourceFailsInsteadOfFreezing)
{
    // A local UDP port that nothing sends to, so opening it waits for data that never arrives.
    const int port = freeUdpPort();
    // The timeout is set on the engine rather than on the decoder, and it is only EXPECT checks
    // that follow, so the reset to 0 at the end always runs and later tests do not inherit the
    // one-second limit.
    qv::engine::setStallTimeoutUs(1'000'000);
    auto decoder = engine().CreateDecoder();
    EXPECT_FALSE(decoder->LoadFile("udp://127.0.0.1:" + std::to_string(port), {}));
    EXPECT_NE(decoder->LastError().find("timed out"), std::string::npos) << decoder->LastError();
    qv::engine::setStallTimeoutUs(0);
}

// Each container is written by ffmpeg from 0.6 s at 25 frames per second, 15 pictures, and must be
// loaded, described as having a video stream 176 pixels wide, copied to a bitmap and decoded to at
// least 14 pictures.
TEST(DecoderContainers, EveryListedContainerThatFfmpegWritesIsProbedAndDecoded)
{
    struct Case {
        const char* name;
        QStringList codecs;
    } cases[] = {
        {"c.avi", {"-c:v", "mpeg4"}},         {"c.mpg", {"-c:v", "mpeg1video"}},
        {"c.wmv", {"-c:v", "wmv2"}},          {"c.asf", {"-c:v", "msmpeg4"}},
        {"c.vob", {"-c:v", "mpeg2video", "-f", "vob"}},
        {"c.flv", {"-c:v", "flv"}},           {"c.swf", {"-c:v", "flv"}},
        {"c.mov", {"-c:v", "mpeg4"}},         {"c.mp4", {"-c:v", "libx264"}},
        {"c.3gp", {"-c:v", "h263", "-s", "176x144"}},
        {"c.mkv", {"-c:v", "libx264"}},       {"c.ogm", {"-c:v", "libtheora", "-f", "ogg"}},
        {"c.ts", {"-c:v", "mpeg2video"}},     {"c.m2ts", {"-c:v", "libx264"}},
        {"c.rm", {"-c:v", "rv10"}},           {"c.m1v", {"-c:v", "mpeg1video"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shared test-source input is joined with each case's codec and format options into a
        // single ffmpeg argument list.
        const std::string file = fixture(c.name, QStringList{"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=0.6"} + c.codecs);
        ASSERT_FALSE(file.empty());
        auto decoder = engine().CreateDecoder();
        ASSERT_TRUE(decoder->LoadFile(file, {}));
        ASSERT_TRUE(decoder->Decode(-1));
        EXPECT_NE(decoder->FileInfoText().find(": Video: "), std::string::npos);
        EXPECT_EQ(decoder->StreamRecords().VideoWidth, 176);
        qv::FrameBuffer frame;
        EXPECT_TRUE(decoder->CopyToBitmap(frame));
        // The count starts at 1 for the picture the first Decode already gave.
        int pictures = 1;
        while (decoder->Decode(-1)) ++pictures;
        EXPECT_GE(pictures, 14);
    }
}
