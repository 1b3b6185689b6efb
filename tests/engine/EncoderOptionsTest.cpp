// Option texts carried out by the encoder, checked with ffprobe on the result.
#include "engine/EncoderHarness.h"
#include "common/MediaFixtures.h"

#include <QJsonArray>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace qvtest;

namespace {

double number(const QJsonObject& o, const char* key) { return o[key].toString().toDouble(); }

double rate(const QJsonObject& stream, const char* key = "avg_frame_rate")
{
    const QStringList parts = stream[key].toString().split('/');
    // Parses "num/den", for example "30000/1001" to 29.97003. It returns 0 unless there are
    // exactly two parts and a non-zero denominator, which covers "0/0".
    return parts.size() == 2 && parts[1].toDouble() ? parts[0].toDouble() / parts[1].toDouble() : 0;
}

// The same option text carried out by the ffmpeg program.
std::string reencodedByFfmpeg(const std::string& input, const QString& extension, const QString& options)
{
    const std::string out = tempPath("ffmpeg_reference" + extension);
    QStringList args{"-i", QString::fromStdString(input)};
    // The option text is split on spaces with empty parts dropped, so the leading space costs
    // nothing, but each value must itself contain no space.
    args << options.split(' ', Qt::SkipEmptyParts) << QString::fromStdString(out);
    // An empty path tells the caller that the ffmpeg program failed.
    return runFfmpeg(args) ? out : std::string();
}

// One row of the table. name gives both the test name and the output file name, extension picks
// the container, options go to encodeOnce unchanged, and check receives ffprobe's JSON for the
// result.
struct OptionCase {
    const char* name;
    // A function rather than a path, so the fixture is only made when its case runs.
    std::function<std::string()> input;
    const char* extension;
    const char* options;
    std::function<void(const QJsonObject&)> check;
};

const QJsonObject video(const QJsonObject& p) { return streamOf(p, "video"); }
const QJsonObject audio(const QJsonObject& p) { return streamOf(p, "audio"); }

const std::vector<OptionCase>& optionCases()
{
    // The static is built on first use. That first use is test registration, since the suite's
    // range takes the table's size.
    static const std::vector<OptionCase> cases = {
        {"codecs_and_bit_rates", h264Mp4, ".avi", " -b:v 400k -b:a 96k -c:a libmp3lame -c:v mpeg4",
         [](const QJsonObject& p) {
             EXPECT_EQ(video(p)["codec_name"], "mpeg4");
             EXPECT_EQ(audio(p)["codec_name"], "mp3");
             // 96000 give or take 4800 bits per second.
             EXPECT_NEAR(number(audio(p), "bit_rate"), 96000, 96000 * 0.05);
             // Rate control on a clip this short overshoots; the ffmpeg program's result is the yardstick.
             const QJsonObject reference = probe(reencodedByFfmpeg(h264Mp4(), ".avi", " -b:v 400k -c:v mpeg4"));
             // The reference encode drops the audio options. Only its video bit rate is used, with
             // 10% of it as the tolerance.
             EXPECT_NEAR(number(video(p), "bit_rate"), number(video(reference), "bit_rate"),
                         number(video(reference), "bit_rate") * 0.1);
         }},
        {"rate_channels_sample_rate", h264Mp4, ".mp4", " -ac 1 -ar 22050 -r 15 -c:v libx264",
         [](const QJsonObject& p) {
             EXPECT_EQ(video(p)["codec_name"], "h264");
             // EXPECT_DOUBLE_EQ is enough here because "15/1" divides exactly.
             EXPECT_DOUBLE_EQ(rate(video(p)), 15);
             EXPECT_EQ(audio(p)["channels"].toInt(), 1);
             EXPECT_EQ(audio(p)["sample_rate"], "22050");
         }},
        {"fractional_rate", mpeg4Avi, ".mp4", " -r 30000/1001 -c:v libx264",
         [](const QJsonObject& p) { EXPECT_NEAR(rate(video(p)), 30000.0 / 1001, 1e-6); }},
        {"decimal_rate", h264Mp4, ".mkv", " -r 23.976 -c:v libx264 -c:a ac3",
         [](const QJsonObject& p) {
             // The rate is read from r_frame_rate and only needs to match to a thousandth.
             EXPECT_NEAR(rate(video(p), "r_frame_rate"), 23.976, 1e-3);
             EXPECT_EQ(audio(p)["codec_name"], "ac3");
         }},
        {"no_audio", h264Mp4, ".mp4", " -b:v 300k -an",
         [](const QJsonObject& p) {
             EXPECT_EQ(streamCount(p, "audio"), 0);
             EXPECT_EQ(streamCount(p, "video"), 1);
         }},
        {"length", h264Mp4, ".mp4", " -t 1.5",
         [](const QJsonObject& p) {
             // The container's duration may be off by 0.1 s, but each stream's duration only by
             // 0.05 s.
             EXPECT_NEAR(number(p["format"].toObject(), "duration"), 1.5, 0.1);
             EXPECT_NEAR(number(video(p), "duration"), 1.5, 0.05);
             EXPECT_NEAR(number(audio(p), "duration"), 1.5, 0.05);
         }},
        {"pad_and_scale", h264Mp4, ".mp4", " -aspect 1.66666666666667 -vf \"pad=400:240:40:0:black,scale=200:120\"",
         [](const QJsonObject& p) {
             EXPECT_EQ(video(p)["width"].toInt(), 200);
             EXPECT_EQ(video(p)["height"].toInt(), 120);
             EXPECT_EQ(video(p)["display_aspect_ratio"], "5:3");
         }},
        {"pal_vcd", h264Mp4, ".mpg", " -b:v 2000k -target pal-vcd -aspect 1.33333333333333",
         [](const QJsonObject& p) {
             EXPECT_EQ(p["format"].toObject()["format_name"], "mpeg");
             EXPECT_EQ(video(p)["codec_name"], "mpeg1video");
             EXPECT_EQ(video(p)["width"].toInt(), 352);
             EXPECT_EQ(video(p)["height"].toInt(), 288);
             EXPECT_DOUBLE_EQ(rate(video(p), "r_frame_rate"), 25);
             EXPECT_EQ(audio(p)["codec_name"], "mp2");
             EXPECT_EQ(audio(p)["sample_rate"], "44100");
             EXPECT_EQ(audio(p)["channels"].toInt(), 2);
             EXPECT_EQ(audio(p)["bit_rate"], "224000");
             // The rest of the values checked in this case are exact strings, just as ffprobe
             // prints them.
             EXPECT_EQ(video(p)["bit_rate"], "1150000") << "the given 2000k is kept within the VCD range";
             // MPEG-1 stores the shape from a table: 4:3 comes out as 1958:1467, as with the ffmpeg program.
             const QStringList dar = video(p)["display_aspect_ratio"].toString().split(':');
             // A missing part reads as 0. With the table's 1958:1467 the ratio is about 1.3347,
             // within 0.01 of 1.3333.
             EXPECT_NEAR(dar.value(0).toDouble() / dar.value(1).toDouble(), 4.0 / 3, 0.01);
         }},
        {"ntsc_dvd", surroundMkv, ".mpg", " -b:v 3000k -target ntsc-dvd -aspect 1.33333333333333 -ac 6",
         [](const QJsonObject& p) {
             EXPECT_EQ(video(p)["codec_name"], "mpeg2video");
             EXPECT_EQ(video(p)["width"].toInt(), 720);
             EXPECT_EQ(video(p)["height"].toInt(), 480);
             EXPECT_NEAR(rate(video(p), "r_frame_rate"), 30000.0 / 1001, 1e-6);
             EXPECT_EQ(audio(p)["codec_name"], "ac3");
             EXPECT_EQ(audio(p)["sample_rate"], "48000");
             EXPECT_EQ(audio(p)["channels"].toInt(), 6);
             EXPECT_EQ(audio(p)["bit_rate"], "448000");

         }},
        {"quality_scale_tag_strict", h264Mp4, ".avi", " -qscale 6  -c:a libmp3lame -c:v mpeg4 -tag:v DIVX -vstrict unofficial",
         [](const QJsonObject& p) {
             EXPECT_EQ(video(p)["codec_name"], "mpeg4");
             EXPECT_EQ(video(p)["codec_tag_string"], "DIVX");
         }},
        {"divx_with_rate", mpeg4Avi, ".avi", " -c:v mpeg4 -tag:v DIVX -vstrict unofficial -r 15000/1001",
         [](const QJsonObject& p) { EXPECT_NEAR(rate(video(p), "r_frame_rate"), 15000.0 / 1001, 1e-6); }},
        {"threegp_default_audio_falls_back", h264Mp4, ".3gp", " -b:v 200k -ac 1 -ar 8000 -b:a 12.2k -vf \"scale=176:144\"",
         [](const QJsonObject& p) {
             EXPECT_EQ(audio(p)["codec_name"], "aac");
             EXPECT_EQ(audio(p)["channels"].toInt(), 1);
             EXPECT_EQ(audio(p)["sample_rate"], "8000");
         }},
        {"surround_to_mp2_adapts_layout", surroundMkv, ".mpg", " -c:a mp2 -ar 22050",
         [](const QJsonObject& p) {
             // The surround input must come out as stereo mp2 at the asked 22050 Hz.
             EXPECT_EQ(audio(p)["codec_name"], "mp2");
             EXPECT_EQ(audio(p)["channels"].toInt(), 2);
             EXPECT_EQ(audio(p)["sample_rate"], "22050");
         }},
        {"ac3_adapts_sample_rate", h264Mp4, ".mkv", " -c:a ac3 -ar 22050",
         [](const QJsonObject& p) { EXPECT_EQ(audio(p)["sample_rate"], "32000"); }},
        {"mpg_at_23_97", mpeg4Avi, ".mpg", " -b:v 1000k -b:a 128k -r 23.97",
         [](const QJsonObject& p) {
             EXPECT_EQ(video(p)["codec_name"], "mpeg1video");
             // The asked 23.97 must come out as exactly 24000/1001; the 1e-6 tolerance leaves no
             // room for 23.97 itself.
             EXPECT_NEAR(rate(video(p), "r_frame_rate"), 24000.0 / 1001, 1e-6);
         }},
        {"mpg_at_29_97", mpeg4Avi, ".mpg", " -b:v 1000k -b:a 128k -r 29.97",
         [](const QJsonObject& p) { EXPECT_NEAR(rate(video(p), "r_frame_rate"), 30000.0 / 1001, 1e-6); }},
        {"threads_and_aac", h264Mp4, ".mp4", " -c:a aac -astrict experimental -c:v libx264 -threads 2 -sn",
         [](const QJsonObject& p) {
             // Here -threads 2 and -sn are only exercised; the check covers the two codecs.
             EXPECT_EQ(audio(p)["codec_name"], "aac");
             EXPECT_EQ(video(p)["codec_name"], "h264");
         }},
        {"wmv_profile", mpeg4Avi, ".wmv", " -b:v 500k -b:a 128k -ac 2 -c:a wmav2 -c:v wmv2",
         [](const QJsonObject& p) {
             EXPECT_EQ(video(p)["codec_name"], "wmv2");
             EXPECT_EQ(audio(p)["codec_name"], "wmav2");
         }},
        {"flash_video", mpeg4Avi, ".flv", " -b:v 500k -b:a 128k -ac 2 -ar 44100",
         [](const QJsonObject& p) {
             // No video codec is named, and the check expects flv1 in the .flv result.
             EXPECT_EQ(video(p)["codec_name"], "flv1");
             EXPECT_EQ(audio(p)["sample_rate"], "44100");
         }},
    };
    return cases;
}

class EncoderOptions : public ::testing::TestWithParam<size_t> {};

}  // namespace

TEST_P(EncoderOptions, ProduceWhatFfprobeSees)
{
    const OptionCase& c = optionCases()[GetParam()];
    // Every failure in this test is labelled with the case's name and option text.
    SCOPED_TRACE(std::string(c.name) + ":" + c.options);
    const std::string input = c.input();
    // An empty path means the fixture could not be made.
    ASSERT_FALSE(input.empty());
    // Each case writes its own file, so cases never read another case's output.
    const std::string output = tempPath(QString("opt_%1%2").arg(c.name, c.extension));
    const EncodeResult r = encodeOnce({{input, ""}}, output, c.options);
    // Checking setOutput apart from finished separates refused option text from a failed encode.
    ASSERT_GE(r.setOutput, 0) << r.error;
    ASSERT_TRUE(r.finished) << r.error;
    c.check(probe(output));
}

// Range excludes the end, so indices run from 0 to size minus 1. Test names come from the case
// names, which use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, EncoderOptions, ::testing::Range<size_t>(0, optionCases().size()),
                         [](const auto& info) { return std::string(optionCases()[info.param].name); });

TEST(EncoderOptionsVolume, ScalesTheSound)
{
    auto peak = [](const std::string& file) {
        // ffprobe's astats over the whole file: the peak level in dB.
        QProcess p;
        // What runs is the ffmpeg program with the volumedetect filter writing to a null output.
        // Its report goes to standard error.
        p.start("ffmpeg", {"-hide_banner", "-nostats", "-i", QString::fromStdString(file), "-af", "volumedetect",
                           "-f", "null", "-"});
        // Waits at most 60 s for ffmpeg to finish.
        p.waitForFinished(60000);
        const QString log = QString::fromUtf8(p.readAllStandardError());
        const int at = log.indexOf("max_volume: ");
        // 12 is the length of "max_volume: ", and the number is read up to the next space. A
        // missing report gives 99.0, which pushes the difference far from 6 so the check fails.
        return at < 0 ? 99.0 : log.mid(at + 12).section(' ', 0, 0).toDouble();
    };
    const std::string quiet = tempPath("vol_128.mp4"), same = tempPath("vol_256.mp4");
    ASSERT_TRUE(encodeOnce({{h264Mp4(), ""}}, quiet, " -vol 128").finished);
    ASSERT_TRUE(encodeOnce({{h264Mp4(), ""}}, same, " -vol 256").finished);
    // 256 is twice 128, and doubling the amplitude adds 20·log10(2), about 6.02 dB, here allowed
    // 0.7 dB either way.
    EXPECT_NEAR(peak(same) - peak(quiet), 6.0, 0.7);
}

// A constant-rate output ends the filters at the end of the last picture, so it keeps every
// picture: 2 s at 25 fps is 50 pictures, hooked or not.
TEST(EncoderOptionsFrameCount, ConstantRateOutputKeepsTheLastPicture)
{
    // The same encode runs twice, once without the hook and once with an empty one, into separate
    // files.
    for (const bool hook : {false, true}) {
        SCOPED_TRACE(hook ? "with hook" : "without hook");
        const std::string output = tempPath(hook ? "count_hook.mp4" : "count_plain.mp4");
        const EncodeResult r = encodeOnce({{noAudioMp4(), ""}}, output, " -r 25 -c:v libx264", hook,
                                          [](int, qv::VideoFrame&) {});
        ASSERT_TRUE(r.finished) << r.error;
        EXPECT_EQ(videoFrameTimes(output).size(), 50u);
    }
}
