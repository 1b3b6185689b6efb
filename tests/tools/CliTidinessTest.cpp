// What the command-line tool leaves behind and how it prints names.
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(CliTidiness, NoRuntimeFolderIsLeftInTheTemporaryFolder)
{
    QTemporaryDir temp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("TMPDIR", temp.path());
    QProcess cli;
    cli.setProcessEnvironment(environment);
    cli.start(qEnvironmentVariable("QV_STAGE_DIR") + "/quorvel-cli",
              {"check", qEnvironmentVariable("QV_SOURCE_DIR") + "/data/demo-template.json"});
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(", ").toStdString();
}

TEST(CliTidiness, TheUsageSaysHowToPassAFileThatLooksLikeAnOption)
{
    QProcess cli;
    cli.start(qEnvironmentVariable("QV_STAGE_DIR") + "/quorvel-cli", {"--help"});
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_TRUE(cli.readAllStandardOutput().contains("-- ends the options"));
}
