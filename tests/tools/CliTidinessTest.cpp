// What the command-line tool leaves behind and how it prints names.
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Commands that draw start Qt's graphical side, the others only its core: neither leaves a folder.
TEST(CliTidiness, NoRuntimeFolderIsLeftInTheTemporaryFolder)
{
    // Kept apart from the per-command temporary folders, so the picture written by the second
    // command is not counted as something left behind.
    QTemporaryDir outputs;
    const QStringList commands[] = {
        {"check", qEnvironmentVariable("QV_SOURCE_DIR") + "/data/demo-template.json"},
        {"sample-picture", outputs.filePath("badge.png")},
    };
    for (const QStringList& arguments : commands) {
        // Each command gets a fresh, empty temporary folder, so anything found in it afterwards
        // was made by that one run.
        QTemporaryDir temp;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With XDG_RUNTIME_DIR removed, Qt may fall back to a runtime folder under the temporary
        // path. Pointing TMPDIR at the empty folder makes any such folder show up in the listing
        // below.
        environment.remove("XDG_RUNTIME_DIR");
        environment.insert("TMPDIR", temp.path());
        QProcess cli;
        cli.setProcessEnvironment(environment);
        cli.start(qEnvironmentVariable("QV_STAGE_DIR") + "/quorvel-cli", arguments);
        // Allows sixty seconds. ASSERT ends the test, so the output of a run that did not finish
        // is never read.
        ASSERT_TRUE(cli.waitForFinished(60000));
        EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
        // Hidden is included so that dot-named folders count too. NoDotAndDotDot keeps "." and
        // ".." out of the listing.
        const QStringList left = QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_TRUE(left.isEmpty()) << arguments.first().toStdString() << ": " << left.join(", ").toStdString();
    }
}

TEST(CliTidiness, TheUsageSaysHowToPassAFileThatLooksLikeAnOption)
{
    QProcess cli;
    cli.start(qEnvironmentVariable("QV_STAGE_DIR") + "/quorvel-cli", {"--help"});
    ASSERT_TRUE(cli.waitForFinished(60000));
    // The usage text has to mention that "--" ends the options, so a file whose name starts with a
    // dash can still be passed.
    EXPECT_TRUE(cli.readAllStandardOutput().contains("-- ends the options"));
}
