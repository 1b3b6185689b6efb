/*
 * Tests prepareUserDataFolder, which picks where user data goes. It first tries a folder below the
 * documents folder, and creates OutputVideo and OutputPicture only when it makes that folder new.
 * When documents cannot be used it returns the program folder without sub-folders, and when that
 * is unusable too it returns the fallback folder with both sub-folders. withSlash must end any
 * path in exactly one slash.
 */
#include "platform/UserData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct UserDataFixture : ::testing::Test {
    QTemporaryDir temp;
    QString documents, program, fallback;
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        documents = temp.filePath("Documents");
        // Ends in a slash, because the tests compare the returned folder against it as written.
        program = temp.filePath("program/");
        // Not created here; the last test expects prepareUserDataFolder to create it.
        fallback = temp.filePath("share/Brindlewick/Quorvel/");
        QDir().mkpath(documents);
        QDir().mkpath(program);
    }
    static bool isDir(const QString& path) { return QFileInfo(path).isDir(); }
};

TEST_F(UserDataFixture, CreatedInDocumentsWithBothSubFolders)
{
    const QString folder = qv::prepareUserDataFolder(documents, program, fallback);
    EXPECT_EQ(folder, documents + "/Brindlewick/Quorvel/");
    EXPECT_TRUE(isDir(folder + "OutputVideo"));
    EXPECT_TRUE(isDir(folder + "OutputPicture"));
}

TEST_F(UserDataFixture, ExistingFolderKeepsItsSubFoldersAsTheyAre)
{
    const QString existing = documents + "/Brindlewick/Quorvel/";
    QDir().mkpath(existing);
    EXPECT_EQ(qv::prepareUserDataFolder(documents, program, fallback), existing);
    EXPECT_FALSE(isDir(existing + "OutputVideo"));
    EXPECT_FALSE(isDir(existing + "OutputPicture"));
}

TEST_F(UserDataFixture, UnusableDocumentsFallBackToTheProgramFolder)
{
    // A file where the documents folder should be: nothing can be created below it.
    QFile blocker(temp.filePath("NotAFolder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A file passed as the documents folder makes every folder below it impossible to create.
    EXPECT_EQ(qv::prepareUserDataFolder(blocker.fileName(), program, fallback), program);
    EXPECT_FALSE(isDir(program + "OutputVideo"));  // the program folder gets no sub-folders
}

TEST_F(UserDataFixture, UnwritableProgramFolderFallsBackToTheUserDataFolder)
{
    const QString missingProgram = temp.filePath("opt/Quorvel/");
    QFile blocker(temp.filePath("Blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString chosen = qv::prepareUserDataFolder(blocker.fileName(), missingProgram, fallback);
    // The program folder does not exist, so it is passed over as well.
    EXPECT_EQ(chosen, fallback);
    EXPECT_TRUE(isDir(fallback + "OutputVideo"));
    EXPECT_TRUE(isDir(fallback + "OutputPicture"));
}

TEST(UserData, WithSlashEndsInExactlyOneSlash)
{
    // "/a/b//" loses its extra slash, and the root stays a single "/".
    for (const auto& [in, out] : {std::pair{"/a/b", "/a/b/"}, {"/a/b/", "/a/b/"}, {"/a/b//", "/a/b/"},
                                  {"/", "/"}})
        EXPECT_EQ(qv::withSlash(in), out) << in;
}

}  // namespace
