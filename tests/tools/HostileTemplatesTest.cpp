// The hostile templates of tests/corpus (made by tools/make_corpus.sh) through `check`: each is
// accepted or refused with one line, never a crash or a hang.
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

TEST(HostileTemplates, CheckAnswersEveryTemplateWithoutCrashing)
{
    const QDir dir(qEnvironmentVariable("QV_SOURCE_DIR") + "/tests/corpus/templates");
    const QStringList names = dir.entryList({"*.json"}, QDir::Files, QDir::Name);
    ASSERT_GE(names.size(), 10) << "run tools/make_corpus.sh";
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QProcess process;
        process.start(qEnvironmentVariable("QV_STAGE_DIR") + "/quorvel-cli", {"check", dir.filePath(name)});
        ASSERT_TRUE(process.waitForFinished(120000)) << "check did not end";
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << "check crashed";
        EXPECT_TRUE(process.exitCode() == 0 || process.exitCode() == 2) << process.exitCode();
        if (process.exitCode() != 0) {
            EXPECT_FALSE(process.readAllStandardError().trimmed().isEmpty()) << "refused without a reason";
        }
    }
}
