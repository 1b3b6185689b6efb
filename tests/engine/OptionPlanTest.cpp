// Option texts read into plans: order, quoting, presets and the values each option takes.
#include "engine/OptionPlan.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include <gtest/gtest.h>

using qv::engine::OutputPlan;
using qv::engine::parseOutputOptions;

namespace {

// Parses the text into a fresh plan. A failure is recorded together with the text and the parser's
// error, but the plan is still returned, so one bad case does not end the whole test.
OutputPlan planOf(const std::string& text)
{
    OutputPlan plan;
    std::string error;
    EXPECT_TRUE(parseOutputOptions(text, plan, error)) << text << ": " << error;
    return plan;
}

}  // namespace

TEST(OptionPlan, ValuesAsTheFfmpegProgramReadsThem)
{
    // Worked values: "12.2k" reads as 12,200; "23.976" becomes 23976/1000, which reduces to
    // 2997/125; "5.04" seconds is 5,040,000 µs; "1.33333333333333" must come out as exactly 4/3.
    const OutputPlan p = planOf(" -b:v 1500k -b:a 12.2k -ac 2 -ar 22050 -r 23.976 -vol 512 -t 5.04 -aspect 1.33333333333333"
                                " -c:a libmp3lame -c:v mpeg4 -tag:v DIVX -vstrict unofficial -astrict experimental"
                                " -threads 4 -qscale 6  -sn -map 0:0 -map 1:a");
    EXPECT_EQ(p.videoBitRate, 1500000);
    EXPECT_EQ(p.audioBitRate, 12200);
    EXPECT_EQ(p.channels, 2);
    EXPECT_EQ(p.sampleRate, 22050);
    // av_cmp_q compares rationals by value, so any equal fraction matches, not only the reduced
    // form.
    EXPECT_EQ(av_cmp_q(p.frameRate, AVRational{2997, 125}), 0);
    EXPECT_EQ(p.volume, 512);
    EXPECT_EQ(p.durationUs, 5040000);
    EXPECT_EQ(av_cmp_q(p.aspect, AVRational{4, 3}), 0);
    EXPECT_EQ(p.audioCodec, "libmp3lame");
    EXPECT_EQ(p.videoCodec, "mpeg4");
    // AV_RL32 reads the four characters as a little-endian 32-bit number, the form FFmpeg uses for
    // codec tags.
    EXPECT_EQ(p.videoTag, AV_RL32("DIVX"));
    // FFmpeg's strictness levels: unofficial is -1 and experimental is -2.
    EXPECT_EQ(p.videoStrict, -1);
    EXPECT_EQ(p.audioStrict, -2);
    EXPECT_EQ(p.threads, 4);
    EXPECT_DOUBLE_EQ(p.qscale, 6);
    EXPECT_TRUE(p.noSubtitle);
    // Each -map adds one entry. "1:a" parses into input 1 and stream type 'a'.
    ASSERT_EQ(p.maps.size(), 2u);
    EXPECT_EQ(p.maps[1].input, 1);
    EXPECT_EQ(p.maps[1].type, 'a');
    EXPECT_EQ(av_cmp_q(planOf("-r 15000/1001").frameRate, AVRational{15000, 1001}), 0);
    // A clock-style duration: 1 min 2.5 s is 62.5 s, which is 62,500,000 µs.
    EXPECT_EQ(planOf("-t 00:01:02.5").durationUs, 62500000);
}

TEST(OptionPlan, QuotedFilterGraphIsOneValue)
{
    // The quotes make the whole filter chain, with its commas and colons, a single value, and the
    // quotes themselves are not kept.
    EXPECT_EQ(planOf(" -aspect 1.77777777777778 -vf \"pad=852:480:106:0:black,scale=1280:720\" -sn").videoFilter,
              "pad=852:480:106:0:black,scale=1280:720");
}

TEST(OptionPlan, TargetPresetsAndTheOrderOfOptions)
{
    // The pal-vcd preset sets the format, both codecs, 352 × 288 at 25 fps, and VCD's bit, packet
    // and mux rates in one option.
    const OutputPlan vcd = planOf(" -target pal-vcd");
    EXPECT_EQ(vcd.format, "vcd");
    EXPECT_EQ(vcd.videoCodec, "mpeg1video");
    EXPECT_EQ(vcd.audioCodec, "mp2");
    EXPECT_EQ(vcd.width, 352);
    EXPECT_EQ(vcd.height, 288);
    EXPECT_EQ(av_cmp_q(vcd.frameRate, AVRational{25, 1}), 0);
    EXPECT_EQ(vcd.videoBitRate, 1150000);
    EXPECT_EQ(vcd.audioBitRate, 224000);
    EXPECT_EQ(vcd.packetSize, 2324);
    EXPECT_EQ(vcd.muxRate, 1411200);

    // A -b:v given before -target survives the preset, and -ac after it overrides the preset's
    // channel count. Fields set by neither, such as maxRate and the audio rates, come from the
    // preset.
    const OutputPlan dvd = planOf(" -b:v 3000k -target ntsc-dvd -ac 6");
    EXPECT_EQ(dvd.format, "dvd");
    EXPECT_EQ(dvd.height, 480);
    EXPECT_EQ(av_cmp_q(dvd.frameRate, AVRational{30000, 1001}), 0);
    EXPECT_EQ(dvd.videoBitRate, 3000000) << "a given bit rate stays";
    EXPECT_EQ(dvd.maxRate, 9000000);
    EXPECT_EQ(dvd.audioBitRate, 448000);
    EXPECT_EQ(dvd.sampleRate, 48000);
    EXPECT_EQ(dvd.channels, 6) << "a later option wins";
    // When the same option is given twice, the last value is kept.
    EXPECT_EQ(planOf(" -c:v mpeg4 -c:v copy").videoCodec, "copy");
}

TEST(OptionPlan, UnknownOptionsAndBadValuesNameTheCulprit)
{
    // Each case pairs a text with the exact error string, so the wording that names the option and
    // its value is fixed here too.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"-foo 1", "Unrecognized option 'foo'."},
        {"-b:v fast", "Invalid value 'fast' for option 'b:v'."},
        {"-ar", "Missing argument for option 'ar'."},
        {"stray", "Unexpected text 'stray' in the output options."},
        {"-target pal-svcd", "Invalid value 'pal-svcd' for option 'target'."},
        {"-tag:v TOOLONG", "Invalid value 'TOOLONG' for option 'tag:v'."},
        {"-map x:1", "Invalid value 'x:1' for option 'map'."},
        {"-aspect 0", "Invalid value '0' for option 'aspect'."},
    };
    // Every case starts with a fresh plan and error string, so one case's leftovers cannot make
    // another pass.
    for (const Case& c : cases) {
        OutputPlan plan;
        std::string error;
        EXPECT_FALSE(parseOutputOptions(c.text, plan, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}
