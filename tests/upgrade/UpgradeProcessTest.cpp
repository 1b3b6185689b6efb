// The staged update program run as a real process in a scratch install folder, with a shell
// script standing in for the main program. Messages go to QV_PROMPT_LOG instead of a box.
#include "common/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// QV_STAGE_DIR must point at the folder holding the built Upgrade; SetUp fails when it is not
// there.
QString stagedUpgrade() { return qEnvironmentVariable("QV_STAGE_DIR") + QStringLiteral("/Upgrade"); }

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is closed before its permissions are set, so nothing is still open on it when the mode
// changes.
void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions mode)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    ASSERT_TRUE(QFile::setPermissions(path, mode));
}

// kProgramMode is read, write and execute for the owner and read and execute for the group.
// kDataMode is read and write for the owner and read for the group; neither gives others any
// right.
constexpr QFile::Permissions kProgramMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                            | QFile::ReadGroup | QFile::ExeGroup;
constexpr QFile::Permissions kDataMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;

// Owner, group and others; the "user" flags repeat the owner's for the test's own files.
QFile::Permissions modeOf(const QString& path)
{
    return QFileInfo(path).permissions() & QFile::Permissions(0x7077);
}

// The stand-in for the main program: leaves its working folder and its own text in a file.
QByteArray fakeProgram(const QByteArray& version)
{
    // The version comment makes the 5.1 and 5.2 scripts differ byte for byte, so the installed
    // file's content shows which one is in place.
    return "#!/bin/sh\n# " + version + "\npwd > \"$(dirname \"$0\")/started\"\n";
}

struct UpgradeProcess : ::testing::Test {
    QTemporaryDir temp;
    QString install;   // the install folder, holding Upgrade and the fake program
    QString userData;  // the working folder, holding Update.dat

    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(stagedUpgrade())) << stagedUpgrade().toStdString();
        install = temp.filePath("inst");
        userData = temp.filePath("user");
        QDir().mkpath(install);
        QDir().mkpath(userData);
        QDir().mkpath(runtimeFolder());
        // The runtime folder is owner-only and is handed to the process as XDG_RUNTIME_DIR.
        // lockPath lies inside it, and that is the lock the waiting test holds.
        QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Upgrade is run from the install folder, the same folder as the program and its
        // downloads.
        ASSERT_TRUE(QFile::copy(stagedUpgrade(), installed("Upgrade")));
        writeFile(installed("Quorvel"), fakeProgram("5.1"), kProgramMode);
    }

    QString installed(const QString& name) const { return install + QLatin1Char('/') + name; }
    QString runtimeFolder() const { return temp.filePath("runtime"); }
    QString listPath() const { return userData + QStringLiteral("/Update.dat"); }
    QString lockPath() const { return runtimeFolder() + QStringLiteral("/Quorvel_Software.lock"); }

    void writeList(const QStringList& downloads)
    {
        // The list is written the way updateListText writes one: the program name, then one
        // absolute download a line, all with CRLF ends.
        QByteArray text = "Quorvel\r\n";
        for (const QString& path : downloads) text += path.toUtf8() + "\r\n";
        writeFile(listPath(), text, kDataMode);
    }

    void start(QProcess& process)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QV_PROMPT_LOG", temp.filePath("prompts.log"));
        environment.insert("XDG_RUNTIME_DIR", runtimeFolder());
        process.setProcessEnvironment(environment);
        // Update.dat is looked for in the working folder, so the process starts in userData.
        process.setWorkingDirectory(userData);
        process.setProgram(installed("Upgrade"));
        process.start();
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    int run()
    {
        QProcess process;
        start(process);
        // EXPECT rather than ASSERT: on a timeout the test still reads the exit code and goes on
        // with its checks.
        EXPECT_TRUE(process.waitForFinished(30000));
        return process.exitCode();
    }

    QByteArray prompts() const { return readAll(temp.filePath("prompts.log")); }

    // The fake program's working folder once it has started (it is detached from Upgrade).
    QString startedIn() const
    {
        // The program is started detached and may write its file after Upgrade has ended, so this
        // waits up to five seconds. If the file never appears, the result is empty.
        qv::test::waitUntil([&] { return QFile::exists(installed("started")); }, 5000);
        return QString::fromUtf8(readAll(installed("started"))).trimmed();
    }
};

TEST_F(UpgradeProcess, WithoutTheListItEndsSilentlyAndStartsNothing)
{
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(prompts().isEmpty());
    // A pause gives a program that was wrongly started time to write "started" before its absence
    // is checked.
    QThread::msleep(200);
    EXPECT_FALSE(QFile::exists(installed("started")));
    EXPECT_EQ(readAll(installed("Quorvel")), fakeProgram("5.1"));
}

TEST_F(UpgradeProcess, ReplacesFilesKeepingTheirModesCleansUpAndRestartsTheProgram)
{
    writeFile(installed("Data/engine.so"), "old engine", kDataMode);
    // The download has no execute bit, yet the checks expect kProgramMode on the result: a
    // replaced file keeps the mode of the file it replaces. engine.so_ at owner-only likewise ends
    // at kDataMode.
    writeFile(installed("Quorvel_"), fakeProgram("5.2"), kDataMode);  // downloads carry no x bit
    writeFile(installed("Data/engine.so_"), "new engine", QFile::ReadOwner | QFile::WriteOwner);
    writeFile(installed("Data/added.txt_"), "added", kDataMode);
    writeList({installed("Quorvel_"), installed("Data/engine.so_"), installed("Data/added.txt_")});

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(prompts().isEmpty()) << prompts().constData();
    EXPECT_EQ(readAll(installed("Quorvel")), fakeProgram("5.2"));
    EXPECT_EQ(modeOf(installed("Quorvel")), kProgramMode);
    EXPECT_EQ(readAll(installed("Data/engine.so")), "new engine");
    EXPECT_EQ(modeOf(installed("Data/engine.so")), kDataMode);
    EXPECT_EQ(readAll(installed("Data/added.txt")), "added");
    for (const char* download : {"Quorvel_", "Data/engine.so_", "Data/added.txt_"})
        EXPECT_FALSE(QFile::exists(installed(download))) << download;
    EXPECT_FALSE(QFile::exists(listPath()));
    // Hidden is included so that temporary files whose names start with a dot are counted too.
    EXPECT_EQ(QDir(install).entryList(QDir::Files | QDir::Hidden).filter("upgrade-").size(), 0);
    // The canonical path is compared, so a temporary folder reached through a link still matches
    // what pwd printed.
    EXPECT_EQ(startedIn(), QFileInfo(install).canonicalFilePath());
}

// A list with only the program name replaces nothing, but it is still deleted and the program is
// still started.
TEST_F(UpgradeProcess, AListWithOnlyTheNameDeletesItAndStartsTheProgram)
{
    writeList({});
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(QFile::exists(listPath()));
    EXPECT_FALSE(startedIn().isEmpty());
}

TEST_F(UpgradeProcess, WaitsUntilTheRunningProgramHasLetGoOfItsLock)
{
    writeFile(installed("Quorvel_"), fakeProgram("5.2"), kDataMode);
    writeList({installed("Quorvel_")});
    // tryLock(0) takes the lock at once or fails; it does not wait.
    QLockFile running(lockPath());
    ASSERT_TRUE(running.tryLock(0));

    QProcess process;
    start(process);
    // The process is still running after one second, and nothing has been replaced while the lock
    // is held.
    EXPECT_FALSE(process.waitForFinished(1000));
    EXPECT_EQ(readAll(installed("Quorvel")), fakeProgram("5.1"));
    running.unlock();
    // After the lock is released, Upgrade has ten seconds to finish the replacement and exit.
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(readAll(installed("Quorvel")), fakeProgram("5.2"));
    EXPECT_FALSE(startedIn().isEmpty());
}

TEST_F(UpgradeProcess, OneTargetThatCannotBeWrittenLeavesTheInstallWholeAndStartsNothing)
{
    writeFile(installed("Quorvel_"), fakeProgram("5.2"), kDataMode);
    writeFile(installed("Data/engine.so_"), "new engine", kDataMode);
    // A folder where engine.so should go makes the second replacement fail after the first.
    QDir().mkpath(installed("Data/engine.so"));  // a folder where the file should go
    writeList({installed("Quorvel_"), installed("Data/engine.so_")});

    // The failure exits with 1 and logs one line: the title and the message separated by a tab.
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(prompts(), "Upgrade\tUpdating failed!\n");
    EXPECT_EQ(readAll(installed("Quorvel")), fakeProgram("5.1"));
    EXPECT_TRUE(QFileInfo(installed("Data/engine.so")).isDir());
    // The downloads and the list are left in place, and the old program is untouched.
    EXPECT_TRUE(QFile::exists(installed("Quorvel_")));
    EXPECT_TRUE(QFile::exists(installed("Data/engine.so_")));
    EXPECT_TRUE(QFile::exists(listPath()));
    // As above, this pause lets a wrongly started program show up before the check.
    QThread::msleep(200);
    EXPECT_FALSE(QFile::exists(installed("started")));
}

}  // namespace
