// The batch session without windows, over a scripted encoder: the set-up on its own thread and
// what a second start or a stop during it does, what each engine event means for the batch,
// reported as signals in the order the windows rely on, the commands and the run clock.
#include "core/BatchSession.h"

#include "common/WaitUntil.h"
#include "core/BatchRunTestFakes.h"
#include "core/Profiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::ScriptedEncoder;
using test::SetUpGate;

class BatchSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        session.setEncoder(&encoder);
        session.setSoundChosen([this] { return sound; });
        auto note = [this](const QString& what) { seen.push_back(what); };
        QObject::connect(&session, &BatchSession::engineFailed, [note](const QString& t) { note("failed: " + t); });
        QObject::connect(&session, &BatchSession::batchEnded,
                         [note](bool afterDone) { note(afterDone ? "end, after-done" : "end"); });
        QObject::connect(&session, &BatchSession::damagedData,
                         [note](int task, int64_t packets) { note(QString("damaged %1: %2").arg(task).arg(packets)); });
        QObject::connect(&session, &BatchSession::fileFinished, [note](int task, const QString& out, bool playSound) {
            note(QString("finished %1 %2%3").arg(task).arg(QFileInfo(out).fileName(), playSound ? " with sound" : ""));
        });
        QObject::connect(&session, &BatchSession::fileFailed, [note](int task, const QString& message) {
            note(QString("file failed %1: ").arg(task) + QFileInfo(message).fileName());
        });
        QObject::connect(&session, &BatchSession::pausedChanged, [note](bool p) { note(p ? "paused" : "resumed"); });
        QObject::connect(&session, &BatchSession::stopped, [note] { note("stopped"); });
        QObject::connect(&session, &BatchSession::started, [note] { note("started"); });
        QObject::connect(&session, &BatchSession::setUpFailed, [note](const QString& m) { note("set-up failed: " + m); });
    }

    // Three queued tasks, as if set up already.
    void queueTasks()
    {
        for (const char* name : {"a", "b", "c"}) {
            ScriptedEncoder::Task task;
            task.output = (folder.path() + "/" + name + "_(new).mp4").toStdString();
            encoder.tasks.push_back(task);
        }
    }

    // Two sources, the second without sound, written as AVI into the folder.
    BatchRequest request()
    {
        const OutputProfile& avi = outputProfile(0);
        BatchRequest r;
        r.settings.folder = folder.path();
        r.settings.profileItem = avi.item;
        r.settings.videoEncoder = {0, avi.videoEncoders.first()};
        r.settings.audioEncoder = {0, avi.audioEncoders.first()};
        for (auto [name, channels] : {std::pair{"a.mp4", 2}, std::pair{"b.mp4", -1}}) {
            TList_item i;
            i.FileName = "/media/" + QString(name);
            i.AudioChannels = channels;
            i.Duration = 2'000'000;
            i.Width = 320;
            i.Height = 240;
            i.FrameRateText = "25";
            r.files.push_back(i);
        }
        return r;
    }

    bool idle() { return session.state() == BatchSession::State::Idle; }
    int startCount() const { return int(std::count(encoder.journal.begin(), encoder.journal.end(), "StartTask")); }

    // A failed test must not leave the set-up thread held: the session waits for it.
    void TearDown() override { gate.release(); }

    QTemporaryDir folder;
    test::ScriptedEngine engine;
    ScriptedEncoder encoder;
    SetUpGate gate;
    BatchSession session{{}};
    bool sound = true;
    QStringList seen;
};

TEST_F(BatchSessionTest, ProgressIsReportedWithTheBatchsShare)
{
    queueTasks();
    std::vector<BatchProgress> reports;
    QObject::connect(&session, &BatchSession::progressed, [&](const BatchProgress& p) { reports.push_back(p); });
    session.encoderProgress(TProgressInfo{1, 500, 0});  // no total
    EXPECT_TRUE(reports.empty());

    session.encoderProgress(TProgressInfo{1, 500, 1000});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].taskCount, 3);
    EXPECT_EQ(reports[0].percent.file, 50);
    EXPECT_EQ(reports[0].percent.batch, 50);
    EXPECT_TRUE(reports[0].output.endsWith("b_(new).mp4"));
    EXPECT_TRUE(reports[0].clipLine.startsWith("Current Clip [2/3]: "));
    EXPECT_TRUE(reports[0].clipLine.endsWith("b_(new).mp4"));
}

// A batch of three: the first file done, the second failed by the engine, then the batch's end.
TEST_F(BatchSessionTest, TerminationsAreReportedInOrder)
{
    queueTasks();
    session.encoderTerminated(TTerminateInfo{0, true, false, {}, 2});
    sound = false;
    session.encoderTerminated(TTerminateInfo{1, false, true, "broken pipe", 0});
    EXPECT_TRUE(session.flags().StopRequested);  // an engine error: no after-done
    EXPECT_FALSE(encoder.called("ClearTasks"));
    session.encoderTerminated(TTerminateInfo{-1, true, false, {}, 0});

    EXPECT_EQ(seen, (QStringList{"damaged 0: 2", "finished 0 a_(new).mp4 with sound", "failed: broken pipe",
                                 "damaged 1: 0",
                                 "file failed 1: b_(new).mp4 can not be convert, click 'Ok' button continue.",
                                 "end"}));
    EXPECT_TRUE(encoder.called("ClearTasks"));
}

TEST_F(BatchSessionTest, PauseResumeAndStopReachTheEncoderAndAreReported)
{
    queueTasks();
    encoder.working = true;
    EXPECT_TRUE(session.working());
    session.pause();
    EXPECT_TRUE(encoder.paused);
    EXPECT_EQ(session.state(), BatchSession::State::Paused);
    EXPECT_FALSE(session.clockRunning());
    session.resume();
    EXPECT_FALSE(encoder.paused);
    EXPECT_EQ(session.state(), BatchSession::State::Running);
    EXPECT_TRUE(session.clockRunning());
    session.stop();
    EXPECT_FALSE(session.working());
    EXPECT_FALSE(session.clockRunning());
    EXPECT_TRUE(session.flags().StopRequested);
    EXPECT_TRUE(encoder.called("Stop(true)"));
    EXPECT_TRUE(encoder.tasks.empty());
    EXPECT_EQ(seen, (QStringList{"paused", "resumed", "stopped"}));
}

// The batch draws the snapshot it was given, not a later one.
TEST_F(BatchSessionTest, TheHookDrawsTheHeldSnapshot)
{
    Project project;
    TemplateShapeLayer shape;
    shape.Settings.X = 0;
    project.addLayer(shape);
    session.hold(project.snapshot());
    const SnapshotPtr held = session.held();
    project.removeLayer(0);
    EXPECT_EQ(session.held(), held);
    EXPECT_EQ(session.held()->layers.size(), 1u);
    EXPECT_TRUE(project.snapshot()->layers.empty());
}

TEST_F(BatchSessionTest, StartSetsUpEveryFileThenRuns)
{
    session.setEngine(&engine);
    std::vector<int> gauge;
    QObject::connect(&session, &BatchSession::setUpProgressed, [&](int percent) { gauge.push_back(percent); });
    ASSERT_TRUE(session.start(request()));
    EXPECT_EQ(session.state(), BatchSession::State::SettingUp);
    ASSERT_TRUE(test::waitUntil([&] { return session.state() == BatchSession::State::Running; }));
    EXPECT_EQ(seen, QStringList{"started"});
    EXPECT_EQ(gauge, (std::vector<int>{0, 50}));
    ASSERT_EQ(encoder.tasks.size(), 2u);
    EXPECT_EQ(encoder.tasks[0].output, (folder.path() + "/a_(new).avi").toStdString());
    ASSERT_EQ(encoder.tasks[1].inputs.size(), 2u);
    EXPECT_EQ(encoder.tasks[1].inputs[1].first, "4242") << "the silent track's adapter";
    EXPECT_EQ(startCount(), 1);
    EXPECT_TRUE(session.clockRunning());
    EXPECT_FALSE(session.start(request())) << "a running batch is not started again";

    // The end: the name written stays, the one never written is given back.
    QFile written(folder.path() + "/a_(new).avi");
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write("video");
    written.close();
    session.encoderTerminated(TTerminateInfo{-1, true, false, {}, 0});
    EXPECT_FALSE(session.clockRunning());
    session.finish();
    EXPECT_TRUE(idle());
    EXPECT_EQ(QFileInfo(folder.path() + "/a_(new).avi").size(), 5);
    EXPECT_FALSE(QFileInfo::exists(folder.path() + "/b_(new).avi"));
}

TEST_F(BatchSessionTest, ASecondStartDuringTheSetUpStartsNothing)
{
    gate.holdAt(encoder);
    ASSERT_TRUE(session.start(request()));
    ASSERT_TRUE(test::waitUntil([&] { return gate.reached(); }));
    EXPECT_FALSE(session.start(request()));
    session.pause();   // nothing to pause yet
    session.resume();
    gate.release();
    ASSERT_TRUE(test::waitUntil([&] { return session.state() == BatchSession::State::Running; }));
    EXPECT_EQ(encoder.tasks.size(), 2u);
    EXPECT_EQ(startCount(), 1);
    EXPECT_FALSE(encoder.called("Pause"));
    EXPECT_EQ(seen, QStringList{"started"});
}

// The names claimed before the stop are given back once the set-up has wound down.
TEST_F(BatchSessionTest, AStopDuringTheSetUpStartsNothingAndGivesTheNamesBack)
{
    gate.holdAt(encoder);
    ASSERT_TRUE(session.start(request()));
    ASSERT_TRUE(test::waitUntil([&] { return gate.reached(); }));
    const QString claimed = folder.path() + "/a_(new).avi";
    EXPECT_TRUE(QFileInfo::exists(claimed));
    session.stop();
    EXPECT_EQ(session.state(), BatchSession::State::SettingUp);
    gate.release();
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }));
    EXPECT_EQ(startCount(), 0);
    EXPECT_TRUE(encoder.tasks.empty());
    EXPECT_FALSE(QFileInfo::exists(claimed));
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    EXPECT_EQ(seen, QStringList{"stopped"});
    EXPECT_TRUE(session.flags().StopRequested);

    // The next start works as ever.
    encoder.onAddTask = nullptr;
    seen.clear();
    ASSERT_TRUE(session.start(request()));
    ASSERT_TRUE(test::waitUntil([&] { return session.state() == BatchSession::State::Running; }));
    EXPECT_EQ(seen, QStringList{"started"});
    EXPECT_FALSE(session.flags().StopRequested);
}

// A refused output is explained by the engine's log when it says anything, by its last error
// otherwise; nothing starts and the names are given back.
TEST_F(BatchSessionTest, ARefusedOutputIsExplainedByTheEngineLog)
{
    struct Case {
        QString log;
        QString shown;
    } cases[] = {{"Unknown encoder 'wmv3'", "Unknown encoder 'wmv3'"}, {"  \n", "scripted failure"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        seen.clear();
        QString log;
        encoder.failSetOutput = true;
        encoder.onSetOutputFailure = [&] { log = c.log; };  // on the set-up thread
        session.setEngineLog([&] { return log; });
        ASSERT_TRUE(session.start(request()));
        ASSERT_TRUE(test::waitUntil([&] { return idle(); }));
        EXPECT_EQ(seen, QStringList{"set-up failed: " + c.shown});
        EXPECT_EQ(startCount(), 0);
        EXPECT_TRUE(encoder.tasks.empty());
        EXPECT_TRUE(QDir(folder.path()).isEmpty());
    }
}

TEST_F(BatchSessionTest, TheClockCountsWhileTheBatchRunsAndEstimatesFromItsShare)
{
    ASSERT_TRUE(session.start(request()));
    ASSERT_TRUE(test::waitUntil([&] { return session.state() == BatchSession::State::Running; }));
    QStringList ticks;
    QObject::connect(&session, &BatchSession::clockTicked,
                     [&](const QString& elapsed, const QString& remaining) { ticks << elapsed + " " + remaining; });
    session.tickClock();
    session.encoderProgress(TProgressInfo{0, 400, 1000});  // 40 % of the first of two: 20 %
    session.tickClock();
    EXPECT_EQ(ticks, (QStringList{"00:00:01 ??:??:??", "00:00:02 00:00:08"}));
    EXPECT_EQ(session.elapsedText(), "00:00:02");
    EXPECT_EQ(session.remainingText(), "00:00:08");

    // The timer itself ticks while running, and not while paused.
    session.setClockInterval(5);
    session.pause();
    EXPECT_FALSE(session.clockRunning());
    session.resume();
    ASSERT_TRUE(test::waitUntil([&] { return ticks.size() > 2; }));
}

// A stop that does not wait: the tasks stay queued until the batch's end, whose events still
// come, so a caller that acts on each file's end (quorvel-cli) learns which file was cut short.
TEST_F(BatchSessionTest, AStopWithoutWaitingStillReportsTheBatchsEnd)
{
    ASSERT_TRUE(session.start(request()));
    ASSERT_TRUE(test::waitUntil([&] { return session.state() == BatchSession::State::Running; }));
    seen.clear();
    session.requestStop();
    EXPECT_TRUE(encoder.called("Stop(false)"));
    EXPECT_FALSE(encoder.called("Stop(true)"));
    EXPECT_FALSE(session.clockRunning());
    EXPECT_EQ(encoder.tasks.size(), 2u);
    session.encoderTerminated(TTerminateInfo{0, true, false, {}, 0});
    session.encoderTerminated(TTerminateInfo{1, false, false, {}, 0});
    session.encoderTerminated(TTerminateInfo{-1, false, false, {}, 0});
    EXPECT_EQ(seen, (QStringList{"damaged 0: 0", "finished 0 a_(new).avi with sound", "damaged 1: 0", "end"}))
        << "no after-done choice after a stop";
    session.finish();
    EXPECT_TRUE(idle());
}

// A set-up that fails says at which of the request's files, so that a caller can go on without it.
TEST_F(BatchSessionTest, AFailedSetUpNamesTheFileItFailedAt)
{
    std::vector<int> files;
    QObject::connect(&session, &BatchSession::setUpFailed, [&](const QString&, int file) { files.push_back(file); });
    encoder.onAddTask = [this](const std::string& name) { encoder.failAddTask = name == "/media/b.mp4"; };
    ASSERT_TRUE(session.start(request()));
    ASSERT_TRUE(test::waitUntil([&] { return idle() && !seen.isEmpty(); }));
    EXPECT_EQ(seen, QStringList{"set-up failed: File open error: scripted failure"});
    EXPECT_EQ(files, std::vector<int>{1});
    EXPECT_TRUE(encoder.tasks.empty());
    EXPECT_TRUE(QDir(folder.path()).isEmpty()) << "both names given back";

    // A session stopped during its set-up instead says nothing of a file.
    encoder.onAddTask = nullptr;
    encoder.failAddTask = false;
    gate.holdAt(encoder);
    seen.clear();
    ASSERT_TRUE(session.start(request()));
    ASSERT_TRUE(test::waitUntil([&] { return gate.reached(); }));
    session.requestStop();
    gate.release();
    ASSERT_TRUE(test::waitUntil([&] { return idle() && !seen.isEmpty(); }));
    EXPECT_EQ(seen, QStringList{"stopped"});
    EXPECT_EQ(files, std::vector<int>{1});
}

}  // namespace
}  // namespace qv
