// The output window as the batch's progress window, over a batch session on a scripted encoder.
#include "output/OutputForm.h"

#include "core/BatchRunTestFakes.h"
#include "core/FileClaim.h"
#include "platform/PromptService.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include "common/WaitUntil.h"

namespace qv {
namespace {

using test::ScriptedEncoder;
using test::SetUpGate;

// Drives the output window as the progress window of a batch session whose encoder, engine and
// engine log are scripted, so each run can be checked through the encoder's journal and tasks, the
// prompts shown and the window's own widgets. The fixture builds a temporary home with program,
// data and output folders and wires the session to the scripted parts before the window is made
// over it. It gives the window a run host whose callbacks count log clears, tray minimises and
// restores, and return the after-done choice. Starting sets up off the window's events, so each
// start is followed by waiting until the session stops setting up. The set-up gate can hold that
// set-up at the encoder so a check can act in the middle of it.
class BatchRunWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every path below lives under the temporary home, so outputs and claims vanish with it.
        ASSERT_TRUE(home.isValid());
        folders.programFolder = home.filePath("program/");
        folders.userDataFolder = home.filePath("data/");
        QDir().mkpath(folders.userDataFolder);
        out = home.filePath("out");
        QDir().mkpath(out);
        session.setEncoder(&encoder);
        session.setEngine(&engine);
        // The session reads the fixture's log string at the moment it asks, so a scripted failure
        // can set the text first and have it shown, as the refused-output case does.
        session.setEngineLog([this] { return log; });
        form = std::make_unique<TOutPut_form>(Settings(folders), &session);
        // The second file's -1 audio channels is the case the start check expects to be given a
        // second input, the silent track's adapter.
        files = {item("a.mp4", 2), item("b.mp4", -1)};
        RunHost host;
        host.files = [this] { return files; };
        // Clearing the log also counts, so the start check can expect exactly one clear per start.
        host.clearLog = [this] { log.clear(); ++logClears; };
        host.minimiseToTray = [this] { ++minimised; };
        host.restoreFromTray = [this] { ++restored; };
        host.afterDoneChoice = [this] { return afterDone; };
        form->setRunHost(std::move(host));
        // The folder text points at an existing folder, so starts pass the folder check unless a
        // case changes it.
        form->folderEdit->setText(out);
        form->show();
    }

    // Every item has the same 2'000'000 duration and stream values, so only the name and channel
    // count tell items apart.
    TList_item item(const QString& name, int channels)
    {
        TList_item i;
        i.FileName = home.filePath(name);
        i.AudioChannels = channels;
        i.Duration = 2'000'000;
        i.Width = 320;
        i.Height = 240;
        i.FrameRateText = "25";
        i.VideoBitRateText = "500";
        i.AudioBitRateText = "128";
        i.VideoCodec = "h264";
        i.AudioCodec = "aac";
        return i;
    }

    // A failed test must not leave the set-up thread held: the session waits for it.
    void TearDown() override { gate.release(); }

    // Clicks start, waits for the off-thread set-up to finish, then requires that the encoder was
    // told to start; a failed wait ends the helper at once.
    void startBatch()
    {
        QTest::mouseClick(form->startButton, Qt::LeftButton);
        ASSERT_TRUE(qv::test::waitUntil([&] { return !session.settingUp(); }));
        ASSERT_TRUE(encoder.called("StartTask"));
    }

    // Counts the StartTask entries in the encoder's journal, so a second start shows as 2 rather
    // than being hidden by called().
    int startCount() const { return int(std::count(encoder.journal.begin(), encoder.journal.end(), "StartTask")); }

    QTemporaryDir home;
    AppFolders folders;
    QString out;
    test::ScriptedEngine engine;
    ScriptedEncoder encoder;
    SetUpGate gate;
    BatchSession session{{}};
    std::unique_ptr<TOutPut_form> form;
    FakePromptService prompts;
    std::vector<TList_item> files;
    QString log;
    int logClears = 0, minimised = 0, restored = 0, afterDone = 0;
};

// Both an empty path and one that does not exist must give one Tips message and leave the encoder
// untouched, with the window still ready to start.
TEST_F(BatchRunWindow, AMissingOrEmptyFolderIsRefusedBeforeAnything)
{
    for (const QString& folder : {QString(), home.filePath("gone")}) {
        prompts.shown.clear();
        form->folderEdit->setText(folder);
        QTest::mouseClick(form->startButton, Qt::LeftButton);
        EXPECT_FALSE(session.settingUp());
        ASSERT_EQ(prompts.shown.size(), 1u) << folder.toStdString();
        EXPECT_EQ(prompts.shown[0].caption, "Tips");
        EXPECT_EQ(prompts.shown[0].text, "Can not find the output folder, please reselect an output folder.");
        EXPECT_TRUE(encoder.journal.empty());
        EXPECT_FALSE(form->startButton->isHidden());
        EXPECT_TRUE(form->profileBox->isEnabled());
    }
}

// With out as the folder, a.mp4 is expected to become out/a_(new).avi, and b.mp4, which has no
// audio, gets a second input and two map options instead of a silent track file written into the
// data folder.
TEST_F(BatchRunWindow, StartSetsUpEveryFileLocksTheSettingsAndRuns)
{
    startBatch();
    EXPECT_TRUE(prompts.shown.empty());
    ASSERT_EQ(encoder.tasks.size(), 2u);
    EXPECT_EQ(encoder.tasks[0].output, (out + "/a_(new).avi").toStdString());
    ASSERT_EQ(encoder.tasks[1].inputs.size(), 2u);
    EXPECT_EQ(encoder.tasks[1].inputs[1].first, "4242") << "the silent track's adapter";
    EXPECT_TRUE(QDir(folders.userDataFolder).isEmpty()) << "no silent track written ahead";
    EXPECT_TRUE(QString::fromStdString(encoder.tasks[1].outputOptions.Options).endsWith(" -map 0:0 -map 1:0"));
    EXPECT_EQ(logClears, 1);
    EXPECT_EQ(form->folderEdit->text(), out + "/") << "the folder text gets its closing separator";
    for (QWidget* w : std::initializer_list<QWidget*>{form->originalFoldersRadio, form->newFolderRadio, form->folderEdit,
                                                       form->browseFolderButton})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    for (QComboBox* box : form->settingBoxes()) EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
    EXPECT_TRUE(form->backButton->isEnabled());
    EXPECT_TRUE(form->startButton->isHidden());
    EXPECT_FALSE(form->pauseButton->isHidden());
    EXPECT_TRUE(session.clockRunning());
}

// Output names are claimed when chosen: a link planted at a name (even one to nowhere) and a
// name another run holds are passed over; at the batch's end (or its stop) the names whose file
// was never written are given back, and a file written onto its name is kept.
TEST_F(BatchRunWindow, OutputNamesAreClaimedPastLinksAndOtherRunsAndGivenBackUnwritten)
{
    const QString elsewhere = home.filePath("elsewhere.avi");
    // The link's target never exists, so a name check that follows links would see nothing there;
    // the expectation is that a_(new).avi is passed over anyway.
    ASSERT_TRUE(QFile::link(elsewhere, out + "/a_(new).avi"));
    FileClaims otherRun;
    // Another claims set holds b_(new).avi, so this window must move on to b_(new_1).avi.
    ASSERT_TRUE(otherRun.claim(out + "/b_(new).avi"));
    struct Ending {
        const char* name;
        std::function<void()> end;
    } endings[] = {
        {"batch end", [this] {
             form->endTimer->start();
             ASSERT_TRUE(qv::test::waitUntil([&] { return !form->endTimer->isActive(); }));
         }},
        {"stop", [this] {
             prompts.answers = {ButtonYes};
             form->stopButton->click();
         }},
    };
    // Each ending is run in turn on the same window, so each round resets the encoder's tasks and
    // working flag and shows the window again after the last ending hid it.
    for (const Ending& e : endings) {
        encoder.tasks.clear();
        encoder.working = false;
        form->show();
        startBatch();
        ASSERT_EQ(encoder.tasks.size(), 2u) << e.name;
        EXPECT_EQ(encoder.tasks[0].output, (out + "/a_(new_1).avi").toStdString()) << e.name;
        EXPECT_EQ(encoder.tasks[1].output, (out + "/b_(new_1).avi").toStdString()) << e.name;
        // The first file is written onto its claim (the engine renames the finished file there).
        QFile written(out + "/a_(new_1).avi.done");
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        written.write("video");
        written.close();
        // A claim leaves a file at its name and QFile::rename does not replace an existing file,
        // so when the first rename fails the claim file is removed and the rename tried again.
        ASSERT_TRUE(QFile::rename(written.fileName(), out + "/a_(new_1).avi") ||
                    (QFile::remove(out + "/a_(new_1).avi") && QFile::rename(written.fileName(), out + "/a_(new_1).avi")));
        e.end();
        // The link target is still absent, so nothing was written through the planted link.
        EXPECT_FALSE(QFileInfo::exists(elsewhere)) << e.name;
        EXPECT_TRUE(QFileInfo(out + "/a_(new).avi").isSymLink()) << e.name;
        EXPECT_EQ(QFileInfo(out + "/a_(new_1).avi").size(), 5) << e.name << ": the written file is kept";
        EXPECT_FALSE(QFileInfo::exists(out + "/b_(new_1).avi")) << e.name << ": the unwritten name is given back";
        EXPECT_TRUE(QFileInfo::exists(out + "/b_(new).avi")) << e.name << ": the other run's claim is left alone";
        // Removing the kept file frees a_(new_1).avi, so the next round again expects the (new_1)
        // names.
        QFile::remove(out + "/a_(new_1).avi");
    }
}

TEST_F(BatchRunWindow, ARefusedOutputShowsTheEngineLogAndKeepsTheSettings)
{
    encoder.failSetOutput = true;
    encoder.onSetOutputFailure = [this] { log = "Unknown encoder 'wmv3'"; };
    QTest::mouseClick(form->startButton, Qt::LeftButton);
    // The output is refused during the off-thread set-up, so the message is awaited rather than
    // checked at once.
    ASSERT_TRUE(qv::test::waitUntil([&] { return !prompts.shown.empty(); }));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "Unknown encoder 'wmv3'");
    EXPECT_FALSE(encoder.called("StartTask"));
    EXPECT_TRUE(encoder.tasks.empty());
    EXPECT_TRUE(form->profileBox->isEnabled());
    EXPECT_FALSE(form->startButton->isHidden());
    EXPECT_FALSE(session.clockRunning());
}

TEST_F(BatchRunWindow, PauseHoldsTheClockAndStartResumes)
{
    startBatch();
    // One tick gives 00:00:01 elapsed; remaining stays unknown while the batch bar is at 0.
    session.tickClock();
    EXPECT_EQ(form->elapsedLabel->text(), "00:00:01");
    EXPECT_EQ(form->remainingLabel->text(), "??:??:??");  // the total bar has not moved

    QTest::mouseClick(form->pauseButton, Qt::LeftButton);
    EXPECT_TRUE(encoder.paused);
    EXPECT_FALSE(session.clockRunning());  // so the elapsed time stands still
    EXPECT_FALSE(form->startButton->isHidden());
    EXPECT_TRUE(form->pauseButton->isHidden());

    const size_t tasks = encoder.tasks.size();
    QTest::mouseClick(form->startButton, Qt::LeftButton);
    EXPECT_FALSE(encoder.paused);
    EXPECT_TRUE(encoder.called("Resume"));
    EXPECT_EQ(encoder.tasks.size(), tasks);  // nothing set up again
    EXPECT_FALSE(session.settingUp());
    EXPECT_TRUE(session.clockRunning());
    EXPECT_TRUE(form->startButton->isHidden());
    EXPECT_EQ(form->elapsedLabel->text(), "00:00:01");

    // 400 of 1000 in the first of two files is 40 % of half the batch, so the bar shows 20.
    session.encoderProgress(TProgressInfo{0, 400, 1000});  // 40 % of the first of two files
    EXPECT_EQ(form->batchProgressBar->value(), 20);
    session.tickClock();
    // After the second tick 2 s have passed; 80 % left at 20 % per 2 s gives 8 s, shown as
    // 00:00:08.
    EXPECT_EQ(form->remainingLabel->text(), "00:00:08");  // 80 / 20 of 2 s
}

TEST_F(BatchRunWindow, StopAsksWhileWorkingThenStopsAndCloses)
{
    startBatch();
    prompts.answers = {ButtonNo};
    QTest::mouseClick(form->stopButton, Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, "Warning");
    // The stop button's question is padded with spaces, unlike the close request's text checked
    // below.
    EXPECT_EQ(prompts.shown[0].text,
              "   Are you sure to stop converting?    \r   Unfinished-conversion file in some formats cannot be played properly.   ");
    EXPECT_EQ(prompts.shown[0].buttons, ButtonYes | ButtonNo);
    EXPECT_TRUE(form->activated());
    EXPECT_FALSE(encoder.called("Stop(true)"));

    prompts.answers = {ButtonYes};
    QTest::mouseClick(form->stopButton, Qt::LeftButton);
    // A second message would mean the close that follows the stop asked again.
    EXPECT_EQ(prompts.shown.size(), 2u);  // the close that follows does not ask again
    EXPECT_TRUE(encoder.called("Stop(true)"));
    EXPECT_TRUE(session.flags().StopRequested);
    EXPECT_FALSE(form->activated());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(BatchRunWindow, CloseRequestAsksOnlyWhileWorking)
{
    startBatch();
    prompts.answers = {ButtonNo, ButtonNo};
    // With the encoder working and both answers No, the close and the Escape that follows each ask
    // once and the window stays.
    form->close();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text,
              "Are you sure to stop converting?\rUnfinished-conversion file in some formats cannot be played properly.");
    EXPECT_TRUE(form->isVisible());
    QTest::keyClick(form.get(), Qt::Key_Escape);  // Escape is a close request too
    EXPECT_EQ(prompts.shown.size(), 2u);
    EXPECT_TRUE(form->isVisible());

    // Once the encoder reports it is not working, a close asks nothing but still stops the encoder
    // before hiding.
    encoder.working = false;
    form->close();
    EXPECT_EQ(prompts.shown.size(), 2u);
    EXPECT_TRUE(encoder.called("Stop(true)"));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(BatchRunWindow, EndOfBatchTimerFinishesOnlyNoActionWithTheMessage)
{
    // Choice 0 ends with the finished message; choice 2 ends silently. Either way the timer stops
    // the encoder, clears its tasks, restores from the tray and hides the window.
    for (int choice : {0, 2}) {
        form->show();
        prompts.shown.clear();
        encoder.journal.clear();
        afterDone = choice;
        form->endTimer->start();
        ASSERT_TRUE(qv::test::waitUntil([&] { return !form->endTimer->isActive(); }));
        EXPECT_TRUE(encoder.called("Stop(true)"));
        EXPECT_TRUE(encoder.called("ClearTasks"));
        EXPECT_FALSE(form->isVisible());
        EXPECT_GE(restored, 1);
        if (choice == 0) {
            ASSERT_EQ(prompts.shown.size(), 1u);
            EXPECT_EQ(prompts.shown[0].caption, "Tips");
            EXPECT_EQ(prompts.shown[0].text, "Watermarking process has finished!");
        } else {
            EXPECT_TRUE(prompts.shown.empty());
        }
    }
    // After a stop the window is gone already: nothing is said to have finished.
    prompts.shown.clear();
    afterDone = 0;
    form->endTimer->start();
    ASSERT_TRUE(qv::test::waitUntil([&] { return !form->endTimer->isActive(); }));
    EXPECT_TRUE(prompts.shown.empty());
}

// The set-up runs beside the window's events: a second start click during it is ignored.
TEST_F(BatchRunWindow, ASecondStartClickDuringTheSetUpStartsNothing)
{
    // The gate holds the set-up at the encoder, so both clicks below land while the session is
    // still setting up.
    gate.holdAt(encoder);
    QTest::mouseClick(form->startButton, Qt::LeftButton);
    ASSERT_TRUE(qv::test::waitUntil([&] { return gate.reached(); }));
    QTest::mouseClick(form->startButton, Qt::LeftButton);
    QTest::mouseClick(form->pauseButton, Qt::LeftButton);
    EXPECT_TRUE(session.settingUp());
    gate.release();
    ASSERT_TRUE(qv::test::waitUntil([&] { return !session.settingUp(); }));
    EXPECT_EQ(encoder.tasks.size(), 2u);
    // Only the first click set up and started; the pause click left the encoder running.
    EXPECT_EQ(startCount(), 1);
    EXPECT_FALSE(encoder.paused);
    EXPECT_TRUE(form->startButton->isHidden());
    EXPECT_TRUE(form->isVisible());
}

// Closing the window, or its stop button, during the set-up starts nothing and gives the names
// back, without a question: nothing is being converted yet.
TEST_F(BatchRunWindow, ClosingOrStoppingDuringTheSetUpStartsNothingAndGivesTheNamesBack)
{
    // Each way of leaving is tried in its own round on the same window and session.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"close", [this] { form->close(); }},
        {"stop button", [this] { form->stopButton->click(); }},
    };
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        gate.holdAt(encoder);
        encoder.journal.clear();
        prompts.shown.clear();
        form->show();
        QTest::mouseClick(form->startButton, Qt::LeftButton);
        ASSERT_TRUE(qv::test::waitUntil([&] { return gate.reached(); }));
        // The claim is made while choosing the name, before the held set-up reaches the encoder.
        EXPECT_TRUE(QFileInfo::exists(out + "/a_(new).avi")) << "claimed";
        leave();
        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(prompts.shown.empty());
        gate.release();
        ASSERT_TRUE(qv::test::waitUntil([&] { return !session.settingUp(); }));
        EXPECT_EQ(startCount(), 0);
        EXPECT_TRUE(encoder.tasks.empty());
        // The output folder holds nothing once the held set-up ends, so the claimed name was given
        // back.
        EXPECT_TRUE(QDir(out).isEmpty()) << "the claims are given back";
        EXPECT_TRUE(prompts.shown.empty());
        EXPECT_FALSE(session.clockRunning());
        encoder.onAddTask = nullptr;
    }
    // The window starts the next batch as ever.
    form->show();
    // The journal was cleared each round, so one StartTask here shows the window starts again
    // after an abandoned set-up.
    startBatch();
    EXPECT_EQ(startCount(), 1);
}

TEST_F(BatchRunWindow, BackButtonGoesToTheNotificationArea)
{
    startBatch();
    // Back sends the window to the tray through the host's minimise callback, counted once.
    QTest::mouseClick(form->backButton, Qt::LeftButton);
    EXPECT_EQ(minimised, 1);
}

}  // namespace
}  // namespace qv
