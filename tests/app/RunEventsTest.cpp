// The main window's side of a batch over a scripted encoder: the start command, progress,
// termination, after-done actions, tray menu and engine log.
#include "app/RunEvents.h"

#include "MainWindowTestFakes.h"
#include "app/Composition.h"
#include "app/MainWindow.h"
#include "app/Tray.h"
#include "layers/TextLayer.h"
#include "core/BatchRunTestFakes.h"
#include "output/AboutForm.h"
#include "core/Effects.h"
#include "output/OptionForm.h"
#include "output/OutputForm.h"
#include "platform/PromptService.h"
#include "platform/Services.h"
#include "platform/Settings.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include "common/WaitUntil.h"

namespace qv {
namespace {

using test::ScriptedEncoder;

// The scripted engine with a player that notes its stops.
struct EngineWithPlayer : test::ScriptedEngine {
    // The player events are ignored, and every player this engine makes writes into the one shared
    // journal, so a test sees a stop from whichever player the window created.
    std::unique_ptr<TFFPlayer> CreatePlayer(TPlayerEvents) override
    {
        return std::make_unique<test::RecordingPlayer>(&playerStops);
    }
    test::Journal playerStops;
};

// Builds a main window over the scripted engine, attaches the run events and the preview, and
// keeps pointers to the window's encoder and its output and options windows for the tests.
class RunEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MainWindowSetup setup = world.setup();
        // The path and error arguments are ignored, and the window always gets the fixture's
        // engine, which outlives it because form is declared later and so is destroyed first.
        setup.loadEngine = [this](const QString&, QString*) -> IEngine* { return &engine; };
        form = std::make_unique<TForm1>(setup);
        // A fatal failure in SetUp stops the test body from running, so no test uses a half-built
        // window.
        ASSERT_TRUE(form->created());
        events = makeRunEvents(*form, nullptr);
        makePreview(*form, nullptr);
        ASSERT_NE(events, nullptr);
        // at() throws if the engine made no encoder, which fails the test instead of reading past
        // the end.
        encoder = engine.encoders.at(0);  // the main window's
        output = static_cast<TOutPut_form*>(form->windows().output.data());
        options = static_cast<Toption_form*>(form->windows().options.data());
        form->show();
    }

    // Three queued tasks writing into the output folder.
    void queueTasks(const QString& folder)
    {
        // Task index 0 writes a_(new).mp4, index 1 writes b and index 2 writes c, and the progress
        // and termination tests rely on that order.
        for (const char* name : {"a", "b", "c"}) {
            ScriptedEncoder::Task task;
            task.output = (folder + "/" + name + "_(new).mp4").toStdString();
            encoder->tasks.push_back(task);
        }
    }

    // Runs the start command; the output window, if it opens, is closed at once.
    bool startCommandOpensTheOutputWindow()
    {
        bool opened = false;
        // A zero-delay shot runs on the next event-loop pass, which happens inside the start
        // command if it shows the output window modally; closing the window ends that loop so
        // RUN_ButtonClick returns.
        QTimer::singleShot(0, [&] {
            opened = output->activated();
            output->close();
        });
        events->RUN_ButtonClick();
        // The lambda captures opened by reference, so it must run before this function returns;
        // when no loop was spun, this runs it now and it sees a window that was never activated.
        if (!opened) QCoreApplication::processEvents();  // the shot, when nothing opened
        return opened;
    }

    test::MainWindowWorld world;
    EngineWithPlayer engine;
    FakeServices services;
    FakePromptService prompts;
    std::unique_ptr<TForm1> form;
    RunEvents* events = nullptr;
    ScriptedEncoder* encoder = nullptr;
    TOutPut_form* output = nullptr;
    Toption_form* options = nullptr;
};

// The first opening of each window is centred over the main window like every later one, and
// the window fits a 1366 x 768 screen with room for its title bar.
TEST_F(RunEventsTest, WindowsOpenCentredOverTheMainWindowTheFirstTime)
{
    // The about window is created here with the main window as its parent, because the fixture's
    // window has none.
    form->windows().about = new TABOUT_Form(services.shell, {"help@quorvel.example", "https://quorvel.example", "Maker"},
                                            form.get());
    form->move(0, 0);
    // The move is applied before the main window's centre is read.
    QApplication::processEvents();
    const QPoint mainCentre = form->frameGeometry().center();
    struct Opening {
        const char* name;
        QDialog* window;
        std::function<void()> open;
    };
    const std::vector<Opening> openings{
        {"About", form->windows().about, [this] { form->menu().about->trigger(); }},
        {"Options", options, [this] { form->menu().option->trigger(); }},
        {"Output", output, [this] {
             form->project().setEffect(EffectBlur, 2);  // no question before the window
             events->RUN_ButtonClick();
         }},
    };
    for (const Opening& o : openings) {
        SCOPED_TRACE(o.name);
        ASSERT_NE(o.window, nullptr);
        QRect seen;
        // Because the shot's context is the window, it is dropped if the window is destroyed
        // first; it runs inside the window's own loop, records the frame and closes it so open()
        // returns.
        QTimer::singleShot(0, o.window, [&] {
            seen = o.window->frameGeometry();
            o.window->close();
        });
        o.open();
        // An invalid rectangle means the shot never ran, that is, the window never spun an event
        // loop.
        ASSERT_TRUE(seen.isValid());
        // Two pixels of slack allow for rounding when a window of odd size is centred.
        EXPECT_LE(std::abs(seen.center().x() - mainCentre.x()), 2) << seen.x();
        EXPECT_LE(std::abs(seen.center().y() - mainCentre.y()), 2) << seen.y();
        EXPECT_LE(seen.width(), 1366);
        // 40 pixels are left off the 768 height for the title bar.
        EXPECT_LE(seen.height(), 768 - 40);
    }
}

TEST_F(RunEventsTest, NoChangesQuestionOnlyForAnEmptyLayerListWithoutEffects)
{
    const QString question =
        "No any changes, if you just would like to convert video format, please click \"Ok\".\r"
        "If you would like to add watermark to your video, please click \"Cancel\" to back to main interface.";
    // With Cancel the output window never opens and no player is stopped.
    prompts.answers = {ButtonCancel};
    EXPECT_FALSE(startCommandOpensTheOutputWindow());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, "Tips");
    EXPECT_EQ(prompts.shown[0].text, question);
    EXPECT_EQ(prompts.shown[0].buttons, ButtonOk | ButtonCancel);
    EXPECT_TRUE(engine.playerStops.empty());  // Cancel leaves everything as it was

    // The priority index is set before the Ok run, and the encoder must receive it as 5.
    options->grpPriority->setItemIndex(5);
    prompts.answers = {ButtonOk};
    EXPECT_TRUE(startCommandOpensTheOutputWindow());
    // The count stays at 2 from here on: neither a disabled-only layer list nor an empty list with
    // an effect asks again.
    EXPECT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(engine.playerStops, test::Journal{"player.Stop(false)"});
    EXPECT_EQ(encoder->priority, 5);

    // A list whose only layer is disabled is no empty list.
    auto* layer = new TTextLayer({"x"});
    layer->Enabled = false;
    form->layers().Add(layer);
    form->publishLayers();
    EXPECT_TRUE(startCommandOpensTheOutputWindow());
    EXPECT_EQ(prompts.shown.size(), 2u);

    form->layers().Clear();
    form->publishLayers();
    form->project().setEffect(EffectBlur, 2);
    EXPECT_TRUE(startCommandOpensTheOutputWindow());
    EXPECT_EQ(prompts.shown.size(), 2u);
}

TEST_F(RunEventsTest, ProgressMovesTheBarsClipLineAndTrayHint)
{
    // Three nested levels make the path long, so the clip label must shorten it to at most 63
    // characters after its prefix and still end with the file name.
    const QString folder = world.temp.filePath("a-rather-long-folder-name/and-another-one/and-a-third-level");
    queueTasks(folder);
    output->show();
    const QString before = output->currentClipLabel->text();

    // Here the fields are task index, position and total; a zero total leaves the bars, the label
    // and the tray hint untouched.
    encoder->Events().OnProgress(TProgressInfo{1, 500, 0});  // no total: nothing at all
    EXPECT_EQ(output->fileProgressBar->value(), 0);
    EXPECT_EQ(output->currentClipLabel->text(), before);
    EXPECT_TRUE(events->tray()->hint().isEmpty());

    // The run's clock, which the window's labels show too.
    events->session().flags().ElapsedTime = 7'000'000;
    events->session().flags().Remaining = 9'000'000;
    encoder->Events().OnProgress(TProgressInfo{1, 500, 1000});
    // 500 of 1000 gives the file's 50 %. The batch bar is also 50 because task index 1 of 3 tasks
    // plus half a task is (1 + 0.5) / 3.
    EXPECT_EQ(output->fileProgressBar->value(), 50);
    EXPECT_EQ(output->fileProgressBar->text(), "50 %");
    EXPECT_EQ(output->batchProgressBar->value(), 50);
    EXPECT_EQ(output->batchProgressBar->text(), "50 %");
    const QString clip = output->currentClipLabel->text();
    // The zero-based index 1 shows as [2/3], the second of three tasks, b.
    ASSERT_TRUE(clip.startsWith("Current Clip [2/3]: ")) << clip.toStdString();
    EXPECT_LE(clip.size() - QString("Current Clip [2/3]: ").size(), 63);
    EXPECT_TRUE(clip.endsWith("b_(new).mp4")) << clip.toStdString();
    // Index 5 at 50 % and 10 at 100 % in the batch-end test fit one tray picture for each tenth of
    // the batch.
    EXPECT_EQ(events->tray()->iconIndex(), 5);
    EXPECT_EQ(events->tray()->hint(),
              clip + "\nElapsed time:00:00:07\nRemaining time:00:00:09\n50 % Processed");
}

TEST_F(RunEventsTest, AFinishedTaskIsRecordedWithItsSound)
{
    queueTasks(world.temp.path());
    options->Edit3->setText("/sounds/done.wav");
    for (bool sound : {true, false}) {
        options->Sound_complete->setChecked(sound);
        // Cleared each round so the count reflects only this round's termination.
        services.sound.played.clear();
        output->fileProgressBar->setValue(30);
        // Task index 2 ends without error, so c becomes the last output and the file bar jumps
        // from 30 to 100; a sound plays only while the box is checked.
        encoder->Events().OnTerminate(TTerminateInfo{2, true, false, {}});
        EXPECT_EQ(form->LastOutputFile(), world.temp.path() + "/c_(new).mp4");
        EXPECT_EQ(output->fileProgressBar->value(), 100);
        EXPECT_EQ(output->fileProgressBar->text(), "100 %");
        EXPECT_EQ(services.sound.played.size(), sound ? 1u : 0u);
        if (sound) {
            EXPECT_EQ(services.sound.played[0], "/sounds/done.wav");
        }
    }
}

TEST_F(RunEventsTest, AnEngineErrorIsShownAndKeepsTheAfterDoneActionFromRunning)
{
    // The message below quotes only the tail of the failed task's path, "out/b_(new).mp4", cut
    // inside this folder's name.
    queueTasks(world.temp.path() + "/x_Titleout");
    options->setAfterDone(5);  // "Shut Down"
    EXPECT_EQ(form->afterDoneChoice(), 5);
    // Task b fails with an engine message. Two prompts follow, the engine's text and then the
    // task's failure; a stop is requested and no last output is recorded.
    encoder->Events().OnTerminate(TTerminateInfo{1, false, true, "Cannot write to the disk"});
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0].caption, "Quorvel");
    EXPECT_EQ(prompts.shown[0].text, "Cannot write to the disk");
    EXPECT_EQ(prompts.shown[1].caption, "Quorvel");
    EXPECT_EQ(prompts.shown[1].text, "out/b_(new).mp4 can not be convert, click 'Ok' button continue.");
    EXPECT_TRUE(events->session().flags().StopRequested);
    EXPECT_TRUE(form->LastOutputFile().isEmpty());

    // Index -1 is the whole batch's end. After the error no power request is made despite "Shut
    // Down", though the end timer still starts, and it is stopped so it cannot fire later.
    encoder->Events().OnTerminate(TTerminateInfo{-1, true, false, {}});
    EXPECT_TRUE(services.power.requests.empty());
    EXPECT_TRUE(output->endTimer->isActive());
    output->endTimer->stop();
}

TEST_F(RunEventsTest, TheBatchEndFillsTheBarsAndStartsTheEndTimer)
{
    queueTasks(world.temp.path());
    options->setAfterDone(0);
    output->show();
    // working is true while resuming so the session treats the batch as running, then false before
    // the end, as an engine that has finished.
    encoder->working = true;
    events->session().resume();  // a running batch: the clock on, pause shown
    ASSERT_TRUE(events->session().clockRunning());
    ASSERT_TRUE(output->startButton->isHidden());
    output->backButton->setEnabled(true);
    encoder->working = false;
    encoder->Events().OnTerminate(TTerminateInfo{-1, true, false, {}});
    for (QProgressBar* gauge : {output->fileProgressBar, output->batchProgressBar}) {
        EXPECT_EQ(gauge->value(), 100);
        EXPECT_EQ(gauge->text(), "100 %");
    }
    EXPECT_FALSE(output->startButton->isHidden());
    EXPECT_TRUE(output->pauseButton->isHidden());
    EXPECT_FALSE(events->session().clockRunning());
    EXPECT_FALSE(output->backButton->isEnabled());
    EXPECT_EQ(events->tray()->iconIndex(), 10);
    EXPECT_EQ(events->tray()->hint(), "100 % Processed");
    EXPECT_TRUE(encoder->called("ClearTasks"));
    EXPECT_TRUE(output->endTimer->isActive());
    // waitUntil keeps the event loop turning until the end timer hides the window, and only then
    // does the finish message appear.
    ASSERT_TRUE(qv::test::waitUntil([&] { return !output->isVisible(); }));  // the end timer closes it
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "Watermarking process has finished!");
}

TEST_F(RunEventsTest, AfterDoneActionsThroughThePlatformServices)
{
    // A real file exists so that choice 2 can show it; the ".gone" case names a missing file and
    // falls back to opening the output folder.
    const QString written = world.temp.filePath("written.mp4");
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    // The output folder from the settings, which choices 2 opens when there is no usable last
    // file.
    const QString outputDir = Settings().outputDir();
    struct Case {
        int choice;
        QString last;
        std::vector<QString> opened, shown;
        bool closes;
        std::vector<FakePowerControl::Request> power;
    } cases[] = {
        {0, written, {}, {}, false, {}},
        {1, written, {}, {}, true, {}},
        {2, written, {}, {written}, false, {}},
        {2, QString(), {outputDir}, {}, false, {}},
        {2, written + ".gone", {outputDir}, {}, false, {}},
        {3, written, {}, {written}, true, {}},
        {4, written, {}, {}, false, {FakePowerControl::Restart}},
        {5, written, {}, {}, false, {FakePowerControl::PowerOff}},
    };
    // Choice 0 does nothing, 1 starts the close timer, 2 shows the file or opens the folder, 3
    // shows and closes, 4 restarts and 5 powers off.
    for (const Case& c : cases) {
        services.shell.openedPaths.clear();
        services.shell.shownFiles.clear();
        services.power.requests.clear();
        // Emitting started clears the previous case's last output so each case starts from
        // nothing.
        emit events->session().started();  // forgets the last output
        if (!c.last.isEmpty()) emit events->session().fileFinished(0, c.last, false);
        events->carryOutAfterDone(c.choice);
        EXPECT_EQ(services.shell.openedPaths, c.opened) << c.choice;
        EXPECT_EQ(services.shell.shownFiles, c.shown) << c.choice;
        EXPECT_EQ(form->timerClose()->isActive(), c.closes) << c.choice;
        EXPECT_EQ(services.power.requests, c.power) << c.choice;
        // Stopped so the main window does not close in the middle of the next case.
        form->timerClose()->stop();
    }
}

TEST_F(RunEventsTest, TrayPauseSwitchesBetweenPauseAndResume)
{
    encoder->working = true;
    output->show();
    Tray* tray = events->tray();
    EXPECT_EQ(tray->pauseItem->text(), "Pause");
    // Each trigger switches the whole state: encoder, clock, the output window's start and pause
    // buttons, and the item's own text.
    tray->pauseItem->trigger();
    EXPECT_EQ(tray->pauseItem->text(), "Resume");
    EXPECT_TRUE(encoder->paused);
    EXPECT_FALSE(events->session().clockRunning());
    EXPECT_FALSE(output->startButton->isHidden());
    EXPECT_TRUE(output->pauseButton->isHidden());
    tray->pauseItem->trigger();
    EXPECT_EQ(tray->pauseItem->text(), "Pause");
    EXPECT_FALSE(encoder->paused);
    EXPECT_TRUE(events->session().clockRunning());
    EXPECT_TRUE(output->startButton->isHidden());
    EXPECT_FALSE(output->pauseButton->isHidden());
}

TEST_F(RunEventsTest, TrayExitAsksWhileWorkingThenStopsAndCloses)
{
    encoder->working = true;
    prompts.answers = {ButtonNo};
    // While the question is open the encoder is paused; No resumes it and leaves the window open,
    // and a later Yes stops it with true, clears the tasks and closes the window.
    events->tray()->exitItem->trigger();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, "Warning");
    EXPECT_EQ(prompts.shown[0].text,
              "Are you sure to stop converting?\rUnfinished-conversion file in some formats cannot be played properly.");
    EXPECT_TRUE(encoder->called("Pause"));
    EXPECT_TRUE(encoder->called("Resume"));
    EXPECT_FALSE(encoder->called("Stop(true)"));
    EXPECT_FALSE(form->closing());

    prompts.answers = {ButtonYes};
    events->tray()->exitItem->trigger();
    EXPECT_TRUE(encoder->called("Stop(true)"));
    EXPECT_TRUE(encoder->called("ClearTasks"));
    EXPECT_TRUE(form->closing());
}

TEST_F(RunEventsTest, BackButtonHidesTheProgramUntilOpenWindow)
{
    // The stub makes the notification area count as present whatever the test machine has.
    events->tray()->available = [] { return true; };
    output->show();
    output->backButton->setEnabled(true);
    QTest::mouseClick(output->backButton, Qt::LeftButton);
    EXPECT_TRUE(events->tray()->minimised());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(output->isVisible());
    events->tray()->openWindow->trigger();
    EXPECT_FALSE(events->tray()->minimised());
    EXPECT_TRUE(form->isVisible());
}

// Hidden to the notification area, the output window's modal showing ends and the start command
// returns; the program's restore (from the tray, or by the batch's end) shows it again.
TEST_F(RunEventsTest, TheOutputWindowHiddenToTheNotificationAreaComesBackWithTheProgram)
{
    events->tray()->available = [] { return true; };
    form->project().setEffect(EffectBlur, 2);
    // The shot runs inside the start command's showing of the output window and sends the program
    // to the tray, which must end that showing so RUN_ButtonClick returns.
    QTimer::singleShot(0, output, [this] {
        output->backButton->setEnabled(true);
        output->backButton->click();
    });
    events->RUN_ButtonClick();
    EXPECT_TRUE(events->tray()->minimised());
    // The window still counts as activated although it is hidden.
    EXPECT_TRUE(output->activated());
    EXPECT_FALSE(output->isVisible());

    events->tray()->openWindow->trigger();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(output->isVisible());
    EXPECT_TRUE(output->isModal());

    output->backButton->click();
    ASSERT_FALSE(output->isVisible());
    // With after-done 1, the batch end restores the program and shows the output window, then the
    // end closes it, which turns activated false; the close timer is stopped afterwards.
    options->setAfterDone(1);  // no message: the end closes the window by itself
    encoder->Events().OnTerminate(TTerminateInfo{-1, true, false, {}});
    EXPECT_FALSE(events->tray()->minimised());
    EXPECT_TRUE(output->isVisible());
    ASSERT_TRUE(qv::test::waitUntil([&] { return !output->activated(); }));
    form->timerClose()->stop();
}

// A batch started from the output window: the engine log emptied, the last output forgotten and
// the tray's item reading "Pause".
TEST_F(RunEventsTest, AStartedBatchResetsTheLogTheLastOutputAndTheTrayItem)
{
    // Seeds the three things a new batch must reset: log text, a last output and a paused tray
    // item.
    events->engineLog()->setPlainText("an earlier run's line");
    emit events->session().fileFinished(0, world.temp.filePath("earlier.mp4"), false);
    ASSERT_FALSE(form->LastOutputFile().isEmpty());
    events->tray()->setPaused(true);
    output->show();
    output->folderEdit->setText(world.temp.path());
    output->startButton->click();
    // The start sets up asynchronously, so the checks wait until setting up has finished.
    ASSERT_TRUE(qv::test::waitUntil([&] { return !events->session().settingUp(); }));
    EXPECT_TRUE(encoder->called("StartTask"));
    EXPECT_TRUE(events->engineLog()->toPlainText().isEmpty());
    EXPECT_TRUE(form->LastOutputFile().isEmpty());
    EXPECT_EQ(events->tray()->pauseItem->text(), "Pause");
    EXPECT_TRUE(events->session().clockRunning());

    // The start command while the batch runs returns at once and keeps what the batch draws.
    const SnapshotPtr drawn = events->batchSnapshot();
    form->project().setEffect(EffectBlur, 3);
    events->RUN_ButtonClick();
    EXPECT_EQ(events->batchSnapshot(), drawn);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(output->isVisible());
    EXPECT_TRUE(engine.playerStops.empty()) << "the preview is left alone";
}

TEST_F(RunEventsTest, WithoutANotificationAreaTheBackButtonMinimisesInstead)
{
    // With no notification area the back button only minimises the main window, and the output
    // window stays open.
    events->tray()->available = [] { return false; };
    form->show();
    output->show();
    output->backButton->setEnabled(true);
    QTest::mouseClick(output->backButton, Qt::LeftButton);
    EXPECT_FALSE(events->tray()->minimised());
    EXPECT_FALSE(events->tray()->TrayIcon1->isVisible());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->isMinimized());
    EXPECT_TRUE(output->isVisible());
}

TEST_F(RunEventsTest, EngineLogLinesGoToTheHiddenLog)
{
    engine.logger.log("first line");
    engine.logger.log("Unknown encoder 'wmv3'");
    // Each logged line is appended to the hidden log, with lines joined by a newline.
    EXPECT_EQ(events->engineLog()->toPlainText(), "first line\nUnknown encoder 'wmv3'");
    EXPECT_TRUE(events->engineLog()->isHidden());
}

TEST(TrayIcons, ElevenProgressPicturesAllDifferent)
{
    QList<QImage> pictures;
    for (int i = 0; i < Tray::kIconCount; ++i) {
        // Each picture is rendered at 32 x 32; a null image would mean the icon has no picture at
        // that size.
        const QImage picture = Tray::progressIcon(i).pixmap(32, 32).toImage();
        ASSERT_FALSE(picture.isNull());
        // Each picture is compared with every earlier one, so any two equal pictures fail.
        for (const QImage& earlier : pictures) EXPECT_NE(picture, earlier) << i;
        pictures << picture;
    }
}

}  // namespace
}  // namespace qv
