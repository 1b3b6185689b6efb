// The rules every line of "Update.dat" must keep, and the all-or-none replacement, on real files.
#include "upgrade/FileReplacement.h"
#include "upgrade/UpdateList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace qv;

// A failed ASSERT in this void helper returns only from the helper, so the calling test goes on
// after a failed open.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Gives an empty array for a missing or unreadable file, so a content check fails instead of
// crashing.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fixture gives every refusal a case on real files: downloads inside the folder, a
// one-character file, a download whose target is a folder, a linked folder outside, and a download
// whose target is a link.
struct UpdateListRules : ::testing::Test {
    QTemporaryDir temp;
    QString install;

    void SetUp() override
    {
        install = temp.filePath("inst");
        writeFile(install + "/Quorvel_", "new");
        writeFile(install + "/Data/lib.so_", "new");
        writeFile(install + "/x", "one character");
        writeFile(temp.filePath("outside/Quorvel_"), "elsewhere");
        QDir().mkpath(install + "/Folder");
        writeFile(install + "/Folder_", "a file for a folder");
        // A path through "linked" resolves outside the install folder even though its text starts
        // with install.
        QFile::link(temp.filePath("outside"), install + "/linked");
        writeFile(temp.filePath("outside/real"), "real");
        QFile::link(temp.filePath("outside/real"), install + "/Link");
        writeFile(install + "/Link_", "would write through a link");
    }
};

TEST_F(UpdateListRules, AcceptsDownloadsInsideTheFolderAndRefusesEveryOtherLine)
{
    const auto check = [&](const QStringList& lines) {
        return checkedUpdateList(lines, install).has_value();
    };
    // The first line is the bare program name; a list holding only that line is accepted.
    EXPECT_TRUE(check({"Quorvel"}));
    EXPECT_TRUE(check({"Quorvel", install + "/Quorvel_", install + "/Data/lib.so_"}));

    // The "\"..\" that comes back" row resolves inside the folder yet is refused, so a ".." part
    // is refused wherever it leads. The same target named twice is refused as well.
    const struct {
        const char* what;
        QStringList lines;
    } refused[] = {
        {"empty list", {}},
        {"program name with a folder", {"../Quorvel"}},
        {"program name \"..\"", {".."}},
        {"relative download", {"Quorvel", "Quorvel_"}},
        {"\"..\" out of the folder", {"Quorvel", install + "/../outside/Quorvel_"}},
        {"\"..\" that comes back", {"Quorvel", install + "/Data/../Quorvel_"}},
        {"absolute path elsewhere", {"Quorvel", temp.filePath("outside/Quorvel_")}},
        {"through a linked folder", {"Quorvel", install + "/linked/Quorvel_"}},
        {"one-character name", {"Quorvel", install + "/x"}},
        {"download missing", {"Quorvel", install + "/Missing_"}},
        {"target is a folder", {"Quorvel", install + "/Folder_"}},
        {"target is a link", {"Quorvel", install + "/Link_"}},
        {"the folder itself", {"Quorvel", install + "/"}},
        {"same target twice", {"Quorvel", install + "/Quorvel_", install + "/Quorvel_"}},
    };
    for (const auto& row : refused) {
        QString why;
        EXPECT_FALSE(checkedUpdateList(row.lines, install, &why)) << row.what;
    }
}

TEST(UpdateListText, WritesCrLfLinesAndReadsThemBack)
{
    const QByteArray text = updateListText("Quorvel", {"/opt/q/Quorvel_", "/opt/q/Data/a b_"});
    EXPECT_EQ(text, "Quorvel\r\n/opt/q/Quorvel_\r\n/opt/q/Data/a b_\r\n");
    EXPECT_EQ(updateListLines(text), (QStringList{"Quorvel", "/opt/q/Quorvel_", "/opt/q/Data/a b_"}));
    // Reading also accepts plain LF ends and drops empty lines.
    EXPECT_EQ(updateListLines("Quorvel\n\n/a/b_\n"), (QStringList{"Quorvel", "/a/b_"}));
}

TEST(FileReplacement, AFailureInTheSecondFileLeavesTheFirstTargetAsItWas)
{
    QTemporaryDir temp;
    const QString first = temp.filePath("Quorvel");
    writeFile(first, "old");
    writeFile(first + "_", "new");
    // A plain file named Data stops Data/lib.so from being created, so the second replacement
    // fails after the first could already have been done.
    writeFile(temp.filePath("Data"), "a file where a folder should be");
    writeFile(temp.filePath("lib.so_"), "new lib");
    // The working replacement comes first in the list, so the test checks that it is undone when
    // the later one fails.
    const std::vector<Replacement> replacements{{first + "_", first},
                                                {temp.filePath("lib.so_"), temp.filePath("Data/lib.so")}};
    QString error;
    EXPECT_FALSE(replaceAll(replacements, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(first), "old");
    // No file with "upgrade-" in its name may be left in the folder, after a failure or after a
    // success.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files).filter("upgrade-").size(), 0);

    EXPECT_TRUE(replaceAll({replacements[0]}));
    EXPECT_EQ(readAll(first), "new");
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files).filter("upgrade-").size(), 0);
}

}  // namespace
