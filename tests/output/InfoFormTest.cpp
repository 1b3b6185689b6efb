/*
 * Tests the video information window and infoBoxesFor, which turns an ffmpeg-style information
 * text plus stream records into the window's twelve text boxes. The plain tests feed a fixed text
 * with CRLF line ends and the records from streams(), and check how each box value is derived. The
 * form tests make a real clip with ffmpeg, call showFor, and wait for the reading to finish on the
 * pool before the window appears. Every decoder the form's factory makes is wrapped in
 * WatchedDecoder, so the fixture can count how many were made, how many still live, and how many
 * were destroyed with a file still loaded.
 */
#include "output/InfoForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/WaitUntil.h"

namespace qv {
namespace {

// The file name has a folder and a space, and Edit1 keeps only what follows the last slash. The
// "353 kb/s" in the Duration line is the file bit rate that Edit3 shows instead when the video
// stream's own rate is too high.
const QString kInfo = QStringLiteral(
    "File Name: /v/my clip.mp4\r\nFile Size: 12.34 MB\r\n"
    "Duration: 00:01:02.345, start: 0.000000, bitrate: 353 kb/s\r\n"
    "  Stream #0(und): Video: h264 (High) (avc1 / 0x31637661), yuv420p, 320x240\r\n"
    "  Stream #1(und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, stereo, fltp, 128 kb/s\r\n");

// Records that agree with kInfo. A VideoBitRate of 270568 shows as "270 kbps", 30000/1001 shows as
// "29.97 fps" and 128000 shows as "128 kbps". Edit2 takes its duration from the text, not from
// Duration.
TStreamRecords streams()
{
    TStreamRecords s;
    s.Duration = 62340000;
    s.VideoBitRate = 270568;
    s.VideoWidth = 320;
    s.VideoHeight = 240;
    s.VideoFrameRateNum = 30000;
    s.VideoFrameRateDen = 1001;
    s.AudioBitRate = 128000;
    s.AudioSampleRate = 44100;
    s.AudioChannels = 2;
    return s;
}

// Gives edit6 "2012-05-04,13:45:07", which is 19 characters. The form test checks only that
// length.
const QDateTime kCreated(QDate(2012, 5, 4), QTime(13, 45, 7));

TEST(InfoBoxesTest, TwelveBoxesFromTheInformationText)
{
    // The box fields are named as they stand: Edit1 to Edit3, then edit5 to edit13. There is no
    // edit4, which makes twelve boxes in all.
    const InfoBoxes b = infoBoxesFor(kInfo, streams(), kCreated);
    EXPECT_EQ(b.Edit1.toStdString(), "my clip.mp4");
    EXPECT_EQ(b.Edit2.toStdString(), "00:01:02.345");
    EXPECT_EQ(b.Edit3.toStdString(), "270 kbps");
    EXPECT_EQ(b.edit5.toStdString(), "12.34 MB");
    EXPECT_EQ(b.edit6.toStdString(), "2012-05-04,13:45:07");
    EXPECT_EQ(b.edit7.toStdString(), "h264");
    EXPECT_EQ(b.edit8.toStdString(), "320 X 240 pixels");
    EXPECT_EQ(b.edit9.toStdString(), "29.97 fps");
    EXPECT_EQ(b.edit10.toStdString(), "aac");
    EXPECT_EQ(b.edit11.toStdString(), "128 kbps");
    EXPECT_EQ(b.edit12.toStdString(), "44100 Hz");
    EXPECT_EQ(b.edit13.toStdString(), "2");
}

TEST(InfoBoxesTest, FastVideoStreamShowsTheFileBitRateText)
{
    TStreamRecords s = streams();
    s.VideoBitRate = 8000000;
    // With the video stream at 8000000, Edit3 copies the Duration line's bitrate text with its own
    // "kb/s" unit, rather than formatting the stream rate as "kbps".
    EXPECT_EQ(infoBoxesFor(kInfo, s, kCreated).Edit3.toStdString(), "353 kb/s");
}

TEST(InfoBoxesTest, FileWithoutAudioLeavesTheAudioBoxesEmpty)
{
    TStreamRecords s = streams();
    // -1 is how these records mark a value the file lacks.
    s.AudioBitRate = -1;
    s.AudioSampleRate = -1;
    s.AudioChannels = -1;
    QString info = kInfo;
    // Cuts the text just before the audio stream line, so no "Audio:" entry is left to read.
    info.truncate(info.indexOf(QLatin1String("  Stream #1")));
    const InfoBoxes b = infoBoxesFor(info, s, kCreated);
    EXPECT_TRUE(b.edit10.isEmpty());
    EXPECT_TRUE(b.edit11.isEmpty());
    EXPECT_TRUE(b.edit12.isEmpty());
    EXPECT_TRUE(b.edit13.isEmpty());
}

TEST(InfoBoxesTest, FileNameIsShownUpToAComma)
{
    const QString info = QStringLiteral("File Name: /v/take,two.mp4\r\nFile Size: 1 KB\r\n");
    // Edit1 stops at the first comma, so "take,two.mp4" shows as "take".
    EXPECT_EQ(infoBoxesFor(info, streams(), kCreated).Edit1.toStdString(), "take");
}

TEST(InfoBoxesTest, LongFileNamesAreReadFurtherThanOtherValues)
{
    const QString name = QString(120, QLatin1Char('n')) + QStringLiteral(".mp4");
    const QString info = QStringLiteral("File Name: /v/") + name + QStringLiteral("\r\nFile Size: 1 KB\r\n");
    EXPECT_EQ(infoBoxesFor(info, streams(), kCreated).Edit1, name);
    // A 124-character file name comes back whole, while any other key's value is cut to 51
    // characters: sixty nines give 51.
    EXPECT_EQ(infoValue(QStringLiteral("Duration: ") + QString(60, QLatin1Char('9')), "Duration: ").size(), 51);
    // A key that is absent from the text gives an empty string, not an error.
    EXPECT_TRUE(infoValue(kInfo, QStringLiteral("Missing: ")).isEmpty());
}

TEST(InfoBoxesTest, FramesPerSecondWithAtMostTwoDecimals)
{
    // Trailing zeros and a trailing point are dropped ("25"). Other values are rounded to two
    // places: 23.976… becomes "23.98". A leading zero is dropped too, so 0.5 gives ".5".
    EXPECT_EQ(twoDecimalText(25.0).toStdString(), "25");
    EXPECT_EQ(twoDecimalText(30000.0 / 1001).toStdString(), "29.97");
    EXPECT_EQ(twoDecimalText(24000.0 / 1001).toStdString(), "23.98");
    EXPECT_EQ(twoDecimalText(12.5).toStdString(), "12.5");
    EXPECT_EQ(twoDecimalText(0.5).toStdString(), ".5");
}

// Makes a one-second 320x240, 25 fps H.264 clip with a stereo AAC sine tone from lavfi sources. It
// returns false when ffmpeg cannot run, exceeds 60 seconds or exits non-zero.
bool makeClip(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=1", "-f", "lavfi",
             "-i", "sine=d=1", "-c:v", "libx264", "-c:a", "aac", "-ac", "2", path});
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// The engine's decoder, counted while it lives, noting whether it went with a file still open.
class WatchedDecoder : public TFFDecoder {
public:
    WatchedDecoder(std::unique_ptr<TFFDecoder> inner, std::atomic<int>& alive, std::atomic<int>& leftOpen)
        : inner_(std::move(inner)), alive_(alive), leftOpen_(leftOpen)
    {
        ++alive_;
    }
    // Checks FileLoaded before the decoder goes, so a reading that drops its decoder without
    // calling CloseFile shows up in leftOpen_.
    ~WatchedDecoder() override
    {
        if (inner_->FileLoaded()) ++leftOpen_;
        --alive_;
    }
    bool LoadFile(const std::string& f, const std::string& format) override { return inner_->LoadFile(f, format); }
    bool Decode(int stream) override { return inner_->Decode(stream); }
    int64_t FramePTS() const override { return inner_->FramePTS(); }
    bool EndOfStream() const override { return inner_->EndOfStream(); }
    bool Seek(int flags, int64_t t) override { return inner_->Seek(flags, t); }
    std::string FileInfoText() override { return inner_->FileInfoText(); }
    TStreamRecords StreamRecords() override { return inner_->StreamRecords(); }
    void SetBitsPixel(int bits) override { inner_->SetBitsPixel(bits); }
    bool CopyToBitmap(FrameBuffer& out) override { return inner_->CopyToBitmap(out); }
    void CloseFile() override { inner_->CloseFile(); }
    bool FileLoaded() const override { return inner_->FileLoaded(); }
    std::string LastError() const override { return inner_->LastError(); }

private:
    std::unique_ptr<TFFDecoder> inner_;
    // These refer to the fixture's counters, which must outlive every wrapper; the fixture
    // destructor's wait on alive keeps that true.
    std::atomic<int>& alive_;
    std::atomic<int>& leftOpen_;
};

class InfoFormTest : public ::testing::Test {
protected:
    // Every form test needs the engine's libraries, since the factory asks the engine for each
    // decoder.
    void SetUp() override { ASSERT_TRUE(qvengine_instance()->LoadLibraries({})); }
    ~InfoFormTest() override
    {
        // Readings given up on end on their own; the counters they touch outlive them.
        EXPECT_TRUE(test::waitUntil([&] { return alive == 0; }));
    }

    // Shows the window for file and waits until it is shown; false when it never is.
    [[nodiscard]] bool shownFor(const QString& file)
    {
        form.showFor(file);
        // Waits up to 30 seconds for the reading to end, then checks visibility. A failed or
        // timed-out reading ends without showing the window, so this returns false.
        return test::waitUntil([&] { return !form.reading(); }, 30000) && form.isVisible();
    }

    // Counts the factory's calls, one per reading.
    std::atomic<int> made{0};
    std::atomic<int> alive{0};
    std::atomic<int> leftOpen{0};
    QTemporaryDir dir;
    // Declared after the counters, so the form is destroyed before them. Each factory call wraps a
    // fresh engine decoder.
    TINFO_form form{[this]() -> std::unique_ptr<TFFDecoder> {
        ++made;
        return std::make_unique<WatchedDecoder>(qvengine_instance()->CreateDecoder(), alive, leftOpen);
    }};
};

TEST_F(InfoFormTest, ShowsTheFileReadOnThePoolAndClosesOnOk)
{
    // A comma and a space in the name exercise the rule that Edit1 stops at the comma.
    const QString clip = dir.filePath(QStringLiteral("clip, take 1.mp4"));
    ASSERT_TRUE(makeClip(clip));
    form.showFor(clip);
    // showFor returns at once; the window stays hidden until the pool's reading reports back.
    EXPECT_TRUE(form.reading());  // the reading is under way on the pool, the window not yet shown
    EXPECT_FALSE(form.isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return form.isVisible(); }, 30000));
    EXPECT_EQ(form.windowTitle().toStdString(), "Video Info");
    EXPECT_TRUE(form.isModal());
    EXPECT_EQ(form.box("Edit1")->text().toStdString(), "clip");  // up to the comma
    EXPECT_EQ(form.box("Edit2")->text().left(8).toStdString(), "00:00:01");
    EXPECT_EQ(form.box("edit7")->text().toStdString(), "h264");
    EXPECT_EQ(form.box("edit8")->text().toStdString(), "320 X 240 pixels");
    EXPECT_EQ(form.box("edit9")->text().toStdString(), "25 fps");
    EXPECT_EQ(form.box("edit10")->text().toStdString(), "aac");
    EXPECT_EQ(form.box("edit12")->text().toStdString(), "44100 Hz");
    EXPECT_EQ(form.box("edit13")->text().toStdString(), "2");
    EXPECT_TRUE(form.box("Edit3")->text().endsWith(" kbps"));
    // Only the shape is checked, because the date comes from the file just written.
    EXPECT_EQ(form.box("edit6")->text().size(), 19);
    EXPECT_FALSE(form.findChild<QLabel*>("DamagedLabel")->isVisibleTo(&form));
    EXPECT_TRUE(form.box("Edit1")->isReadOnly());
    // The file was read with a decoder of the reading's own, closed and gone before the window showed.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(leftOpen, 0);
    QTest::mouseClick(form.findChild<QPushButton*>("ok_BUTTON"), Qt::LeftButton);
    // Clicking OK hides the window.
    EXPECT_FALSE(form.isVisible());
}

TEST_F(InfoFormTest, TellsOfDamagedDataTheConversionSkipped)
{
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(makeClip(clip));
    auto* label = form.findChild<QLabel*>("DamagedLabel");
    // The first pass shows three packets; the second, at zero, checks that a later showing clears
    // and hides the label again.
    for (const int64_t packets : {int64_t(3), int64_t(0)}) {
        form.setDamagedPackets(packets);
        ASSERT_TRUE(shownFor(clip));
        EXPECT_EQ(label->isVisibleTo(&form), packets > 0);
        EXPECT_EQ(label->text().toStdString(), packets ? "damaged data skipped: 3 packets" : "");
        // Closes the window so the next showFor starts from a hidden form.
        form.accept();
    }
}

TEST_F(InfoFormTest, FileThatCannotBeOpenedShowsNothing)
{
    // Should it ever show, the poll closes it again so that the test ends.
    bool shown = false;
    // Polls every 10 ms and rejects the window if it ever becomes visible, so a wrong showing ends
    // instead of hanging on a modal window.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        if (!form.isVisible()) return;
        shown = true;
        form.reject();
    });
    poll.start(10);
    QSignalSpy finished(&form, &TINFO_form::readingFinished);
    EXPECT_FALSE(shownFor(dir.filePath(QStringLiteral("missing.mp4"))));
    EXPECT_FALSE(shown);
    // The reading reports exactly once, with false as the signal's first argument, meaning the
    // file was not read.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished[0][0].toBool());
    EXPECT_EQ(leftOpen, 0);
}

// The reading of a file that never answers holds nothing up: the window stays hidden, and
// the time limit ends the reading.
TEST_F(InfoFormTest, StalledFileShowsNothingAndHoldsNothingUp)
{
    const QString pipe = dir.filePath(QStringLiteral("stalled.mp4"));
    // A named pipe with no writer blocks a reader's open, so the decoder never gets any data from
    // it.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    form.setProbeTimeout(500);
    // The spy exists before showFor so it catches the single readingFinished signal.
    QSignalSpy finished(&form, &TINFO_form::readingFinished);
    form.showFor(pipe);
    EXPECT_TRUE(form.reading());
    // The probe timeout, not the pipe, ends the reading here, within the default wait.
    ASSERT_TRUE(test::waitUntil([&] { return !form.reading(); }));
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished[0][0].toBool());
    // A writer that closes at once lets the abandoned reading end.
    const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
    // A non-blocking write-only open fails when no reader holds the pipe, hence the check before
    // closing.
    if (fd >= 0) ::close(fd);
}

}  // namespace
}  // namespace qv
