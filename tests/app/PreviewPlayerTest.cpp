// The preview inside the real main window with the real engine: playing with a layer drawn,
// the state table, the knobs, the sound buttons and snapshots.
#include "app/PreviewPlayer.h"

#include "common/FileListTestFakes.h"
#include "MainWindowTestFakes.h"
#include "app/FileList.h"
#include "app/Composition.h"
#include "app/MainWindow.h"
#include "app/MainWindowControls.h"
#include "app/Snapshot.h"
#include "app/SnapshotTips.h"
#include "common/TextLayerFixture.h"
#include "core/Effects.h"
#include "core/FileClaim.h"
#include "core/Template.h"
#include "platform/ChooserService.h"
#include "platform/PromptService.h"
#include "platform/Services.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <set>
#include <gtest/gtest.h>

namespace qv {
namespace {

// Counts pixels whose red, green and blue are all above 200. For example, (255,255,255) counts but
// (255,255,180) does not. On the grey clip, any count comes from white drawing.
int brightPixels(const QImage& picture)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200) ++count;
        }
    return count;
}

// Each test gets a fresh world, a generated clip and a shown main window running the real engine,
// with file list and preview attached.
class PreviewWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        clip = world.temp.filePath("grey clip.mp4");
        // The clip is 320x240 at 25 fps and 3 s long, with a sine tone in AAC. With -g 25 it has a
        // keyframe every 25 frames, that is each second.
        ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "color=c=0x303030:s=320x240:r=25:d=3", "-f", "lavfi", "-i",
                                     "sine=d=3", "-c:a", "aac", "-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p", clip}));
        MainWindowSetup setup = world.setupWithRealEngine();
        form = std::make_unique<TForm1>(setup);
        // If this assertion fails, SetUp ends and gtest does not run the test body.
        ASSERT_TRUE(form->created());
        const FileListParts list = makeFileList(*form);
        // The preview is held as a plain pointer; the fixture does not delete it.
        preview = makePreview(*form, list.list);
        form->show();
    }

    void addClip()
    {
        FileList* list = form->fileList();
        list->addFiles({clip});
        // Waits up to 60 s for the list to finish its work and hold exactly one entry.
        ASSERT_TRUE(test::waitUntil([&] { return !list->busy() && list->count() == 1; }, 60000));
    }

    void addTextLayer()
    {
        // The layer is published after being added; the tests that check drawing call this before
        // pressing Play.
        form->layers().Add(test::whiteTextLayer());
        form->publishLayers();
    }

    void playAndWaitForPictures()
    {
        QTest::mouseClick(c().playButton, Qt::LeftButton);
        // Waits, with waitUntil's default timeout, until Play has swapped in the pause button and
        // at least one picture has been shown.
        ASSERT_TRUE(test::waitUntil([&] { return c().pauseButton->isVisible() && !preview->shownPicture().isNull(); }));
    }

    // Drags the seek knob by dx pixels in one move.
    void dragSeekKnob(int dx, const std::function<void()>& during = {})
    {
        QWidget* knob = c().seekKnob;
        // The press and move are at y 7 and the move is horizontal only. The callback runs between
        // move and release, so it sees the state in the middle of the drag.
        QTest::mousePress(knob, Qt::LeftButton, {}, QPoint(6, 7));
        QTest::mouseMove(knob, QPoint(6 + dx, 7));
        if (during) during();
        QTest::mouseRelease(knob, Qt::LeftButton, {}, QPoint(6, 7));
    }

    MainWindowControls& c() { return form->controls(); }

    // Members are destroyed in reverse order, so form goes before the fakes and the world its
    // setup lambdas refer to.
    test::MainWindowWorld world;
    FakeServices services;
    FakePromptService prompts;
    FakeChooserService choosers;
    QString clip;
    std::unique_ptr<TForm1> form;
    PreviewPlayer* preview = nullptr;
};

TEST_F(PreviewWindow, PlayShowsTheLayerOnThePictureAndStopFollowsTheStateTable)
{
    addClip();
    addTextLayer();
    playAndWaitForPictures();
    EXPECT_TRUE(c().display->isVisible());
    EXPECT_FALSE(c().playButton->isVisible());
    EXPECT_TRUE(c().stopButton->isEnabled());
    EXPECT_TRUE(c().snapshotButton->isEnabled());
    // MediaDuration is in microseconds: the 3 s clip gives about 3e6, and the check allows 1e5
    // either way.
    EXPECT_NEAR(double(preview->MediaDuration), 3e6, 1e5);
    // The clip is grey; white can only come from the text layer, drawn low in the picture.
    const QImage shown = preview->shownPicture();
    // The shown picture is scaled to the display widget, not kept at the clip's 320x240.
    EXPECT_EQ(shown.size(), c().display->size());
    EXPECT_GT(brightPixels(shown), 100);
    EXPECT_EQ(brightPixels(shown.copy(0, 0, shown.width(), shown.height() / 3)), 0) << "the text is low in the picture";
    const FrameBuffer frame = preview->player()->CurrentFrame();
    EXPECT_EQ(frame.width, 320);
    // The QImage wraps the frame's bytes as 32-bit RGB with the frame's stride, without copying.
    // This shows the layer is drawn into the player's own frame, not only onto the display.
    EXPECT_GT(brightPixels(QImage(frame.pixels.data(), frame.width, frame.height, frame.stride, QImage::Format_RGB32)), 100);
    // The knob starts at kSeekStart and moves right as playback goes on.
    ASSERT_TRUE(test::waitUntil([&] { return c().seekKnob->x() > PreviewPlayer::kSeekStart; })) << "the knob follows";

    QTest::mouseClick(c().stopButton, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !c().display->isVisible(); }));
    EXPECT_TRUE(c().playButton->isVisible());
    EXPECT_TRUE(c().playButton->isEnabled());
    EXPECT_FALSE(c().pauseButton->isVisible());
    EXPECT_FALSE(c().stopButton->isEnabled());
    EXPECT_FALSE(c().snapshotButton->isEnabled());
    // Stop puts the knob back at its start and empties the fill bar.
    EXPECT_EQ(c().seekKnob->x(), PreviewPlayer::kSeekStart);
    EXPECT_EQ(c().seekFill->width(), 0);
}

TEST_F(PreviewWindow, SeekDragPausesWhilePlayingAndLeavesAPausedFilePaused)
{
    addClip();
    playAndWaitForPictures();
    TFFPlayer* player = preview->player();
    bool pausedDuringDrag = false;
    // A 185-pixel drag while playing; the callback records whether the player was paused while the
    // button was still held.
    dragSeekKnob(185, [&] { pausedDuringDrag = player->Paused(); });
    EXPECT_TRUE(pausedDuringDrag);
    EXPECT_FALSE(player->Paused()) << "resumed on release";
    EXPECT_FALSE(preview->Dragging);

    QTest::mouseClick(c().pauseButton, Qt::LeftButton);
    ASSERT_TRUE(player->Paused());
    const int startLeft = c().seekKnob->x();
    // The drag distance is worked out from wherever playback left the knob, so it always ends at
    // kSeekStart + 92.
    dragSeekKnob(PreviewPlayer::kSeekStart + 92 - startLeft);
    EXPECT_EQ(c().seekKnob->x(), PreviewPlayer::kSeekStart + 92);
    EXPECT_TRUE(player->Paused()) << "a paused file stays paused";
    // Each of 370 pixels stands for duration / 370 µs, rounded. For 3,000,000 µs that is 8108 µs
    // per pixel, so 92 pixels gives 745,936 µs.
    const int64_t target = 92 * int64_t(std::nearbyint(double(preview->MediaDuration) / 370));
    // The 40000 µs tolerance is one frame at 25 fps.
    ASSERT_TRUE(test::waitUntil([&] { return std::llabs(player->CurrentFrame().pts - target) <= 40000; }))
        << player->CurrentFrame().pts << " for " << target;
    // Candidates outside the bar are not taken.
    dragSeekKnob(-500);
    EXPECT_EQ(c().seekKnob->x(), PreviewPlayer::kSeekStart + 92);
}

TEST_F(PreviewWindow, VolumeKnobAndSoundButtons)
{
    QWidget* knob = c().volumeKnob;
    // With an empty list the sound buttons do nothing and a released knob goes back to 812.
    QTest::mouseClick(c().muteButton, Qt::LeftButton);
    EXPECT_TRUE(c().muteButton->isVisible());
    EXPECT_FALSE(c().soundOnButton->isVisible());
    QTest::mousePress(knob, Qt::LeftButton, {}, QPoint(4, 7));
    QTest::mouseMove(knob, QPoint(4 - 20, 7));
    // While held, the knob follows the mouse: 812 - 20 = 792.
    EXPECT_EQ(knob->x(), 792);
    QTest::mouseRelease(knob, Qt::LeftButton, {}, QPoint(4, 7));
    EXPECT_EQ(knob->x(), PreviewPlayer::kVolumeRight);
    // With no file, the release puts the knob back at its right end with a 45-pixel fill.
    EXPECT_EQ(c().volumeFill->width(), 45);

    addClip();
    playAndWaitForPictures();
    TFFPlayer* player = preview->player();
    EXPECT_EQ(player->AudioVolume(), 240) << "knob at 812";
    QTest::mousePress(knob, Qt::LeftButton, {}, QPoint(4, 7));
    QTest::mouseMove(knob, QPoint(4 - 40, 7));
    QTest::mouseRelease(knob, Qt::LeftButton, {}, QPoint(4, 7));
    // A 40-pixel drag left from the right end reaches kVolumeLeft, and the volume drops to 0.
    EXPECT_EQ(knob->x(), PreviewPlayer::kVolumeLeft);
    EXPECT_EQ(player->AudioVolume(), 0) << "knob at 772";
    knob->setFocus();
    QTest::keyClick(knob, Qt::Key_Right);
    // With the knob focused, one Right key press raises the volume from 0 to 6.
    EXPECT_EQ(player->AudioVolume(), 6);

    // Mute hides the volume knob and shows the sound-on button; the sound-on button reverses both.
    QTest::mouseClick(c().muteButton, Qt::LeftButton);
    EXPECT_TRUE(player->Mute());
    EXPECT_FALSE(knob->isVisible());
    EXPECT_TRUE(c().soundOnButton->isVisible());
    QTest::mouseClick(c().soundOnButton, Qt::LeftButton);
    EXPECT_FALSE(player->Mute());
    EXPECT_TRUE(knob->isVisible());
}

TEST_F(PreviewWindow, SpacePlaysAndPausesAndTheSeekKnobTakesArrowKeys)
{
    addClip();
    // The form must be the active window for its Space key handling to receive the key.
    QApplication::setActiveWindow(form.get());
    QTest::keyClick(form.get(), Qt::Key_Space);
    ASSERT_TRUE(test::waitUntil([&] { return c().pauseButton->isVisible(); })) << "Space plays";
    TFFPlayer* player = preview->player();
    QTest::keyClick(form.get(), Qt::Key_Space);
    EXPECT_TRUE(player->Paused()) << "Space pauses";
    c().seekKnob->setFocus();
    QTest::keyClick(c().seekKnob, Qt::Key_Right);  // 5 s on, held at the 3-s end
    EXPECT_EQ(c().seekKnob->x(), PreviewPlayer::kSeekStart + PreviewPlayer::kSeekRange);
    QTest::keyClick(c().seekKnob, Qt::Key_Left);
    // Left steps back from the end and is held at the start, so the player seeks to pts 0 and
    // stays paused.
    EXPECT_EQ(c().seekKnob->x(), PreviewPlayer::kSeekStart);
    ASSERT_TRUE(test::waitUntil([&] { return player->CurrentFrame().pts == 0; }));
    EXPECT_TRUE(player->Paused());

    // A text field keeps its space: typed, not Play.
    auto* field = new QLineEdit(form.get());
    field->show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(field->text(), " ");
    EXPECT_TRUE(player->Paused());
}

TEST(SnapshotNames, FolderBaseStampAndANumberForTheSameSecond)
{
    const QDateTime when(QDate(2026, 12, 17), QTime(4, 5, 6));
    std::set<QString> existing;
    auto exists = [&](const QString& f) { return existing.count(f) > 0; };
    struct Case {
        QString displayName;
        bool jpeg;
        QString expected;
    } cases[] = {
        {"/media/holiday.mp4", true, "/snaps/holiday(2026-12-17 04.05.06).JPG"},
        {"/media/holiday.mp4", false, "/snaps/holiday(2026-12-17 04.05.06).BMP"},
        {"/media/../a.b.c.mkv", true, "/snaps/a.b.c(2026-12-17 04.05.06).JPG"},
        {"noext", true, "/snaps/noext(2026-12-17 04.05.06).JPG"},
    };
    // A name is built as folder, then the display name without its directory and last extension,
    // then the time in brackets, then JPG or BMP. "a.b.c.mkv" loses only ".mkv", and "noext" stays
    // whole.
    for (const Case& c : cases)
        EXPECT_EQ(snapshotFileName("/snaps/", c.displayName, when, c.jpeg, exists), c.expected) << c.displayName.toStdString();
    // Each pass marks the name chosen so far as taken: first the plain name, so " (2)" follows,
    // then " (2)", so " (3)" follows.
    for (const char* next : {"/snaps/holiday(2026-12-17 04.05.06) (2).JPG", "/snaps/holiday(2026-12-17 04.05.06) (3).JPG"}) {
        existing.insert(snapshotFileName("/snaps/", "holiday.mp4", when, true, exists));
        EXPECT_EQ(snapshotFileName("/snaps/", "holiday.mp4", when, true, exists), next);
    }
}

// A snapshot lands only as a new file at its own name: a link planted there (even one to
// nowhere) or a file that appeared there since the name was chosen is left as it is.
TEST(SnapshotFiles, WrittenOnlyAsANewFileNeverThroughALink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FrameBuffer picture;
    picture.width = 4;
    picture.height = 2;
    // The stride of 16 bytes is 4 pixels of 4 bytes each, so the 32 bytes cover exactly 2 rows.
    picture.stride = 16;
    picture.pixels.assign(32, 0x80);
    const QString target = dir.filePath("elsewhere.JPG");
    const QString linked = dir.filePath("linked.JPG");
    const QString occupied = dir.filePath("occupied.JPG");
    // The link points at a file that does not exist, so writing through it would create target.
    ASSERT_TRUE(QFile::link(target, linked));
    {
        QFile f(occupied);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    const QDateTime when(QDate(2026, 12, 17), QTime(4, 5, 6));
    // With nothing at that name yet, nameInUse lets the plain name through.
    EXPECT_EQ(snapshotFileName(dir.path() + "/", "linked.mp4", when, true, nameInUse),
              dir.filePath("linked(2026-12-17 04.05.06).JPG"));
    ASSERT_TRUE(QFile::link(target, dir.filePath("linked(2026-12-17 04.05.06).JPG")));
    EXPECT_EQ(snapshotFileName(dir.path() + "/", "linked.mp4", when, true, nameInUse),
              dir.filePath("linked(2026-12-17 04.05.06) (2).JPG"))
        << "a link to nowhere holds its name";
    struct Case {
        QString file;
        bool jpeg;
        bool saved;
    } cases[] = {{linked, true, false}, {occupied, false, false}, {dir.filePath("free.JPG"), true, true},
                 {dir.filePath("free.BMP"), false, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(saveSnapshot(picture, c.file, c.jpeg), c.saved) << c.file.toStdString();
        if (c.saved) {
            EXPECT_EQ(QImage(c.file).size(), QSize(4, 2)) << c.file.toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(target)) << "nothing written through the link";
    QFile kept(occupied);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "kept");
    // Hidden files are listed too, so no temporary with ".part" in its name is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).filter(".part").size(), 0)
        << "no temporaries left";
}

TEST_F(PreviewWindow, SnapshotFolderAndTwoSnapshotsInOneSecondAndTheirFailures)
{
    const Settings settings;
    const QString snaps = world.temp.filePath("snaps");
    QDir().mkpath(snaps);
    struct FolderCase {
        QString snapDir;
        QString expected;
    } folders[] = {{snaps, snaps + "/"}, {snaps + "/missing", settings.defaultSnapDir()}, {clip, settings.defaultSnapDir()}};
    for (const FolderCase& f : folders) {
        settings.setSnapDir(f.snapDir);
        QString expected = f.expected;
        // The default folder may lack its trailing slash, so one is added before comparing.
        if (!expected.endsWith('/')) expected += '/';
        EXPECT_EQ(snapshotFolder(settings), expected) << f.snapDir.toStdString();
    }

    settings.setSnapDir(snaps);
    addClip();
    playAndWaitForPictures();
    // The tips window shows after each snapshot while "SnapTips" is true; it is closed here.
    int tipsShown = 0;
    // Arms a zero timer before each click. The timer fires once the modal tips window is up,
    // within its event loop, and accepts it so that click() returns.
    auto closeTips = [&] {
        QTimer::singleShot(0, [&] {
            if (auto* tips = qobject_cast<TForm15*>(QApplication::activeModalWidget())) {
                ++tipsShown;
                tips->accept();
            }
        });
    };
    closeTips();
    c().snapshotButton->click();
    closeTips();
    c().snapshotButton->click();
    EXPECT_EQ(tipsShown, 2);
    const QStringList taken = QDir(snaps).entryList({"*.JPG"}, QDir::Files, QDir::Name);
    // The two clicks come within one second, so the second file gets a numbered name instead of
    // replacing the first.
    ASSERT_EQ(taken.size(), 2) << "the second snapshot of the second does not replace the first";
    EXPECT_TRUE(taken[0].startsWith("grey clip(")) << taken[0].toStdString();
    // Snapshots are saved at the clip's own 320x240, not at the display size.
    for (const QString& f : taken) EXPECT_EQ(QImage(snaps + "/" + f).size(), QSize(320, 240));

    // "SnapTips" false: no window.
    settings.setSnapTips(false);
    // This switches the snapshot format to BMP for the next click.
    form->controls().snapBmp->trigger();
    c().snapshotButton->click();
    EXPECT_EQ(tipsShown, 2);
    EXPECT_EQ(QDir(snaps).entryList({"*.BMP"}, QDir::Files).size(), 1);
    EXPECT_TRUE(prompts.shown.empty());

    // A folder nobody can write to, not even the superuser.
    settings.setSnapDir("/proc/");
    c().snapshotButton->click();
    // A failed save is reported through the prompt service, not the tips window.
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, "Tips");
    EXPECT_EQ(prompts.shown[0].text, "Error, picture has not been saved.");
}

TEST_F(PreviewWindow, SnapshotMenuFoldersAndTheTipsCheckBox)
{
    const Settings settings;
    const QString chosen = world.temp.filePath("chosen");
    QDir().mkpath(chosen);
    choosers.folders = {chosen};
    c().snapSelectFolder->trigger();
    EXPECT_EQ(settings.snapDir(), chosen);
    // The chooser has no folders left for the second call, which counts as a cancel; the setting
    // keeps its earlier folder.
    c().snapSelectFolder->trigger();  // cancelled: the folder is written again
    EXPECT_EQ(settings.snapDir(), chosen);
    // The first dialog starts at the default folder and the second at the folder chosen before.
    EXPECT_EQ(choosers.folderStarts, (std::vector<QString>{settings.defaultSnapDir(), chosen}));
    c().snapOpenFolder->trigger();
    ASSERT_FALSE(services.shell.openedPaths.empty());
    // Opening the folder passes the path with a trailing slash to the shell service.
    EXPECT_EQ(services.shell.openedPaths.back(), chosen + "/");

    auto* tips = qobject_cast<TForm15*>(form->windows().snapshotTips.data());
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(tips->windowTitle(), "Tips");
    struct Text {
        const char* objectName;
        QString text;
    } texts[] = {{"Label1", "Successful!"},
                 {"Label2", "Please click the inverted triangle icon and choos "},
                 {"Label3", "\"Open output folder\" to find your saved picture."}};
    for (const Text& t : texts) {
        auto* label = tips->findChild<QLabel*>(t.objectName);
        ASSERT_NE(label, nullptr) << t.objectName;
        EXPECT_EQ(label->text(), t.text) << t.objectName;
    }
    EXPECT_EQ(tips->showEveryTime()->text(), "Show this message everytime.");
    auto* ok = tips->findChild<QPushButton*>("Button1");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "Ok");
    tips->show();
    // The click lands at x 5, on the check box's left edge. With SnapTips true, the click clears
    // it and the setting follows.
    QTest::mouseClick(tips->showEveryTime(), Qt::LeftButton, {}, QPoint(5, tips->showEveryTime()->height() / 2));
    EXPECT_FALSE(settings.snapTips());
    tips->hide();
}

// What a user does: plays a file with the demo template's layers and an effect, drags the
// seek knob while it plays, takes two snapshots within a second and finds both.
TEST_F(PreviewWindow, AUserPlaysWithLayersAndEffectsDragsAndFindsTwoSnapshots)
{
    const QString colourful = world.temp.filePath("test pattern.mp4");
    ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=6", "-f", "lavfi", "-i", "sine=d=6",
                                 "-c:a", "aac", "-c:v", "libx264", "-pix_fmt", "yuv420p", colourful}));
    FileList* list = form->fileList();
    list->addFiles({colourful});
    ASSERT_TRUE(test::waitUntil([&] { return !list->busy() && list->count() == 1; }, 60000));
    WatermarkTemplate demo;
    QString error;
    // The template is read from the source tree given by QV_SOURCE_DIR.
    ASSERT_TRUE(loadTemplate(qEnvironmentVariable("QV_SOURCE_DIR") + "/data/demo-template.json", demo, error))
        << error.toStdString();
    buildLayers(demo, form->layers());
    form->publishLayers();
    form->project().setEffect(EffectSaturation, 120);
    const Settings settings;
    const QString snaps = world.temp.filePath("snapshots");
    QDir().mkpath(snaps);
    settings.setSnapDir(snaps);
    // With tips off, no modal window stops the two snapshot clicks.
    settings.setSnapTips(false);

    playAndWaitForPictures();
    dragSeekKnob(150);
    EXPECT_FALSE(preview->player()->Paused());
    // At duration / 370 µs per pixel, rounded, a 6,000,000 µs file gives 16216 µs per pixel, so
    // 150 pixels is 2,432,400 µs.
    const int64_t draggedTo = 150 * int64_t(std::nearbyint(double(preview->MediaDuration) / 370));
    ASSERT_TRUE(test::waitUntil([&] { return preview->player()->CurrentFrame().pts >= draggedTo; }));

    c().snapshotButton->click();
    c().snapshotButton->click();
    const QStringList taken = QDir(snaps).entryList({"*.JPG"}, QDir::Files, QDir::Name);
    ASSERT_EQ(taken.size(), 2);
    for (const QString& f : taken) {
        EXPECT_TRUE(f.startsWith("test pattern(")) << f.toStdString();
        // Snapshots keep the source's 640x360 even with layers and the effect applied.
        EXPECT_EQ(QImage(snaps + "/" + f).size(), QSize(640, 360));
    }
    EXPECT_TRUE(prompts.shown.empty());
}

}  // namespace
}  // namespace qv
