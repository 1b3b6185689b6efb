// The option builder against worked examples: each row states a whole option text worked out
// by hand from the rules, with the encoder answers Debian's FFmpeg 5.1 gives.
#include "core/OptionBuilder.h"
#include "core/Profiles.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <map>

namespace {

using namespace qv;

// What libavformat/libavcodec 5.1 answer on Debian 12 (no AMR-NB encoder, no libfaac).
class DebianEncoders : public EncoderQuery {
public:
    // Looks up the text after the last dot: for a profile key such as ".avi" that is the
    // container, for "aaa.h264" the source codec. Each question is recorded before the lookup, so
    // unanswered ones appear in asked too. Unknown extensions and names without a dot answer
    // empty, as do empty map entries.
    std::string GuessDefaultEncoder(const std::string& fileName,
                                    const std::string& mediaType) override
    {
        // An empty text means the extension has no encoder of that media type; for 3GP audio this
        // makes the builder write AAC.
        static const std::map<std::string, std::pair<std::string, std::string>> byExtension{
            {"avi", {"mpeg4", "libmp3lame"}}, {"mpg", {"mpeg1video", "mp2"}},
            {"mp4", {"libx264", "aac"}},      {"wmv", {"msmpeg4", "wmav2"}},
            {"mkv", {"libx264", "libvorbis"}}, {"mov", {"libx264", "aac"}},
            {"rm", {"rv10", "ac3"}},           {"3gp", {"h263", ""}},
            {"flv", {"flv", "libmp3lame"}},    {"swf", {"flv", "libmp3lame"}},
            {"dvd", {"mpeg2video", "mp2"}},    {"h264", {"libx264", ""}},
            {"aac", {"", "aac"}},              {"mp3", {"png", "libmp3lame"}},
            {"ac3", {"", "ac3"}},              {"mp2", {"", "mp2"}},
            {"h263", {"h263", ""}},
        };
        asked.push_back(fileName + "/" + mediaType);
        const auto dot = fileName.rfind('.');
        // With no dot, npos + 1 wraps to 0 and the whole name is looked up, but the check below
        // discards that result.
        const auto it = byExtension.find(fileName.substr(dot + 1));
        if (dot == std::string::npos || it == byExtension.end()) return {};
        return mediaType == "video" ? it->second.first : it->second.second;
    }
    std::string AacEncoderName() override { return "aac"; }
    // Each question as "fileName/mediaType", in call order.
    std::vector<std::string> asked;
};

// Starts every box on item 0 or on the profile's fixed choice, writing to /out. Fields not set
// here keep OutputSettings' defaults, which cases such as OriginalFolder and
// VbrKeepsTrailingBlankAndNoSubtitles change.
OutputSettings settingsFor(int profile)
{
    const OutputProfile& p = outputProfile(profile);
    OutputSettings s;
    s.folder = "/out";
    s.profileItem = p.item;
    s.videoEncoder = {0, p.videoEncoders.first()};
    s.audioEncoder = {0, p.audioEncoders.first()};
    s.norm = {p.normSelected, p.norms.at(p.normSelected)};
    switch (p.sizes) {
    case ProfileSizes::Standard: s.frameSize = {0, "Keep Original"}; break;
    case ProfileSizes::ThreeGpp: s.frameSize = {1, "176x144"}; break;
    case ProfileSizes::AutoOnly: s.frameSize = {0, "Auto"}; break;
    }
    s.frameRate = {0, p.frameRateAutoOnly ? "Auto" : "Keep Original"};
    s.videoBitrate = {0, "Smart Fit"};
    s.aspectRatio = {0, "Auto"};
    s.audioChannels = {0, "Keep Original"};
    s.audioBitrate = {0, "Smart Fit"};
    s.sampleRate = {0, "Keep Original"};
    s.volume = {0, "Keep Original"};
    return s;
}

// DisplayAspect is not set here; cases that need it set it afterwards.
TList_item source(const QString& file, const QString& video, const QString& audio, int w, int h,
                  const QString& fps, const QString& videoKbps, const QString& audioKbps,
                  int channels)
{
    TList_item r;
    r.FileName = file;
    r.VideoCodec = video;
    r.AudioCodec = audio;
    r.Width = w;
    r.Height = h;
    r.FrameRateText = fps;
    r.VideoBitRateText = videoKbps;
    r.AudioBitRateText = audioKbps;
    r.AudioChannels = channels;
    return r;
}

TList_item aviClip() { return source("/media/clip.avi", "mpeg4", "mp3", 640, 480, "25", "1500", "128", 2); }
TList_item h264Clip() { return source("/media/a.mp4", "h264", "aac", 640, 480, "25", "1500", "128", 2); }
TList_item hdClip() { return source("/media/hd.mkv", "h264", "aac", 1920, 1080, "25", "5000", "128", 2); }

// One worked example: the profile, the source record, an optional change to the starting settings,
// whether layers are on, the exact option text with a blank before each option, and the output
// name.
struct Case {
    const char* name;
    int profile;
    TList_item src;
    std::function<void(OutputSettings&)> change;
    bool layers;
    const char* options;
    const char* output;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class OptionBuilderTable : public ::testing::TestWithParam<Case> {};

// fileExists always answers false, so every output gets the plain "_(new)" name. With one
// processor, no -threads appears. The hook flag must follow the layers setting, and the hook
// always takes 32 bits a pixel.
TEST_P(OptionBuilderTable, BuildsTheWholeOptionText)
{
    const Case& c = GetParam();
    OutputSettings s = settingsFor(c.profile);
    if (c.change) c.change(s);
    DebianEncoders encoders;
    BuildEnvironment env;
    env.encoders = &encoders;
    env.layersEnabled = c.layers;
    env.processorCount = 1;
    env.fileExists = [](const QString&) { return false; };
    const TOutputOptions out = BuildOutputOptions(s, c.src, env);
    EXPECT_EQ(out.Options, c.options);
    EXPECT_EQ(out.FileName, c.output);
    EXPECT_EQ(out.VideoInputHook, c.layers);
    EXPECT_EQ(out.VideoHookBitsPixel, 32);
}

// Video rates from the rows: the source's 1500k is kept for AVI, halved to 750k from mpeg4 into
// libx264, and doubled from h264 into AVI (5000k becomes 10000k). rv40 is quadrupled into AVI and
// doubled into MP4. Copies appear where the source codec is the container default and no layer,
// volume or size change applies. The 3GP pad is worked thus: 640 * 9 / 11 = 523.6, so 524 rows
// with 22-row bars. The odd MP4 aspect is 332 / 186 = 1.78494623655914.
const Case kCases[] = {
    {"AviToAviCopiesBoth", ProfileAvi, aviClip(), nullptr, false,
     " -b:v 1500k -b:a 128k -ac 2 -r 25 -c:a copy -c:v copy", "/out/clip_(new).avi"},
    {"EnabledLayerReencodesVideo", ProfileAvi, aviClip(), nullptr, true,
     " -b:v 1500k -b:a 128k -ac 2 -r 25 -c:a copy", "/out/clip_(new).avi"},
    {"MonoThirtyFpsToFlv", ProfileFlv,
     source("/media/talk.mp4", "h264", "aac", 320, 240, "30", "800", "64", 1), nullptr, false,
     " -b:v 800k -b:a 64k -ac 2 -ar 44100 -r 23.976", "/out/talk_(new).flv"},
    // Real streams rarely have whole kb/s: the source rate still counts, so mono becomes stereo.
    {"MonoWithFractionalAudioRateToFlv", ProfileFlv,
     source("/media/talk.mp4", "h264", "aac", 320, 240, "30", "800", "63.875", 1), nullptr, false,
     " -b:v 800k -b:a 63.875k -ac 2 -ar 44100 -r 23.976", "/out/talk_(new).flv"},
    {"SixtyFpsBecomes23976", ProfileAvi,
     source("/media/clip.avi", "mpeg4", "mp3", 640, 480, "60", "1500", "128", 2), nullptr, true,
     " -b:v 1500k -b:a 128k -ac 2 -r 23.976 -c:a copy", "/out/clip_(new).avi"},
    {"NtscRateKept", ProfileAvi,
     source("/media/clip.avi", "mpeg4", "mp3", 640, 480, "29.97", "1500", "128", 2), nullptr,
     true, " -b:v 1500k -b:a 128k -ac 2 -r 29.97 -c:a copy", "/out/clip_(new).avi"},
    {"Mpg30FpsGives2997", ProfileMpg,
     source("/media/clip.avi", "mpeg4", "mp3", 640, 480, "30", "1500", "128", 2), nullptr, false,
     " -b:v 1500k -b:a 128k -ac 2 -r 29.97", "/out/clip_(new).mpg"},
    {"Mpg15FpsGives2397", ProfileMpg,
     source("/media/clip.avi", "mpeg4", "mp3", 640, 480, "15", "1500", "128", 2), nullptr, false,
     " -b:v 1500k -b:a 128k -ac 2 -r 23.97", "/out/clip_(new).mpg"},
    {"MpgChosenRateClamped", ProfileMpg, aviClip(),
     [](OutputSettings& s) { s.frameRate = {1, "10"}; }, false,
     " -b:v 1500k -b:a 128k -ac 2 -r 23.97", "/out/clip_(new).mpg"},
    {"MpgChosenAudioRateClamped", ProfileMpg, aviClip(),
     [](OutputSettings& s) { s.audioBitrate = {9, "256"}; }, false,
     " -b:v 1500k -b:a 192k -ac 2 -r 25", "/out/clip_(new).mpg"},
    {"MkvEncodesX264AndAc3", ProfileMkv, aviClip(), nullptr, false,
     " -b:v 750k -b:a 256k -ac 2 -r 25 -c:a ac3 -c:v libx264", "/out/clip_(new).mkv"},
    {"MkvSourceCopiesAudioNeverVideo", ProfileMkv,
     source("/media/film.mkv", "h264", "ac3", 1280, 720, "23.976", "2000", "384", 6), nullptr,
     false, " -b:v 2000k -b:a 256k -ac 2 -r 23.976 -c:a copy -c:v libx264",
     "/out/film_(new).mkv"},
    {"Mp4Ac3ChoiceWithAacSourceWritesAac", ProfileMp4,
     source("/media/cam.mov", "mpeg4", "aac", 640, 480, "25", "1500", "128", 2),
     [](OutputSettings& s) { s.audioEncoder = {2, "AC3"}; }, false,
     " -b:v 750k -b:a 128k -ac 2 -r 25 -c:a aac -astrict experimental", "/out/cam_(new).mp4"},
    {"Mp4Ac3SourceCopied", ProfileMp4,
     source("/media/tv.ts", "mpeg2video", "ac3", 720, 576, "25", "4000", "448", 2), nullptr,
     false, " -b:v 2000k -b:a 256k -ac 2 -r 25 -c:a copy", "/out/tv_(new).mp4"},
    {"Mp4SurroundAac", ProfileMp4,
     source("/media/tv.ts", "mpeg2video", "ac3", 720, 576, "25", "4000", "448", 6),
     [](OutputSettings& s) { s.audioEncoder = {1, "AAC"}; }, false,
     " -b:v 2000k -b:a 256k -ac 6 -r 25 -c:a aac -astrict experimental", "/out/tv_(new).mp4"},
    {"VolumeZeroDropsAudio", ProfileMp4, aviClip(),
     [](OutputSettings& s) { s.volume = {8, "0"}; }, false,
     " -an -b:v 750k -b:a 128k -ac 2 -r 25 -c:a aac -astrict experimental",
     "/out/clip_(new).mp4"},
    // A chosen volume keeps the audio from being copied, so it takes effect.
    {"VolumeZeroOnCopyableAudio", ProfileAvi, aviClip(),
     [](OutputSettings& s) { s.volume = {8, "0"}; }, false,
     " -an -b:v 1500k -b:a 128k -ac 2 -r 25 -c:v copy", "/out/clip_(new).avi"},
    {"VolumeChanged", ProfileAvi, aviClip(), [](OutputSettings& s) { s.volume = {6, "100"}; },
     true, " -vol 100 -b:v 1500k -b:a 128k -ac 2 -r 25", "/out/clip_(new).avi"},
    {"SwfLowSampleRateRaised", ProfileSwf, aviClip(),
     [](OutputSettings& s) { s.sampleRate = {1, "8000"}; }, false,
     " -b:v 1500k -b:a 128k -ac 2 -ar 44100 -r 25", "/out/clip_(new).swf"},
    {"SwfAllowedSampleRateKept", ProfileSwf, aviClip(),
     [](OutputSettings& s) { s.sampleRate = {3, "22050"}; }, false,
     " -b:v 1500k -b:a 128k -ac 2 -ar 22050 -r 25", "/out/clip_(new).swf"},
    {"H264ToAviDoublesBitrate", ProfileAvi, h264Clip(), nullptr, false,
     " -b:v 3000k -b:a 128k -ac 2 -r 25", "/out/a_(new).avi"},
    {"H264ToMp4KeepsBitrateAndCopies", ProfileMp4, h264Clip(), nullptr, false,
     " -b:v 1500k -b:a 128k -ac 2 -r 25 -c:a copy -c:v copy", "/out/a_(new).mp4"},
    {"RmvbToAviQuadruples", ProfileAvi,
     source("/media/show.rmvb", "rv40", "cook", 640, 480, "25", "1000", "64", 2), nullptr, false,
     " -b:v 4000k -b:a 64k -ac 2 -r 25", "/out/show_(new).avi"},
    {"RmvbToMp4Doubles", ProfileMp4,
     source("/media/show.rmvb", "rv40", "cook", 640, 480, "25", "1000", "64", 2), nullptr, false,
     " -b:v 2000k -b:a 64k -ac 2 -r 25 -c:a aac -astrict experimental", "/out/show_(new).mp4"},
    {"HdToVgaWithBars", ProfileAvi, hdClip(),
     [](OutputSettings& s) { s.frameSize = {8, "640x480"}; }, true,
     " -b:v 10000k -b:a 128k -ac 2 -r 25 -aspect 1.33333333333333"
     " -vf \"pad=1920:1440:0:180:black,scale=640:480\"",
     "/out/hd_(new).avi"},
    {"VgaTo720pWithSideBars", ProfileAvi, aviClip(),
     [](OutputSettings& s) { s.frameSize = {15, "1280x720"}; }, false,
     " -b:v 1500k -b:a 128k -ac 2 -r 25 -c:a copy -aspect 1.77777777777778"
     " -vf \"pad=852:480:106:0:black,scale=1280:720\"",
     "/out/clip_(new).avi"},
    {"VcdPal", ProfileVcd, aviClip(), [](OutputSettings& s) { s.norm = {0, "PAL"}; }, false,
     " -b:v 1500k -target pal-vcd -aspect 1.33333333333333 -ac 2 -ar 44100",
     "/out/clip_(new)_pal_vcd.mpg"},
    {"VcdTakesOnlyStereoAt44100", ProfileVcd, aviClip(),
     [](OutputSettings& s) {
         // Mono and 11025 Hz are chosen, yet the VCD target still writes -ac 2 -ar 44100.
         s.norm = {0, "PAL"};
         s.sampleRate = {2, "11025"};
         s.audioChannels = {1, "Mono"};
     },
     false, " -b:v 1500k -target pal-vcd -aspect 1.33333333333333 -ac 2 -ar 44100",
     "/out/clip_(new)_pal_vcd.mpg"},
    {"DvdTakesOnly48000", ProfileDvd, aviClip(),
     [](OutputSettings& s) {
         // DVD replaces 22050 Hz with 48000 Hz but keeps the chosen single channel (-ac 1).
         s.sampleRate = {3, "22050"};
         s.audioChannels = {1, "Mono"};
     },
     false, " -b:v 1500k -target ntsc-dvd -aspect 1.33333333333333 -ac 1 -ar 48000",
     "/out/clip_(new)_ntsc_dvd.mpg"},
    {"OddSourceToH264GoesEven", ProfileMp4,
     source("/media/odd.avi", "mpeg4", "mp3", 333, 187, "25", "1500", "128", 2), nullptr, true,
     " -b:v 750k -b:a 128k -ac 2 -r 25 -c:a aac -astrict experimental -aspect 1.78494623655914"
     " -vf \"scale=332:186\"",
     "/out/odd_(new).mp4"},
    {"OddSourceToThreeGppBarsEven", Profile3gp,
     source("/media/odd.avi", "mpeg4", "mp3", 333, 187, "25", "1500", "128", 2), nullptr, true,
     " -b:v 1500k -b:a 12.2k -ac 1 -ar 8000 -r 25 -c:a aac -astrict experimental"
     " -aspect 1.22222222222222 -vf \"pad=334:272:0:42:black,scale=176:144\"",
     "/out/odd_(new).3gp"},
    {"DvdNtscUsesDisplayAspect", ProfileDvd,
     [] {
         TList_item r = aviClip();
         // The aspect is a float, so 16/9 prints as 1.77777779102325, not the double
         // 1.77777777777778.
         r.DisplayAspect = 16.0f / 9.0f;
         return r;
     }(),
     nullptr, false, " -b:v 1500k -target ntsc-dvd -aspect 1.77777779102325 -ac 2 -ar 48000",
     "/out/clip_(new)_ntsc_dvd.mpg"},
    {"WmvDefaults", ProfileWmv, aviClip(), nullptr, false,
     " -b:v 1500k -b:a 128k -ac 2 -r 25 -c:a wmav2 -c:v wmv2", "/out/clip_(new).wmv"},
    {"MovDefaultAudioIsAac", ProfileMov, aviClip(), nullptr, false,
     " -b:v 750k -b:a 128k -ac 2 -r 25 -c:a aac -astrict experimental", "/out/clip_(new).mov"},
    {"DivxTagsMpeg4", ProfileAvi, aviClip(),
     [](OutputSettings& s) { s.videoEncoder = {1, "DivX"}; }, true,
     " -b:v 1500k -b:a 128k -ac 2 -r 25 -c:a copy -c:v mpeg4 -tag:v DIVX -vstrict unofficial",
     "/out/clip_(new).avi"},
    {"XvidAndChosenRates", ProfileAvi, aviClip(),
     [](OutputSettings& s) {
         // The chosen 1200k replaces the source's video rate. The chosen 32k audio rate comes out
         // as 64k, and the 16:9 item passes as text to -aspect.
         s.videoEncoder = {2, "XviD"};
         s.videoBitrate = {9, "1200"};
         s.audioBitrate = {2, "32"};
         s.audioChannels = {1, "Mono"};
         s.aspectRatio = {2, "16:9"};
     },
     false, " -b:v 1200k -b:a 64k -ac 1 -r 25 -c:v libxvid -aspect 16:9", "/out/clip_(new).avi"},
    {"VbrKeepsTrailingBlankAndNoSubtitles", ProfileAvi, aviClip(),
     [](OutputSettings& s) {
         // VBR writes -qscale 6 in place of the video bit rate and leaves its blank, hence the
         // double space. Subtitles off adds -sn.
         s.vbr = true;
         s.subtitles = false;
     },
     true, " -qscale 6  -b:a 128k -ac 2 -r 25 -c:a copy -sn", "/out/clip_(new).avi"},
    {"UnknownAudioBitrateDropsAudioSettings", ProfileAvi,
     source("/media/clip.avi", "mpeg4", "mp3", 640, 480, "25", "1500", "N/A", 2), nullptr,
     true, " -b:v 1500k -r 25", "/out/clip_(new).avi"},
    {"FractionalAudioBitrateKeepsAudioSettings", ProfileAvi,
     source("/media/clip.avi", "mpeg4", "mp3", 640, 480, "25", "1500", "95.998", 2), nullptr,
     true, " -b:v 1500k -b:a 95.998k -ac 2 -r 25 -c:a copy", "/out/clip_(new).avi"},
    {"OriginalFolder", ProfileAvi, aviClip(), [](OutputSettings& s) { s.toNewFolder = false; },
     false, " -b:v 1500k -b:a 128k -ac 2 -r 25 -c:a copy -c:v copy", "/media/clip_(new).avi"},
    // 3GP: the container's own audio encoder is missing, so AAC is written.
    {"ThreeGppScalesWithBars", Profile3gp, aviClip(), nullptr, false,
     " -b:v 1500k -b:a 12.2k -ac 1 -ar 8000 -r 25 -c:a aac -astrict experimental"
     " -aspect 1.22222222222222 -vf \"pad=640:524:0:22:black,scale=176:144\"",
     "/out/clip_(new).3gp"},
    {"ThreeGppUnknownAudioBitrateStillAac", Profile3gp,
     source("/media/clip.avi", "mpeg4", "mp3", 352, 288, "25", "1500", "N/A", 2), nullptr,
     false, " -b:v 1500k -b:a 12.2k -r 25 -c:a aac -astrict experimental"
     " -aspect 1.22222222222222 -vf \"scale=176:144\"",
     "/out/clip_(new).3gp"},
    // The first 3GP size is a size like the others.
    {"ThreeGppFirstSizeScales", Profile3gp, aviClip(),
     [](OutputSettings& s) { s.frameSize = {0, "128x96"}; }, false,
     " -b:v 1500k -b:a 12.2k -ac 1 -ar 8000 -r 25 -c:a aac -astrict experimental"
     " -aspect 1.33333333333333 -vf \"scale=128:96\"",
     "/out/clip_(new).3gp"},
    // RealVideo pictures above 1024x576 are shrunk: their key frames overflow RealMedia packets.
    {"Rv10HdSourceRefitted", ProfileRm, hdClip(), nullptr, false,
     " -b:v 5000k -b:a 128k -ac 2 -r 25 -aspect 1.77777777777778 -vf \"scale=1024:576\"",
     "/out/hd_(new).rm"},
    // RealVideo 2 takes only multiples of 4: 350 lines become 352, with side bars.
    {"Rv20ChosenSizeRefitted", ProfileRm, aviClip(),
     [](OutputSettings& s) {
         // The 640x350 item becomes 640x352. Bars fit the 640x480 source to 640:352: 480 * 640 /
         // 352 = 872.7, padded width 872, side bars 116.
         s.videoEncoder = {2, "RV20"};
         s.frameSize = {7, "640x350"};
     },
     false,
     " -b:v 1500k -b:a 128k -ac 2 -r 25 -c:v rv20 -aspect 1.81818181818182"
     " -vf \"pad=872:480:116:0:black,scale=640:352\"",
     "/out/clip_(new).rm"},
    {"RmKeepsFittingSize", ProfileRm, aviClip(), nullptr, false,
     " -b:v 1500k -b:a 128k -ac 2 -r 25", "/out/clip_(new).rm"},
};

INSTANTIATE_TEST_SUITE_P(WorkedExamples, OptionBuilderTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Answers fileExists from the given set; fields left unset keep BuildEnvironment's defaults.
BuildEnvironment environmentWith(EncoderQuery& encoders, const QSet<QString>& existing)
{
    BuildEnvironment env;
    env.encoders = &encoders;
    env.fileExists = [existing](const QString& name) { return existing.contains(name); };
    return env;
}

// Each value changed for an encoder or disc leaves exactly one note, in call order; the last call
// changes nothing and adds none.
TEST(OptionBuilder, NotesEveryValueChangedForTheEncoderOrDisc)
{
    DebianEncoders encoders;
    BuildEnvironment env = environmentWith(encoders, {});
    QStringList notes;
    env.note = [&notes](const QString& line) { notes << line; };
    OutputSettings dvd = settingsFor(ProfileDvd);
    dvd.sampleRate = {1, "8000"};
    BuildOutputOptions(dvd, aviClip(), env);
    OutputSettings vcd = settingsFor(ProfileVcd);
    vcd.audioChannels = {1, "Mono"};
    BuildOutputOptions(vcd, aviClip(), env);
    BuildOutputOptions(settingsFor(ProfileMkv),
                       source("/media/odd.avi", "mpeg4", "mp3", 333, 187, "25", "1500", "128", 2), env);
    BuildOutputOptions(settingsFor(ProfileDvd), aviClip(), env);  // nothing to change
    EXPECT_EQ(notes, QStringList({"DVD audio is written at 48000 Hz, not 8000 Hz.",
                                  "VCD audio is written in stereo, not with 1 channel(s).",
                                  "libx264 takes no 333x187 picture: written at 332x186."}));
}

// Each run adds the previous name to the existing set, so the counter inside the bracket grows:
// _(new), _(new_1), _(new_2).
TEST(OptionBuilder, NamesSkipExistingFilesInOrder)
{
    DebianEncoders encoders;
    const OutputSettings s = settingsFor(ProfileAvi);
    QSet<QString> existing;
    std::vector<std::string> names;
    for (int batch = 0; batch < 3; ++batch) {
        const std::string name =
            BuildOutputOptions(s, aviClip(), environmentWith(encoders, existing)).FileName;
        names.push_back(name);
        existing.insert(QString::fromStdString(name));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"/out/clip_(new).avi", "/out/clip_(new_1).avi",
                                               "/out/clip_(new_2).avi"}));
}

// reservedNames holds names already given out in this batch but not yet on disk. The caller must
// add each name itself: the first clip skips the existing _(new), and the second then skips the
// reserved _(new_1).
TEST(OptionBuilder, SameNamesFromTwoFoldersGetTwoOutputsInOneBatch)
{
    DebianEncoders encoders;
    const OutputSettings s = settingsFor(ProfileAvi);
    TList_item first = aviClip();
    TList_item second = aviClip();
    second.FileName = "/other/clip.avi";
    QSet<QString> reserved;
    BuildEnvironment env = environmentWith(encoders, {"/out/clip_(new).avi"});
    env.reservedNames = &reserved;
    const QString a = QString::fromStdString(BuildOutputOptions(s, first, env).FileName);
    reserved.insert(a);
    const QString b = QString::fromStdString(BuildOutputOptions(s, second, env).FileName);
    EXPECT_EQ(a, "/out/clip_(new_1).avi");
    EXPECT_EQ(b, "/out/clip_(new_2).avi");
}

// For disc outputs, the counter goes inside the bracket, ahead of the norm and disc suffix.
TEST(OptionBuilder, DiscNamesCountLikeOthers)
{
    DebianEncoders encoders;
    OutputSettings s = settingsFor(ProfileVcd);
    s.norm = {0, "PAL"};
    const auto out = BuildOutputOptions(
        s, aviClip(), environmentWith(encoders, {"/out/clip_(new)_pal_vcd.mpg"}));
    EXPECT_EQ(out.FileName, "/out/clip_(new_1)_pal_vcd.mpg");
}

// With no fileExists, the disk decides; an empty file under the first name pushes the output to
// _(new_1).
TEST(OptionBuilder, RealFileSystemDecidesWhenNoTestIsGiven)
{
    const QString folder = QDir::tempPath() + "/qv-names-" + QString::number(QCoreApplication::applicationPid());
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile taken(folder + "/clip_(new).avi");
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    DebianEncoders encoders;
    OutputSettings s = settingsFor(ProfileAvi);
    s.folder = folder;
    BuildEnvironment env;
    env.encoders = &encoders;
    EXPECT_EQ(QString::fromStdString(BuildOutputOptions(s, aviClip(), env).FileName),
              folder + "/clip_(new_1).avi");
    QDir(folder).removeRecursively();
}

// libx264 gets -threads with the processor count, while the AVI case, which copies, gets none.
TEST(OptionBuilder, ThreadsOnlyForX264OnSeveralProcessors)
{
    DebianEncoders encoders;
    BuildEnvironment env = environmentWith(encoders, {});
    env.processorCount = 8;
    EXPECT_EQ(BuildOutputOptions(settingsFor(ProfileMkv), aviClip(), env).Options,
              " -b:v 750k -b:a 256k -ac 2 -r 25 -c:a ac3 -c:v libx264 -threads 8");
    EXPECT_EQ(BuildOutputOptions(settingsFor(ProfileAvi), aviClip(), env).Options,
              " -b:v 1500k -b:a 128k -ac 2 -r 25 -c:a copy -c:v copy");
}

// With nothing found for the container, no copy may be derived from an empty name.
TEST(OptionBuilder, EmptyDefaultsNeverDeriveCopies)
{
    // Answers empty to every question, so no source codec can equal a container default, and the
    // FLV text has neither -c:a nor -c:v.
    class NothingFound : public EncoderQuery {
    public:
        std::string GuessDefaultEncoder(const std::string&, const std::string&) override { return {}; }
        std::string AacEncoderName() override { return "aac"; }
    } nothing;
    TList_item src = source("/media/odd.nut", "ffv1", "pcm_s16le", 640, 480, "25", "1500", "128", 2);
    const auto out = BuildOutputOptions(settingsFor(ProfileFlv), src, environmentWith(nothing, {}));
    EXPECT_EQ(out.Options, " -b:v 1500k -b:a 128k -ac 2 -ar 44100 -r 25");
}

TEST(OptionBuilder, AsksTheLibrariesByProfileKeyAndSourceCodec)
{
    DebianEncoders encoders;
    BuildOutputOptions(settingsFor(ProfileAvi), h264Clip(), environmentWith(encoders, {}));
    // The container's video and audio are asked first, then the source's audio codec and the
    // source's video codec, each as "aaa.<codec>".
    EXPECT_EQ(encoders.asked, (std::vector<std::string>{".avi/video", ".avi/audio",
                                                        "aaa.aac/audio", "aaa.h264/video"}));
}

// The fake above must say what the linked libraries say, or the table proves nothing.
TEST(OptionBuilder, FakeAnswersAreTheLibrariesAnswers)
{
    // The same questions go to the real libraries for each profile key and for the listed source
    // codecs.
    IEngine* engine = qvengine_instance();
    ASSERT_TRUE(engine->LoadLibraries(""));
    EngineEncoderQuery real(*engine);
    DebianEncoders fake;
    for (int i = 0; i < ProfileCount; ++i) {
        const std::string key = profileKey(outputProfile(i).item).toStdString();
        for (const char* type : {"video", "audio"})
            EXPECT_EQ(real.GuessDefaultEncoder(key, type), fake.GuessDefaultEncoder(key, type))
                << key << " " << type;
    }
    for (const char* codec : {"h264", "aac", "mp3", "ac3", "mpeg4", "cook", "mpeg2video"})
        EXPECT_EQ(real.GuessDefaultEncoder(std::string("aaa.") + codec, "audio"),
                  fake.GuessDefaultEncoder(std::string("aaa.") + codec, "audio"))
            << codec;
    EXPECT_EQ(real.AacEncoderName(), fake.AacEncoderName());
}

TEST(OptionBuilder, InputOptions)
{
    TList_item src = aviClip();
    // An empty InputFormat gives no input options; a set one becomes " -f <format>".
    TInputOptions in = BuildInputOptions(src);
    EXPECT_EQ(in.FileName, "/media/clip.avi");
    EXPECT_EQ(in.Options, "");
    src.InputFormat = "mpegts";
    EXPECT_EQ(BuildInputOptions(src).Options, " -f mpegts");
}

TEST(OptionBuilder, DecimalText)
{
    // 4/3 prints with fourteen decimals. Trailing zeros and a bare point are dropped, so 128 stays
    // "128", and 12.04 and negative values come back as written.
    const std::pair<double, const char*> cases[] = {
        {23.976, "23.976"}, {4.0 / 3.0, "1.33333333333333"}, {128, "128"},
        {95.998, "95.998"}, {-1.5, "-1.5"},                  {12.04, "12.04"},
    };
    for (const auto& [x, text] : cases) EXPECT_EQ(DecimalText(x), text) << x;
}

TEST(OptionBuilder, PadFilter)
{
    // The first bar pair is added to the height and the second to the width. Each bar is rounded
    // down to even: 181 gives 180, so 1080 + 360 = 1440. Bars of 1 become 0, and with no bars no
    // filter text is made.
    EXPECT_EQ(PadFilter(1920, 1080, 181, 181, 0, 0), "pad=1920:1440:0:180:black");
    EXPECT_EQ(PadFilter(640, 480, 0, 0, 107, 107), "pad=852:480:106:0:black");
    EXPECT_EQ(PadFilter(640, 480, 1, 1, 1, 1), "");
    EXPECT_EQ(PadFilter(640, 480, 0, 0, 0, 0), "");
    // Odd pictures: the padded size is even, the bars stay where they were.
    EXPECT_EQ(PadFilter(333, 187, 85, 85, 0, 0), "pad=334:356:0:84:black");
    EXPECT_EQ(PadFilter(333, 187, 0, 0, 20, 20), "pad=374:188:20:0:black");
}

TEST(OptionBuilder, AcceptedFrameSizes)
{
    // h263 takes only its fixed sizes: 320x240 goes up to 352x288, and 1920x1080 gives 1408x1152.
    // In these rows, rv10 sides come out as multiples of 16 and rv20 heights as multiples of 4,
    // within 1024x576. libx264, libxvid and the wmv encoders drop odd sides to even, but 1x1
    // becomes 2x2. mpeg4 and flv keep odd sizes.
    struct Row {
        const char* encoder;
        FrameSize in, out;
    } rows[] = {
        {"h263", {1920, 1080}, {1408, 1152}}, {"h263", {320, 240}, {352, 288}},
        {"h263", {176, 144}, {176, 144}},     {"rv10", {1920, 1080}, {1024, 576}},
        {"rv10", {1366, 768}, {1024, 560}},   {"rv20", {1366, 768}, {1024, 572}},
        {"rv10", {640, 350}, {640, 352}},     {"rv10", {320, 240}, {320, 240}},
        {"rv20", {1024, 576}, {1024, 576}},   {"libx264", {321, 243}, {320, 242}},
        {"libxvid", {333, 187}, {332, 186}},  {"wmv2", {334, 187}, {334, 186}},
        {"wmv1", {1, 1}, {2, 2}},             {"libx264", {1280, 720}, {1280, 720}},
        {"mpeg4", {321, 241}, {321, 241}},    {"flv", {333, 187}, {333, 187}},
    };
    for (const Row& r : rows) {
        // Width and height are checked apart, each failure naming the encoder and the input side.
        const FrameSize got = AcceptedFrameSize(r.encoder, r.in);
        EXPECT_EQ(got.width, r.out.width) << r.encoder << " " << r.in.width;
        EXPECT_EQ(got.height, r.out.height) << r.encoder << " " << r.in.height;
    }
}

}  // namespace
