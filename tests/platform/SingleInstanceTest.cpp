#include "platform/SingleInstance.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(SingleInstance, SecondCopyIsRefusedAndAsksTheFirstToShow)
{
    QTemporaryDir folder;
    qv::SingleInstance first(QStringLiteral("Quorvel_Software"), folder.path());
    ASSERT_TRUE(first.acquire());
    QSignalSpy shown(&first, &qv::SingleInstance::showRequested);

    qv::SingleInstance second(QStringLiteral("Quorvel_Software"), folder.path());
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(second.askRunningCopyToShow());
    EXPECT_TRUE(shown.wait(5000));
    EXPECT_EQ(shown.count(), 1);
}

TEST(SingleInstance, LeftoversOfACrashedCopyDoNotBlockTheNextStart)
{
    QTemporaryDir folder;
    qv::SingleInstance probe(QStringLiteral("Quorvel_Software"), folder.path());
    // A lock file naming a process that has ended, and a socket file nobody listens on.
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 deadPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    QFile lock(probe.socketPath() + ".lock");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The lock file's own form: process, program, host, machine and boot identities.
    lock.write(QByteArray::number(deadPid) + "\ntrue\n" +
               QSysInfo::machineHostName().toUtf8() + "\n" + QSysInfo::machineUniqueId() + "\n" +
               QSysInfo::bootUniqueId() + "\n");
    lock.close();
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

TEST(SingleInstance, NothingListeningMeansTheRequestFails)
{
    QTemporaryDir folder;
    qv::SingleInstance lonely(QStringLiteral("Quorvel_Software"), folder.path());
    EXPECT_FALSE(lonely.askRunningCopyToShow(300));
}

}  // namespace
