/*
 * Tests the single-instance lock for one name and folder. acquire takes the lock; a later copy is
 * refused and can ask the holder to show itself, which the holder reports through showRequested.
 * Leftover files of an ended copy must not block a new start. isHeldByRunningCopy must let another
 * program look at the lock without taking it or leaving one behind. The signal waits run the event
 * loop so the holder can answer.
 */
#include "platform/SingleInstance.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Starts true and waits for it to end, so the recorded process number belongs to a process that is
// no longer running. It then writes a lock in the layout the lock file uses, with this machine's
// host, machine and boot identities, so that only the ended process tells it apart from a live
// lock.
bool writeLockOfEndedProcess(const QString& path)
{
    QProcess ended;
    ended.start(QStringLiteral("true"));
    if (!ended.waitForStarted()) return false;
    const qint64 deadPid = ended.processId();
    if (!ended.waitForFinished()) return false;
    QFile lock(path);
    if (!lock.open(QIODevice::WriteOnly)) return false;
    // The lock file's own form: process, program, host, machine and boot identities.
    lock.write(QByteArray::number(deadPid) + "\ntrue\n" + QSysInfo::machineHostName().toUtf8() +
               "\n" + QSysInfo::machineUniqueId() + "\n" + QSysInfo::bootUniqueId() + "\n");
    return true;
}

TEST(SingleInstance, SecondCopyIsRefusedAndAsksTheFirstToShow)
{
    QTemporaryDir folder;
    qv::SingleInstance first(QStringLiteral("Quorvel_Software"), folder.path());
    ASSERT_TRUE(first.acquire());
    QSignalSpy shown(&first, &qv::SingleInstance::showRequested);

    qv::SingleInstance second(QStringLiteral("Quorvel_Software"), folder.path());
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(second.askRunningCopyToShow());
    // QSignalSpy::wait runs the event loop for up to 5000 ms, during which first can receive the
    // request.
    EXPECT_TRUE(shown.wait(5000));
    EXPECT_EQ(shown.count(), 1);
}

TEST(SingleInstance, LeftoversOfACrashedCopyDoNotBlockTheNextStart)
{
    QTemporaryDir folder;
    qv::SingleInstance probe(QStringLiteral("Quorvel_Software"), folder.path());
    // A lock file naming a process that has ended, and a socket file nobody listens on.
    ASSERT_TRUE(writeLockOfEndedProcess(probe.socketPath() + ".lock"));
    QFile socket(probe.socketPath());
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();

    qv::SingleInstance next(QStringLiteral("Quorvel_Software"), folder.path());
    ASSERT_TRUE(next.acquire());
    QSignalSpy shown(&next, &qv::SingleInstance::showRequested);
    qv::SingleInstance later(QStringLiteral("Quorvel_Software"), folder.path());
    EXPECT_FALSE(later.acquire());
    EXPECT_TRUE(later.askRunningCopyToShow());
    EXPECT_TRUE(shown.wait(5000));
}

TEST(SingleInstance, AnotherProgramSeesWhetherACopyRuns)
{
    QTemporaryDir folder;
    const qv::SingleInstance watcher(QStringLiteral("Quorvel_Software"), folder.path());
    EXPECT_FALSE(watcher.isHeldByRunningCopy());
    {
        qv::SingleInstance running(QStringLiteral("Quorvel_Software"), folder.path());
        ASSERT_TRUE(running.acquire());
        EXPECT_TRUE(watcher.isHeldByRunningCopy());
        EXPECT_TRUE(watcher.isHeldByRunningCopy());  // looking leaves the lock where it was
    }
    // Once running has left its scope, nothing is expected to hold the lock.
    EXPECT_FALSE(watcher.isHeldByRunningCopy());
    ASSERT_TRUE(writeLockOfEndedProcess(watcher.socketPath() + ".lock"));
    EXPECT_FALSE(watcher.isHeldByRunningCopy());
    qv::SingleInstance next(QStringLiteral("Quorvel_Software"), folder.path());
    EXPECT_TRUE(next.acquire());  // looking did not leave a lock behind
}

TEST(SingleInstance, NothingListeningMeansTheRequestFails)
{
    QTemporaryDir folder;
    qv::SingleInstance lonely(QStringLiteral("Quorvel_Software"), folder.path());
    // With no holder the request must fail, here given 300 as its wait.
    EXPECT_FALSE(lonely.askRunningCopyToShow(300));
}

}  // namespace
