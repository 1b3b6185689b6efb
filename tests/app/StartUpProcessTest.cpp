// The staged program started as real processes: the single running copy and the missing
// engine. Messages are answered through QV_PROMPT_LOG, so no child ever waits for a click.
#include "MainWindowTestFakes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString stagedProgram()
{
    return qEnvironmentVariable("QV_STAGE_DIR") + QStringLiteral("/Quorvel");
}

struct ProgramRun : ::testing::Test {
    QTemporaryDir temp;

    // The runtime folder gets owner-only permissions, as Qt expects of XDG_RUNTIME_DIR.
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(stagedProgram()))
            << "build the Quorvel target first: " << stagedProgram().toStdString();
        QDir().mkpath(temp.filePath("home/Documents"));
        QDir().mkpath(temp.filePath("runtime"));
        QFile::setPermissions(temp.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString promptLog() const { return temp.filePath("prompts.log"); }

    QByteArray prompts() const
    {
        QFile log(promptLog());
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    // Each child gets its own home, config, data and runtime folders, the offscreen platform and
    // the prompt log. The logging rule makes the single-copy messages readable on stderr, and the
    // session bus address is removed.
    void prepare(QProcess& process, const QString& program)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", temp.filePath("home"));
        env.insert("XDG_CONFIG_HOME", temp.filePath("home/.config"));
        env.insert("XDG_DATA_HOME", temp.filePath("home/.local/share"));
        env.insert("XDG_RUNTIME_DIR", temp.filePath("runtime"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QV_PROMPT_LOG", promptLog());
        env.insert("QT_LOGGING_RULES", "qv.single.info=true");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        process.setProcessEnvironment(env);
        process.setProgram(program);
    }
};

TEST_F(ProgramRun, MissingOrBrokenEngineModuleShowsTheMessageAndEnds)
{
    enum class Data { Missing, Empty, Broken };
    for (const Data data : {Data::Missing, Data::Empty, Data::Broken}) {
        // A separate folder for each case, install0 to install2, so the copied programs do not
        // share a data folder.
        const QString folder = temp.filePath(QStringLiteral("install%1").arg(int(data)));
        QDir().mkpath(folder);
        ASSERT_TRUE(QFile::copy(stagedProgram(), folder + "/Quorvel"));
        if (data != Data::Missing) QDir().mkpath(folder + "/Data");
        if (data == Data::Broken) {
            QFile module(folder + "/Data/libqvengine.so");
            ASSERT_TRUE(module.open(QIODevice::WriteOnly));
            // The file starts with the ELF magic bytes but is not a library.
            module.write("\x7f" "ELF but not really a library");
        }
        // Removed so each case reads only its own prompt lines.
        QFile::remove(promptLog());
        QProcess program;
        prepare(program, folder + "/Quorvel");
        program.start();
        ASSERT_TRUE(program.waitForFinished(30000)) << int(data);
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << int(data);
        EXPECT_NE(program.exitCode(), 0) << int(data);
        // Each prompt is logged as caption, tab, text and newline, so exactly one message was
        // shown.
        EXPECT_EQ(prompts(), QByteArray("Tips\tCan not find required files, please reinstall!\n"))
            << int(data);
    }
}

TEST_F(ProgramRun, SecondCopyAsksTheFirstToComeForwardAndEnds)
{
    QProcess first;
    prepare(first, stagedProgram());
    first.start();
    ASSERT_TRUE(first.waitForStarted());
    const QString socket = temp.filePath("runtime/Quorvel_Software");
    // The socket file appearing shows that the first copy is listening.
    ASSERT_TRUE(qv::test::waitUntil([&] { return QFile::exists(socket); }, 20000));

    QProcess second;
    prepare(second, stagedProgram());
    second.start();
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    QByteArray firstLog;
    EXPECT_TRUE(qv::test::waitUntil([&] {
        // Standard error is gathered in reads of up to 50 ms until the line arrives or 20 s pass.
        first.waitForReadyRead(50);
        firstLog += first.readAllStandardError();
        return firstLog.contains("a second copy asked for the main window");
    }, 20000)) << firstLog.constData();
    EXPECT_EQ(first.state(), QProcess::Running);  // the first copy carries on
    EXPECT_TRUE(prompts().isEmpty()) << prompts().constData();

    // Killed here because the first copy would otherwise keep running after the test.
    first.kill();
    first.waitForFinished();
}

}  // namespace
