/*
 * Checks the text helpers behind the file list: path shortening for display, the record texts read
 * from a probe's information text, the not-recognised and duplicate messages, and the open-dialog
 * filters. Most tests are tables of input and exact expected text, run either as parameterised
 * suites or as plain loops that stream the failing input. Only the message tests build state
 * first, filling a NameCollector before the message is made.
 */
#include "common/FileListTestFakes.h"
#include "core/FileListText.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// One ShortenPath row: the path, the character limit given as the second argument, and the exact
// text expected back.
struct ShortenCase {
    const char* path;
    int limit;
    const char* expected;
};
// Lets GoogleTest name a failing case by path and limit instead of printing raw bytes.
void PrintTo(const ShortenCase& c, std::ostream* os) { *os << c.path << " @" << c.limit; }

class ShortenPathTest : public ::testing::TestWithParam<ShortenCase> {};

// Trace for the 41-character path: at limit 30, holiday and summer give way to ".." and 29
// characters remain. At 20, user and videos go too. At 10, no folder is left to replace, so the
// text is cut to 10 characters and ".." is added, 12 in all.
TEST_P(ShortenPathTest, ReplacesInnerFoldersFromTheEnd)
{
    const ShortenCase& c = GetParam();
    EXPECT_EQ(ShortenPath(QString::fromUtf8(c.path), c.limit), QString::fromUtf8(c.expected));
}

// In the long-name row, every folder is already replaced, so "/../" plus the name is cut at 45
// characters and ".." follows, 47 in all.
INSTANTIATE_TEST_SUITE_P(
    Paths, ShortenPathTest,
    ::testing::Values(
        ShortenCase{"/home/a/clip.mp4", 45, "/home/a/clip.mp4"},
        ShortenCase{"/home/user/videos/holiday/summer/clip.mp4", 30, "/home/user/videos/../clip.mp4"},
        ShortenCase{"/home/user/videos/holiday/summer/clip.mp4", 20, "/home/../clip.mp4"},
        // Nothing left to replace: cut, then "..".
        ShortenCase{"/home/user/videos/holiday/summer/clip.mp4", 10, "/../clip.m.."},
        ShortenCase{"/a/abcdefghijabcdefghijabcdefghijabcdefghijabcdefghij.mp4", 45,
                    "/../abcdefghijabcdefghijabcdefghijabcdefghija.."},
        // A folder whose name starts with a dot is not taken as the start of a run to replace.
        ShortenCase{"/home/u/.cache/x/file.mp4", 17, "/home/../file.mp4"},
        ShortenCase{"", 45, ""}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// ClipPathText resolves ".", ".." and doubled slashes before shortening, so a path's own ".."
// cannot pass for the shortening mark. It then shortens as in the ShortenPath rows, but marks each
// cut with the single character U+2026.
TEST(ClipPathTextTest, ResolvedAndElidedWithoutParentFolderLookalikes)
{
    struct Case {
        const char* path;
        int limit;
        const char* expected;
    } cases[] = {
        {"/videos/Brindlewick/../vtest_(new).mp4", 45, "/videos/vtest_(new).mp4"},
        {"/videos/./out//vtest_(new).mp4", 45, "/videos/out/vtest_(new).mp4"},
        {"/home/user/videos/holiday/summer/clip.mp4", 30, "/home/user/videos/\u2026/clip.mp4"},
        {"/home/user/videos/holiday/summer/clip.mp4", 10, "/\u2026/clip.m\u2026"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipPathText(QString::fromUtf8(c.path), c.limit).toStdString(), c.expected) << c.path;
}

// Degenerate inputs of only slashes, ".." parts, dots or "./" parts must still come back no longer
// than the limit plus the two characters of a trailing ".."; only the length is checked.
TEST(ShortenPathTest, HostilePathsEndWithinTheLimitPlusTwo)
{
    for (const char* p : {"////////////////////////////////////////////////////////////",
                          "/../../../../../../../../../../../../../../../../../../../..",
                          "..........................................................",
                          "/./././././././././././././././././././././././././././././."}) {
        const QString r = ShortenPath(QString::fromLatin1(p), 20);
        EXPECT_LE(r.size(), 22) << p;
    }
}

TEST(ProbeTextsTest, ReadsTheRecordTextsFromTheInformationText)
{
    const QString info = QStringLiteral(
        "File Name: /v/a.mp4\r\nFile Size: 12.34 mb\r\n"
        "Duration: 00:01:02.345, start: 0.000000, bitrate: 353 kb/s\r\n"
        "  Stream #0(und): Video: h264 (High) (avc1 / 0x31637661), yuv420p, 320x240, 25 fps\r\n"
        "  Stream #1(und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono, fltp\r\n");
    // The stream record supplies the rates; the information text supplies duration, size and
    // codecs.
    TStreamRecords s;
    s.VideoBitRate = 270568;
    s.AudioBitRate = 95998;
    s.VideoFrameRateNum = 30000;
    s.VideoFrameRateDen = 1001;
    const ProbeTexts t = readProbeTexts(info, s);
    EXPECT_TRUE(t.recognised);
    // The fraction of a second is dropped, not rounded.
    EXPECT_EQ(t.DurationText, "00:01:02");
    EXPECT_EQ(t.SizeText, "12.34 MB");
    EXPECT_EQ(t.VideoCodec, "h264");
    EXPECT_EQ(t.AudioCodec, "aac");
    // 270568 bit/s gives "270": the remainder is cut (rounding would give 271), and the stream's
    // own rate wins over the 353 kb/s of the Duration line.
    EXPECT_EQ(t.VideoBitRateText, "270");
    EXPECT_EQ(t.AudioBitRateText, "95.998");
    // 30000 / 1001 = 29.97003; to three decimals that is 29.970, and the trailing zero goes.
    EXPECT_EQ(t.FrameRateText, "29.97");
}

// codecOf takes the first word after the marker, without the profile in brackets, and returns
// empty when the marker is absent. sizeTextOf upper-cases the whole size text, unit included.
TEST(ProbeTextsTest, MissingStreamsGiveEmptyCodecs)
{
    const QString info = QStringLiteral(
        "File Name: /v/a.avi\r\nFile Size: 900 Byte\r\nDuration: 00:00:01.005, bitrate: N/A\r\n"
        "  Stream #0: Video: mpeg4 (Simple Profile) (FMP4 / 0x34504D46), yuv420p\r\n");
    EXPECT_EQ(codecOf(info, QStringLiteral("Video: ")), "mpeg4");
    EXPECT_EQ(codecOf(info, QStringLiteral("Audio: ")), "");
    EXPECT_EQ(sizeTextOf(info), "900 BYTE");
}

TEST(ProbeTextsTest, ThirtyFiveMillisecondDurationIsRejected)
{
    // 00:00:00.040 is rejected while .041 is not, and 10.040 s is accepted, so the whole time is
    // compared, not only its fraction.
    EXPECT_TRUE(isRejectedDuration(QStringLiteral("File Size: 1 Byte\r\nDuration: 00:00:00.040, bitrate: N/A\r\n")));
    EXPECT_FALSE(isRejectedDuration(QStringLiteral("Duration: 00:00:00.041, bitrate: N/A\r\n")));
    EXPECT_FALSE(isRejectedDuration(QStringLiteral("Duration: 00:00:10.040, bitrate: N/A\r\n")));
}

// A bitrate item as written on the Duration line, the stream's rate in bit/s with -1 for unknown,
// and the expected kb/s text.
struct VideoRateCase {
    const char* bitrateItem;
    int64_t streamRate;
    const char* expected;
};
void PrintTo(const VideoRateCase& c, std::ostream* os) { *os << c.bitrateItem << " / " << c.streamRate; }

class VideoBitRateTest : public ::testing::TestWithParam<VideoRateCase> {};

TEST_P(VideoBitRateTest, StreamRateInRangeWinsAndResultStaysIn200To5000)
{
    const VideoRateCase& c = GetParam();
    // The item sits after "bitrate: " on a Duration line, followed by a line break and a stream
    // line, as in the full information text.
    const QString info = QStringLiteral("Duration: 00:00:02.005, bitrate: ") +
                         QString::fromLatin1(c.bitrateItem) + QStringLiteral("\r\n  Stream #0");
    EXPECT_EQ(videoBitRateTextOf(info, c.streamRate), QString::fromLatin1(c.expected));
}

// With no stream rate, the item's 353, 200 and 5000 come back as they are, while 150 and N/A both
// give the fallback "1000".
INSTANTIATE_TEST_SUITE_P(Rates, VideoBitRateTest,
                         ::testing::Values(VideoRateCase{"353 kb/s", 270568, "270"},
                                           VideoRateCase{"353 kb/s", -1, "353"},
                                           VideoRateCase{"353 kb/s", 1000, "353"},
                                           VideoRateCase{"353 kb/s", 8000000, "353"},
                                           VideoRateCase{"150 kb/s", -1, "1000"},
                                           VideoRateCase{"N/A", -1, "1000"},
                                           VideoRateCase{"6000 kb/s", 5000000, "1000"},
                                           VideoRateCase{"5000 kb/s", -1, "5000"},
                                           VideoRateCase{"200 kb/s", -1, "200"},
                                           VideoRateCase{"353 kb/s", 150000, "1000"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The rate in bit/s is divided by 1000 and shown with its fraction; -1 gives "128", but 0 gives
// "0".
TEST(AudioBitRateTextTest, DecimalOr128)
{
    EXPECT_EQ(audioBitRateTextOf(128000), "128");
    EXPECT_EQ(audioBitRateTextOf(95998), "95.998");
    EXPECT_EQ(audioBitRateTextOf(-1), "128");
    EXPECT_EQ(audioBitRateTextOf(0), "0");
}

// 2/3 gives 0.667, so the third decimal is rounded; 24000/1001 = 23.97602 gives 23.976.
TEST(FrameRateTextTest, AtMostThreeDecimalsWithoutTrailingZeros)
{
    EXPECT_EQ(frameRateTextOf(25, 1), "25");
    EXPECT_EQ(frameRateTextOf(30000, 1001), "29.97");
    EXPECT_EQ(frameRateTextOf(24000, 1001), "23.976");
    EXPECT_EQ(frameRateTextOf(2, 3), "0.667");
    EXPECT_EQ(frameRateTextOf(25, 2), "12.5");
}

// Lines are broken with carriage returns alone: the heading ends in the count 1, then a blank
// line, then the name and a closing \r.
TEST(MessagesTest, OneFileNotRecognisedCarriesTheLiteralOne)
{
    NameCollector names;
    names.add(QStringLiteral("/v/a.mp4"));
    EXPECT_EQ(notRecognisedMessage(names),
              QStringLiteral("Quorvel does not recognizing file: 1\r\r/v/a.mp4\r"));
}

// With 12 names, the heading carries the count in brackets, only the first nine names are listed,
// and six dots stand for the rest, with no \r after them.
TEST(MessagesTest, TwelveFilesListNineNamesThenDots)
{
    NameCollector names;
    QString expected = QStringLiteral("Quorvel does not recognizing files (12):\r\r");
    for (int i = 1; i <= 12; ++i) {
        const QString name = QStringLiteral("/v/%1.mp4").arg(i);
        names.add(name);
        if (i <= 9) expected += name + QLatin1Char('\r');
    }
    expected += QStringLiteral("......");
    EXPECT_EQ(notRecognisedMessage(names), expected);
}

// The single-name form has no count; the plural form adds " (2):" before the blank line.
TEST(MessagesTest, DuplicateSingularAndPlural)
{
    NameCollector one;
    one.add(QStringLiteral("/v/a.mp4"));
    EXPECT_EQ(duplicateMessage(one),
              QStringLiteral("Below file has been added to list, please don't repeat the adding.\r\r/v/a.mp4\r"));
    NameCollector two;
    two.add(QStringLiteral("/v/a.mp4"));
    two.add(QStringLiteral("/v/b.mp4"));
    EXPECT_EQ(duplicateMessage(two),
              QStringLiteral("Below files have been added to list, please don't repeat the adding. (2):"
                             "\r\r/v/a.mp4\r/v/b.mp4\r"));
}

// The filter the dialog starts on opens with the all-supported label and two spaces and holds 24
// "*." patterns; the "*.*" of the last entry is not counted there.
TEST(OpenDialogFiltersTest, ElevenEntriesStartingOnAllSupported)
{
    const QStringList filters = openDialogFilters();
    ASSERT_EQ(filters.size(), 11);
    EXPECT_EQ(filters.at(initialOpenDialogFilter()).left(27), "All Supported Video Files  ");
    EXPECT_EQ(filters.at(initialOpenDialogFilter()).count(QLatin1String("*.")), 24);
    EXPECT_EQ(filters.last(), "All Files *.*");
}

// The extension is searched anywhere in the filter text, ignoring case, so ".m" matches inside
// longer extensions. A dot in a folder name gives no extension to a file without one.
TEST(OpenDialogFiltersTest, ExtensionFoundAnywhereInTheFilterText)
{
    EXPECT_TRUE(extensionInFilterText(QStringLiteral("/v/a.m")));  // inside .mpg, .mov, ...
    EXPECT_TRUE(extensionInFilterText(QStringLiteral("/v/a.MP4")));
    EXPECT_TRUE(extensionInFilterText(QStringLiteral("/v/a.dat")));
    EXPECT_FALSE(extensionInFilterText(QStringLiteral("/v/notes.txt")));
    EXPECT_FALSE(extensionInFilterText(QStringLiteral("/v.d/README")));
}

}  // namespace
}  // namespace qv
