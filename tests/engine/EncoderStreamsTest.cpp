// Stream copy, stream choice and subtitles.
#include "engine/EncoderHarness.h"
#include "engine/EngineInternal.h"
#include "common/MediaFixtures.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace qvtest;

namespace {

// Makes an MKV that holds the video and audio of h264Mp4() plus a subtitle track with two cues, so
// the stream-choice tests have a subtitle stream to keep or drop. Video and audio are copied, and
// only the subtitle is coded as srt.
std::string subtitledMkv()
{
    const QString srt = QString::fromStdString(tempPath("subs.srt"));
    QFile f(srt);
    // The SRT is written only when the file is not there yet, so later calls reuse the same file
    // and leave its contents as they are.
    if (!f.exists() && f.open(QIODevice::WriteOnly))
        f.write("1\n00:00:00,200 --> 00:00:01,000\nHello\n\n2\n00:00:01,200 --> 00:00:01,800\nWorld\n\n");
    f.close();
    // "-map 0" takes every stream of the first input and "-map 1" the subtitle file, so the result
    // has one video, one audio and one subtitle stream.
    return fixture("subtitled.mkv", {"-i", QString::fromStdString(h264Mp4()), "-i", srt, "-map", "0", "-map", "1",
                                     "-c:v", "copy", "-c:a", "copy", "-c:s", "srt"});
}

}  // namespace

TEST(EncoderCopy, RemuxKeepsPacketsBitIdentical)
{
    const std::string out = tempPath("copy.mkv");
    const EncodeResult r = encodeOnce({{h264Mp4(), ""}}, out, " -c:v copy -c:a copy");
    ASSERT_TRUE(r.finished) << r.error;
    // The source's video packet digests are the reference, and the count of 75 pins the fixture so
    // that an empty or short list cannot pass the comparison.
    const QStringList source = packetDigests(h264Mp4(), "v:0");
    ASSERT_EQ(source.size(), 75);
    // An empty string from firstDifference is what these tests treat as matching lists, packet for
    // packet.
    EXPECT_EQ(firstDifference(packetDigests(out, "v:0"), source), "");
    EXPECT_EQ(firstDifference(packetDigests(out, "a:0"), packetDigests(h264Mp4(), "a:0")), "");
}

TEST(EncoderCopy, EncodingOptionsBesideCopyDoNotDesynchronise)
{
    // Four seconds of 320x240 test pattern at 30 fps with a sine, coded as mpeg4 and MP3 in AVI,
    // so the source rate differs from the -r 23.976 asked for below.
    const std::string source = fixture("thirty.avi", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=4",
                                                      "-f", "lavfi", "-i", "sine=duration=4", "-c:v", "mpeg4",
                                                      "-c:a", "libmp3lame"});
    const std::string out = tempPath("copy_retimed.avi");
    // Encoding options (bitrates, channels, frame rate) come before the copy codecs. The copied
    // streams must not be retimed by them: video still ends near 4 s, audio ends within 0.1 s of
    // the video, and the video packets match the source.
    const EncodeResult r = encodeOnce({{source, ""}}, out, " -b:v 1500k -b:a 128k -ac 2 -r 23.976 -c:a copy -c:v copy");
    ASSERT_TRUE(r.finished) << r.error;
    EXPECT_NEAR(streamEnd(out, "v:0"), 4.0, 0.1);
    EXPECT_NEAR(streamEnd(out, "a:0"), streamEnd(out, "v:0"), 0.1);
    EXPECT_EQ(firstDifference(packetDigests(out, "v:0"), packetDigests(source, "v:0")), "");
}

TEST(EncoderCopy, LengthLimitAppliesToCopiedStreams)
{
    const std::string out = tempPath("copy_short.mp4");
    // -t 1 must cut copied streams too, so both end within 0.1 s of one second.
    ASSERT_TRUE(encodeOnce({{h264Mp4(), ""}}, out, " -t 1 -c:v copy -c:a copy").finished);
    EXPECT_NEAR(streamEnd(out, "v:0"), 1.0, 0.1);
    EXPECT_NEAR(streamEnd(out, "a:0"), 1.0, 0.1);
}

TEST(EncoderStreams, SubtitlesFollowTheContainerUnlessMappedOrSwitchedOff)
{
    // One expected outcome per output name and option string: how many subtitle streams come out,
    // and their codec when there is one.
    struct Case {
        const char* name;
        const char* options;
        int subtitles;
        const char* codec;
    } cases[] = {
        {"sub_default.mkv", " -b:v 300k", 1, "ass"},
        {"sub_default.mp4", " -b:v 300k", 0, ""},  // no default subtitle encoder for MP4 here
        {"sub_off.mkv", " -b:v 300k -sn", 0, ""},
        {"sub_mapped.mkv", " -b:v 300k -map 0:0 -map 0:1", 0, ""},
        {"sub_none.avi", " -b:v 300k", 0, ""},
    };
    // Default MKV output re-encodes the subtitle as ass, while MP4 and AVI get none. -sn drops it,
    // and mapping only 0:0 and 0:1 leaves it out. Every case keeps exactly one video and one audio
    // stream.
    for (const Case& c : cases) {
        // All cases share one loop, so the output name labels each failure.
        SCOPED_TRACE(c.name);
        const std::string out = tempPath(c.name);
        const EncodeResult r = encodeOnce({{subtitledMkv(), ""}}, out, c.options);
        ASSERT_TRUE(r.finished) << r.error;
        const QJsonObject p = probe(out);
        EXPECT_EQ(streamCount(p, "subtitle"), c.subtitles);
        EXPECT_EQ(streamCount(p, "video"), 1);
        EXPECT_EQ(streamCount(p, "audio"), 1);
        // The codec is checked only where a subtitle is expected, because the other cases carry an
        // empty codec.
        if (c.subtitles) {
            EXPECT_EQ(streamOf(p, "subtitle")["codec_name"].toString(), c.codec);
        }
    }
}

TEST(EncoderStreams, SecondInputMappedAsTheSoundTrack)
{
    // A four-second zero-frequency sine made stereo with -ac 2, so a channel count of 2 in the
    // output can only come from this file.
    const std::string wav = fixture("silence.wav", {"-f", "lavfi", "-i", "sine=frequency=0:duration=4", "-ac", "2"});
    const std::string out = tempPath("mapped.mp4");
    // -map 0:0 takes the video of the first input and -map 1:0 the WAV's audio. noAudioMp4 has no
    // audio of its own to compete with it.
    const EncodeResult r = encodeOnce({{noAudioMp4(), ""}, {wav, ""}}, out, " -b:v 300k -map 0:0 -map 1:0");
    ASSERT_TRUE(r.finished) << r.error;
    const QJsonObject p = probe(out);
    EXPECT_EQ(streamCount(p, "video"), 1);
    EXPECT_EQ(streamCount(p, "audio"), 1);
    EXPECT_EQ(streamOf(p, "audio")["channels"].toInt(), 2);
}

// Each bad option must make SetOutput return a negative value, and both LastError and the log must
// contain the named token.
TEST(EncoderStreams, BadOptionsFailSetOutputNamingTheCulprit)
{
    struct Case {
        const char* options;
        const char* named;
    } cases[] = {
        {" -foo 1", "foo"},
        {" -c:v wmv3", "wmv3"},
        {" -c:a libfaac", "libfaac"},
        {" -c:a libopencore_amrnb", "libopencore_amrnb"},
        {" -r abc", "abc"},
        {" -map 3:0", "3"},
        {" -map 0:9", "0:9"},
        {" -vf \"nosuchfilter=1\"", "nosuchfilter"},
        {" -b:v", "b:v"},
        {" -target pal-svcd", "pal-svcd"},
        {" -ac 0", "ac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        LogLines log;
        EncoderRun run;
        // AddTask has to succeed here, so the failure comes from SetOutput alone.
        const int task = run.encoder->AddTask(h264Mp4(), qv::TInputOptions{h264Mp4(), ""});
        ASSERT_GE(task, 0);
        qv::TOutputOptions out{tempPath("bad.mp4"), c.options};
        EXPECT_LT(run.encoder->SetOutput(task, out.FileName, out), 0);
        EXPECT_NE(run.encoder->LastError().find(c.named), std::string::npos) << run.encoder->LastError();
        EXPECT_TRUE(log.contains(c.named));
    }
    // The checks after the loop cover the input side. AddTask returns a negative value for a
    // missing file (and names it in the error), for an unknown input format and for an unknown
    // input option.
    EncoderRun run;
    EXPECT_LT(run.encoder->AddTask(tempPath("missing.avi"), qv::TInputOptions{tempPath("missing.avi"), ""}), 0);
    EXPECT_NE(run.encoder->LastError().find("missing.avi"), std::string::npos);
    EXPECT_LT(run.encoder->AddTask(h264Mp4(), qv::TInputOptions{h264Mp4(), " -f nosuchformat"}), 0);
    EXPECT_LT(run.encoder->AddTask(h264Mp4(), qv::TInputOptions{h264Mp4(), " -x 1"}), 0);
}

TEST(EncoderHostileInput, DamagedPacketsAreSkippedAndLogged)
{
    const QString damaged = QString::fromStdString(tempPath("damaged_in.avi"));
    QFile::remove(damaged);
    ASSERT_TRUE(QFile::copy(QString::fromStdString(mpeg4Avi()), damaged));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Steps of 997 bytes across the middle half of the file, leaving the start and end intact.
        // For a 4000-byte file, pos takes the values 1000, 1997 and 2994, and stops before 3000.
        for (qint64 pos = f.size() / 4; pos < f.size() * 3 / 4; pos += 997) {
            f.seek(pos);
            // Overwrites 11 bytes at each position.
            f.write("\xff\x00\x13\x37garbage", 11);
        }
    }
    LogLines log;
    const std::string out = tempPath("damaged_out.mp4");
    const EncodeResult r = encodeOnce({{damaged.toStdString(), ""}}, out, " -b:v 300k");
    ASSERT_TRUE(r.finished) << r.error;
    EXPECT_EQ(streamCount(probe(out), "video"), 1);
    // The encode must still finish with one video stream, and at least one log line must report
    // the damage.
    EXPECT_FALSE(log.lines.empty());
}

TEST(EncoderHostileInput, StalledSourceFailsAddTask)
{
    // A UDP address on a free port that nothing sends to, so opening it stalls.
    const std::string url = "udp://127.0.0.1:" + std::to_string(freeUdpPort());
    // The stall timeout is lowered to one second so AddTask fails quickly with "timed out". The
    // EXPECTs below do not abort the test, so the reset to 0 always runs.
    qv::engine::setStallTimeoutUs(1'000'000);
    EncoderRun run;
    EXPECT_LT(run.encoder->AddTask(url, qv::TInputOptions{url, ""}), 0);
    EXPECT_NE(run.encoder->LastError().find("timed out"), std::string::npos) << run.encoder->LastError();
    qv::engine::setStallTimeoutUs(0);
}
