// The batch session without windows, over a scripted encoder: what each engine event means for
// the batch, reported as signals in the order the windows rely on, and the commands.
#include "core/BatchSession.h"

#include "core/BatchRunTestFakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::ScriptedEncoder;

class BatchSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        session.setEncoder(&encoder);
        session.setSoundChosen([this] { return sound; });
        for (const char* name : {"a", "b", "c"}) {
            ScriptedEncoder::Task task;
            task.output = (folder.path() + "/" + name + "_(new).mp4").toStdString();
            encoder.tasks.push_back(task);
        }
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
    }

    QTemporaryDir folder;
    ScriptedEncoder encoder;
    RunFlags flags;
    BatchSession session{flags, {}};
    bool sound = true;
    QStringList seen;
};

TEST_F(BatchSessionTest, ProgressIsReportedOnlyForTheBatchsOwnTime)
{
    std::vector<BatchProgress> reports;
    QObject::connect(&session, &BatchSession::progressed, [&](const BatchProgress& p) { reports.push_back(p); });
    session.encoderProgress(TProgressInfo{1, 500, 0});  // no total
    flags.SilentTrackBusy = true;
    session.encoderProgress(TProgressInfo{1, 500, 1000});
    EXPECT_TRUE(reports.empty());

    flags.SilentTrackBusy = false;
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
    session.encoderTerminated(TTerminateInfo{0, true, false, {}, 2});
    sound = false;
    session.encoderTerminated(TTerminateInfo{1, false, true, "broken pipe", 0});
    EXPECT_TRUE(flags.StopRequested);  // an engine error: no after-done
    EXPECT_FALSE(encoder.called("ClearTasks"));
    session.encoderTerminated(TTerminateInfo{-1, true, false, {}, 0});

    EXPECT_EQ(seen, (QStringList{"damaged 0: 2", "finished 0 a_(new).mp4 with sound", "failed: broken pipe",
                                 "damaged 1: 0",
                                 "file failed 1: b_(new).mp4 can not be convert, click 'Ok' button continue.",
                                 "end"}));
    EXPECT_TRUE(encoder.called("ClearTasks"));
}

TEST_F(BatchSessionTest, TheSilentTracksOwnEndIsNoBatchEnd)
{
    flags.SilentTrackBusy = true;
    session.encoderTerminated(TTerminateInfo{-1, true, false, {}, 0});
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_FALSE(flags.SilentTrackBusy);
    session.encoderTerminated(TTerminateInfo{-1, true, false, {}, 0});
    EXPECT_EQ(seen, QStringList{"end, after-done"});
}

TEST_F(BatchSessionTest, PauseResumeAndStopReachTheEncoderAndAreReported)
{
    encoder.working = true;
    EXPECT_TRUE(session.working());
    session.pause();
    EXPECT_TRUE(encoder.paused);
    session.resume();
    EXPECT_FALSE(encoder.paused);
    session.stop();
    EXPECT_FALSE(session.working());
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

}  // namespace
}  // namespace qv
