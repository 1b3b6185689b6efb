/*
 * Drives FileList against a fake media library and a fake prompt service, checking the records it
 * builds, the messages it shows and the window controls it switches. Each test registers files
 * with FakeLibrary, adds them, then waits until busy() turns false, because rows arrive after the
 * add call returns. Probes marked to hang block on the library's gate until a test releases it.
 * The fixture's destructor releases the gate and waits for the library's alive count to reach
 * zero. Controls stands in for the main window and is wired into the list in the fixture's
 * constructor.
 */
#include "app/FileList.h"

#include "common/FileListTestFakes.h"
#include "platform/PromptService.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include "common/WaitUntil.h"

namespace qv {
namespace {

using test::FakeLibrary;
using test::FakeMedia;

// The main window's controls as the list sees them, in their state at start.
struct Controls {
    QPushButton del, clear, play, pause, stop, effect, text, image, sign, run;
    QWidget display;
    QAction remove{"Remove"}, clearItem{"Clear"}, info{"File Information"}, start{"Start Watermarking"};
    QAction addText{"Add Text"}, addImage{"Add Image"}, addShape{"Add Shape"};
    // Counts the calls of the stopPlayer callback given to the list, so a test can see whether
    // selecting a row stopped playback.
    int playerStops = 0;

    Controls()
    {
        // Pause is left out of this loop and hidden instead, so play and stop start visible but
        // disabled.
        for (QWidget* w : std::initializer_list<QWidget*>{&del, &clear, &play, &stop, &effect, &text,
                                                          &image, &sign, &run})
            w->setEnabled(false);
        for (QAction* a : {&remove, &clearItem, &info, &start, &addText, &addImage, &addShape})
            a->setEnabled(false);
        pause.hide();
    }
    // The pointers and the callback refer to this object's members, so the Controls must outlive
    // the list. The fixture declares controls before list for this reason.
    FileListControls wire()
    {
        FileListControls c;
        c.DELETE_Button = &del;
        c.clear_button = &clear;
        c.Play_Button = &play;
        c.Pause_Button = &pause;
        c.Stop_Button = &stop;
        c.EFFECT_BUTTON = &effect;
        c.ADD_TEXT_BUTTON = &text;
        c.ADD_IMAGE_BUTTON = &image;
        c.ADD_SIGN_BUTTON = &sign;
        c.RUN_Button = &run;
        c.Display = &display;
        c.Remove = &remove;
        c.Clear = &clearItem;
        c.FileInformation = &info;
        c.StartWatermarking = &start;
        c.AddText = &addText;
        c.AddImage = &addImage;
        c.AddShape = &addShape;
        c.stopPlayer = [this] { ++playerStops; };
        return c;
    }
    // Everything that follows "the list has records" in one picture.
    bool listControlsOn() const
    {
        return del.isEnabled() && clear.isEnabled() && effect.isEnabled() && text.isEnabled() &&
               image.isEnabled() && sign.isEnabled() && run.isEnabled() && remove.isEnabled() &&
               clearItem.isEnabled() && info.isEnabled() && start.isEnabled() && addText.isEnabled() &&
               addImage.isEnabled() && addShape.isEnabled();
    }
    // This is not the negation of listControlsOn: both helpers are false when the fourteen
    // controls are mixed. Play, pause, stop and display are left out of both and are checked on
    // their own.
    bool listControlsOff() const
    {
        return !del.isEnabled() && !clear.isEnabled() && !effect.isEnabled() && !text.isEnabled() &&
               !image.isEnabled() && !sign.isEnabled() && !run.isEnabled() && !remove.isEnabled() &&
               !clearItem.isEnabled() && !info.isEnabled() && !start.isEnabled() &&
               !addText.isEnabled() && !addImage.isEnabled() && !addShape.isEnabled();
    }
};

// Member order matters: library and controls are built before list, which takes the library's
// factory in its constructor and the controls right after.
class FileListTest : public ::testing::Test {
protected:
    FileListTest() : library(std::make_shared<FakeLibrary>()), list(test::fakeFactory(library))
    {
        list.setControls(controls.wire());
    }
    ~FileListTest() override
    {
        // Probes given up on still run: let them end before the program does.
        library->gate.release();
        // Every decoder the fake library made must be destroyed before the fixture goes. A failed
        // wait is reported, but teardown goes on.
        EXPECT_TRUE(qv::test::waitUntil([&] { return library->alive.load() == 0; }));
    }

    // The add, then the wait for its end (the rows come in after addFiles has returned).
    [[nodiscard]] bool addAndWait(const QStringList& files)
    {
        list.addFiles(files);
        return settled();
    }
    [[nodiscard]] bool settled()
    {
        // Returns false if the list is still busy when waitUntil's default limit runs out, so the
        // caller's ASSERT fails.
        return qv::test::waitUntil([&] { return !list.busy(); });
    }

    // Full file names of the rows in list order; tests compare these, not DisplayName.
    QStringList names() const
    {
        QStringList n;
        for (int i = 0; i < list.count(); ++i) n << list.at(i).FileName;
        return n;
    }

    FakePromptService prompts;
    std::shared_ptr<FakeLibrary> library;
    Controls controls;
    FileList list;
};

TEST_F(FileListTest, AddedRecordCarriesProbeValuesAndThumbnail)
{
    // A path long enough that the display name is a shortened form of it.
    const QString name = QStringLiteral("/media/videos/2024/holidays/summer/beach/day-one/clip.mp4");
    library->add(name);
    ASSERT_TRUE(addAndWait({name}));
    ASSERT_EQ(list.count(), 1);
    const TList_item& r = list.at(0);
    EXPECT_EQ(r.FileName, name);
    EXPECT_EQ(r.DisplayName, ShortenPath(name, 45));
    EXPECT_LE(r.DisplayName.size(), 47);
    EXPECT_EQ(r.DurationText, "00:00:02");
    EXPECT_EQ(r.SizeText, "12.34 MB");
    EXPECT_EQ(r.VideoCodec, "h264");
    EXPECT_EQ(r.AudioCodec, "aac");
    EXPECT_EQ(r.VideoBitRateText, "270");
    EXPECT_EQ(r.AudioBitRateText, "69.671");
    EXPECT_EQ(r.FrameRateText, "25");
    EXPECT_EQ(r.AudioChannels, 1);
    EXPECT_EQ(r.Width, 320);
    EXPECT_EQ(r.Height, 240);
    EXPECT_EQ(r.Duration, 2000000);
    EXPECT_TRUE(r.InputFormat.isEmpty());
    EXPECT_EQ(r.Thumbnail.size(), QSize(100, 80));
    EXPECT_EQ(library->lastSeek, 200000);  // 10 % of the duration
    // The one added row becomes the selection, with its Selected flag set to 1.
    EXPECT_EQ(list.SelectedFile(), 0);
    EXPECT_EQ(r.Selected, 1);
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(FileListTest, AddingTheSameFileTwiceIsReportedOnceAndSelectsTheLast)
{
    library->add("/v/a.mp4");
    library->add("/v/b.mp4");
    ASSERT_TRUE(addAndWait({"/v/a.mp4", "/v/b.mp4"}));
    // Selecting row 0 first shows that the duplicate add moves the selection to the last row, not
    // to the repeated file.
    list.selectRow(0);
    ASSERT_TRUE(addAndWait({"/v/a.mp4"}));
    EXPECT_EQ(names(), QStringList({"/v/a.mp4", "/v/b.mp4"}));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, "Tips");
    EXPECT_EQ(prompts.shown[0].text,
              "Below file has been added to list, please don't repeat the adding.\r\r/v/a.mp4\r");
    EXPECT_EQ(list.SelectedFile(), 1);
    EXPECT_EQ(list.at(0).Selected, 0);
    EXPECT_EQ(list.at(1).Selected, 1);
}

TEST_F(FileListTest, DuplicateTestComparesCase)
{
    library->add("/v/a.mp4");
    library->add("/v/A.mp4");
    // Names that differ only in case count as two files, so there is no Tips message.
    ASSERT_TRUE(addAndWait({"/v/a.mp4", "/v/A.mp4"}));
    EXPECT_EQ(list.count(), 2);
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(FileListTest, TwelveUnreadableFilesGiveThePluralMessage)
{
    QStringList bad;
    // None of these paths is registered with the library, so each one fails as "no such file".
    for (int i = 1; i <= 12; ++i) bad << QStringLiteral("/v/bad%1.mp4").arg(i);
    ASSERT_TRUE(addAndWait(bad));
    EXPECT_EQ(list.count(), 0);
    ASSERT_EQ(prompts.shown.size(), 1u);
    QString expected = QStringLiteral("Quorvel does not recognizing files (12):\r\r");
    // Only the first nine failures are listed; six dots stand for the other three.
    for (int i = 0; i < 9; ++i) expected += bad[i] + QStringLiteral(" (no such file)\r");
    expected += QStringLiteral("......");
    EXPECT_EQ(prompts.shown[0].text, expected) << prompts.shown[0].text.toStdString();
    // With no row added, nothing is selected and every list control stays off.
    EXPECT_EQ(list.SelectedFile(), -1);
    EXPECT_TRUE(controls.listControlsOff());
}

TEST_F(FileListTest, NotRecognisedComesBeforeDuplicates)
{
    library->add("/v/a.mp4");
    ASSERT_TRUE(addAndWait({"/v/a.mp4"}));
    // Two failures of different kinds: one file whose picture cannot be decoded, and one whose
    // info text gives a 40 ms duration.
    FakeMedia noPicture = test::plainMedia("/v/still.mp4");
    noPicture.decodes = false;
    library->add("/v/still.mp4", noPicture);
    FakeMedia tooShort = test::plainMedia("/v/short.mp4");
    tooShort.info = test::infoText("/v/short.mp4", "1 KB", "00:00:00.040", "N/A", "h264");
    library->add("/v/short.mp4", tooShort);
    ASSERT_TRUE(addAndWait({"/v/a.mp4", "/v/still.mp4", "/v/short.mp4"}));
    // Two prompts, in this order: the not-recognised list first, then the Tips for a.mp4, which
    // was added earlier.
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0].text,
              "Quorvel does not recognizing files (2):\r\r/v/still.mp4 (damaged or incomplete: no picture can be "
              "decoded)\r/v/short.mp4 (too short, or its length cannot be read)\r")
        << prompts.shown[0].text.toStdString();
    EXPECT_EQ(prompts.shown[1].text,
              "Below file has been added to list, please don't repeat the adding.\r\r/v/a.mp4\r");
    EXPECT_EQ(list.count(), 1);
}

TEST_F(FileListTest, RemovingTheLastRecordDisablesPlayButClearLeavesItEnabled)
{
    library->add("/v/a.mp4");
    library->add("/v/b.mp4");
    ASSERT_TRUE(addAndWait({"/v/a.mp4"}));
    EXPECT_TRUE(controls.listControlsOn());
    EXPECT_TRUE(controls.play.isEnabled());
    // Removing the only row turns the list controls off, disables play and hides the display.
    list.remove();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.SelectedFile(), -1);
    EXPECT_TRUE(controls.listControlsOff());
    EXPECT_FALSE(controls.play.isEnabled());
    EXPECT_TRUE(controls.display.isHidden());

    ASSERT_TRUE(addAndWait({"/v/a.mp4", "/v/b.mp4"}));
    EXPECT_TRUE(controls.listControlsOn());
    // clear() turns the list controls off too but, unlike remove(), leaves play enabled.
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.SelectedFile(), -1);
    EXPECT_TRUE(controls.listControlsOff());
    EXPECT_TRUE(controls.play.isEnabled());
}

TEST_F(FileListTest, RemovingKeepsTheIndexOrFallsBackToTheLast)
{
    for (const char* n : {"/v/a.mp4", "/v/b.mp4", "/v/c.mp4"}) library->add(n);
    ASSERT_TRUE(addAndWait({"/v/a.mp4", "/v/b.mp4", "/v/c.mp4"}));
    // Removing the middle of three rows keeps index 1, which is now c. Removing again at index 1,
    // the last row, falls back to index 0.
    list.selectRow(1);
    list.remove();
    EXPECT_EQ(names(), QStringList({"/v/a.mp4", "/v/c.mp4"}));
    EXPECT_EQ(list.SelectedFile(), 1);
    EXPECT_EQ(list.at(1).Selected, 1);
    list.remove();
    EXPECT_EQ(list.SelectedFile(), 0);
    EXPECT_EQ(list.at(0).Selected, 1);
    EXPECT_TRUE(controls.listControlsOn());
}

TEST_F(FileListTest, SelectingARowSwitchesThePreviewControls)
{
    library->add("/v/a.mp4");
    library->add("/v/b.mp4");
    ASSERT_TRUE(addAndWait({"/v/a.mp4", "/v/b.mp4"}));
    // Puts the preview into its playing state so the switch back can be seen.
    controls.display.show();
    controls.play.hide();
    controls.pause.show();
    controls.stop.setEnabled(true);
    const int stops = controls.playerStops;
    EXPECT_FALSE(list.selectRow(5));  // past the end: nothing changes
    EXPECT_FALSE(list.selectRow(1));  // already selected
    EXPECT_TRUE(controls.pause.isVisibleTo(controls.pause.parentWidget()) || !controls.pause.isHidden());
    // A real change returns true, stops the player once, shows play, hides pause and the display,
    // and disables stop.
    EXPECT_TRUE(list.selectRow(0));
    EXPECT_EQ(list.SelectedFile(), 0);
    EXPECT_EQ(list.at(0).Selected, 1);
    EXPECT_EQ(list.at(1).Selected, 0);
    EXPECT_FALSE(controls.play.isHidden());
    EXPECT_TRUE(controls.pause.isHidden());
    EXPECT_FALSE(controls.stop.isEnabled());
    EXPECT_TRUE(controls.display.isHidden());
    EXPECT_EQ(controls.playerStops, stops + 1);
}

TEST_F(FileListTest, CommandsDuringAnAddAreIgnoredDropsWaitAndTheListStaysWhole)
{
    library->add("/v/a.mp4");
    ASSERT_TRUE(addAndWait({"/v/a.mp4"}));
    FakeMedia slow = test::plainMedia("/v/slow.mp4");
    slow.hangs = true;
    library->add("/v/slow.mp4", slow);
    library->add("/v/b.mp4");
    library->add("/v/c.mp4");
    // A ten-minute limit keeps the timeout out of play; only the gate ends the hanging probe.
    list.setProbeTimeout(600000);

    bool ranWhileBusy = false;
    // Runs on the event loop while slow.mp4 hangs. Remove, clear, addFiles and addFolder must
    // change nothing, while the drop is kept to run after this add.
    QTimer::singleShot(0, [&] {
        ranWhileBusy = list.busy();
        list.remove();
        list.clear();
        list.addFiles({"/v/c.mp4"});
        list.addFolder(QStringLiteral("/v"));
        list.addDropped({QUrl::fromLocalFile("/v/c.mp4"), QUrl::fromLocalFile("/v/b.mp4")});
        library->gate.release();
    });
    // The list as the end of this add leaves it, before the waiting drop starts.
    bool ended = false;
    QStringList namesAtEnd;
    int selectedAtEnd = -1;
    size_t promptsAtEnd = 0;
    // addingFinished fires again when the queued drop ends; the flag keeps only the first firing.
    QObject::connect(&list, &FileList::addingFinished, &list, [&] {
        if (ended) return;
        ended = true;
        namesAtEnd = names();
        selectedAtEnd = list.SelectedFile();
        promptsAtEnd = prompts.shown.size();
    });
    list.addFiles({"/v/slow.mp4", "/v/b.mp4"});
    ASSERT_TRUE(qv::test::waitUntil([&] { return ended; }));
    EXPECT_TRUE(ranWhileBusy);
    // The commands had no effect: a stays, and the selection is the last row added.
    EXPECT_EQ(namesAtEnd, QStringList({"/v/a.mp4", "/v/slow.mp4", "/v/b.mp4"}));
    EXPECT_EQ(selectedAtEnd, 2);
    EXPECT_EQ(promptsAtEnd, 0u);
    // The drop is added after the add, as an action of its own.
    ASSERT_TRUE(qv::test::waitUntil([&] { return list.count() == 4 && !list.busy(); }));
    EXPECT_EQ(names().last(), "/v/c.mp4");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text,
              "Below file has been added to list, please don't repeat the adding.\r\r/v/b.mp4\r");
}

TEST_F(FileListTest, LargeAddShowsTheHourglassAndFillsTheListAsItGoes)
{
    QStringList batch;
    for (int i = 0; i < 200; ++i) {
        batch << QStringLiteral("/v/%1.mp4").arg(i);
        library->add(batch.back());
    }
    // The 101st file holds its probe until the window has seen the rows before it.
    FakeMedia held = test::plainMedia(batch[100].toStdString());
    held.hangs = true;
    library->add(batch[100], held);
    list.setProbeTimeout(600000);
    // Seen from the window's own events while the add runs.
    int seenPartial = 0;
    bool hourglass = true;
    int lastSeen = 0;
    bool grewInOrder = true;
    QTimer watcher;
    // Samples only while busy. The cursor must be the wait cursor every time and the count must
    // never shrink. Any partial count, between 1 and 199 rows, releases the held probe.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!list.busy()) return;
        const QCursor* cursor = QApplication::overrideCursor();
        hourglass = hourglass && cursor && cursor->shape() == Qt::WaitCursor;
        grewInOrder = grewInOrder && list.count() >= lastSeen;
        lastSeen = list.count();
        if (list.count() > 0 && list.count() < 200) {
            ++seenPartial;
            library->gate.release();
        }
    });
    // A zero interval fires on each pass of the event loop, so the watcher sees the list between
    // row arrivals.
    watcher.start(0);
    ASSERT_TRUE(addAndWait(batch));
    EXPECT_EQ(names(), batch);
    EXPECT_GT(seenPartial, 0);
    EXPECT_TRUE(hourglass);
    EXPECT_TRUE(grewInOrder);
    // The override cursor is taken off once the add ends.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Probes run side by side and finish in any order; the rows keep the order given.
TEST_F(FileListTest, RowsKeepTheOrderGivenWhenLaterProbesFinishFirst)
{
    // With only one probe at a time, b and c could not be probed while slow.mp4 hangs.
    ASSERT_GE(ProbeRunner::parallelProbes(), 2);
    FakeMedia slow = test::plainMedia("/v/slow.mp4");
    slow.hangs = true;
    library->add("/v/slow.mp4", slow);
    library->add("/v/b.mp4");
    library->add("/v/c.mp4");
    list.setProbeTimeout(600000);
    list.addFiles({"/v/slow.mp4", "/v/b.mp4", "/v/c.mp4"});
    // b and c are probed (their decoders made and gone) while the first file still hangs.
    ASSERT_TRUE(qv::test::waitUntil([&] { return library->created == 3 && library->alive == 1; }));
    // Rows wait for the first file: none are shown while it hangs, even though b and c are done.
    EXPECT_TRUE(list.busy());
    EXPECT_EQ(list.count(), 0);
    library->gate.release();
    ASSERT_TRUE(settled());
    EXPECT_EQ(names(), QStringList({"/v/slow.mp4", "/v/b.mp4", "/v/c.mp4"}));
    // The selection goes to the last row in the given order, not to the last probe to finish.
    EXPECT_EQ(list.SelectedFile(), 2);
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(FileListTest, HangingProbeIsNotRecognisedAndTheRestGoesOn)
{
    FakeMedia stuck = test::plainMedia("/v/stuck.mp4");
    stuck.hangs = true;
    library->add("/v/stuck.mp4", stuck);
    library->add("/v/b.mp4");
    // The message gives the limit in seconds, so 1000 ms reads "within 1 s".
    list.setProbeTimeout(1000);
    ASSERT_TRUE(addAndWait({"/v/stuck.mp4", "/v/b.mp4"}));
    EXPECT_EQ(names(), QStringList({"/v/b.mp4"}));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "Quorvel does not recognizing file: 1\r\r/v/stuck.mp4 (no answer from the file within 1 s)\r")
        << prompts.shown[0].text.toStdString();
}

TEST_F(FileListTest, ProbeThatThrowsIsSkippedWithoutMessage)
{
    FakeMedia broken = test::plainMedia("/v/broken.mp4");
    broken.throws = true;
    library->add("/v/broken.mp4", broken);
    library->add("/v/b.mp4");
    // A probe that throws drops its file without putting it in the not-recognised message.
    ASSERT_TRUE(addAndWait({"/v/broken.mp4", "/v/b.mp4"}));
    EXPECT_EQ(names(), QStringList({"/v/b.mp4"}));
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(FileListTest, CloseDuringAnAddWaitsForTheCurrentFileAndShowsNothing)
{
    FakeMedia slow = test::plainMedia("/v/slow.mp4");
    slow.hangs = true;
    library->add("/v/slow.mp4", slow);
    library->add("/v/b.mp4");
    list.setProbeTimeout(600000);
    QWidget window;
    window.show();
    // Closing while slow.mp4 hangs lets that file finish. It skips b and unknown.mp4, shows no
    // prompt, then hides the window.
    QTimer::singleShot(0, [&] {
        list.deferClose(&window);
        library->gate.release();
    });
    ASSERT_TRUE(addAndWait({"/v/slow.mp4", "/v/b.mp4", "/v/unknown.mp4"}));
    EXPECT_EQ(names(), QStringList({"/v/slow.mp4"}));
    EXPECT_TRUE(prompts.shown.empty());
    ASSERT_TRUE(qv::test::waitUntil([&] { return !window.isVisible(); }));
}

TEST_F(FileListTest, AddFolderSkipsSubFoldersAndTestsExtensions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path() + QLatin1Char('/');
    // A folder named with a video extension must be skipped, and inner.mp4 inside it is never
    // reached.
    QDir(base).mkdir("sub.mp4");
    for (const char* n : {"a.mp4", "clip.m", "notes.txt", ".hidden.mp4", "sub.mp4/inner.mp4"}) {
        QFile f(base + n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    library->add(base + "a.mp4");
    library->add(base + "clip.m");
    // Registered so that it would probe fine; it is left out only because it is hidden, and no
    // message names it.
    library->add(base + ".hidden.mp4");
    library->add(base + "notes.txt");  // would probe fine: the extension keeps it out
    list.chooseFolder = [&](QWidget*) { return dir.path(); };  // without the trailing "/"
    list.addFolderFromBrowser();
    ASSERT_TRUE(settled());
    QStringList added = names();
    added.sort();
    // clip.m counts as a video type; notes.txt is the only file reported.
    EXPECT_EQ(added, QStringList({base + "a.mp4", base + "clip.m"}));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text,
              "Quorvel does not recognizing file: 1\r\r" + base + "notes.txt (not one of the video file types)\r")
        << prompts.shown[0].text.toStdString();
}

TEST_F(FileListTest, CancelledDialogsAddNothing)
{
    list.chooseFiles = [](QWidget*) { return QStringList(); };
    list.chooseFolder = [](QWidget*) { return QString(); };
    list.addFromDialog();
    ASSERT_TRUE(settled());
    list.addFolderFromBrowser();
    ASSERT_TRUE(settled());
    // No decoder was ever created, so cancelled dialogs never reach the probe stage.
    EXPECT_EQ(library->created, 0);
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(FileListTest, DialogFilesAreAddedInDialogOrder)
{
    library->add("/v/b.mp4");
    library->add("/v/a.mp4");
    // The dialog's order, b before a, is kept rather than sorted.
    list.chooseFiles = [](QWidget*) { return QStringList({"/v/b.mp4", "/v/a.mp4"}); };
    list.addFromDialog();
    ASSERT_TRUE(settled());
    EXPECT_EQ(names(), QStringList({"/v/b.mp4", "/v/a.mp4"}));
}

}  // namespace
}  // namespace qv
