// The uninstaller against installs made by the install steps in homes of the tests' own, and
// against logs that were tampered with.
#include "../setup/SetupTestSupport.h"
#include "platform/PromptService.h"
#include "platform/SingleInstance.h"
#include "setup/InstallLog.h"
#include "uninstall/Uninstaller.h"
#include "uninstall/UninstallWindow.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using namespace qv;
using namespace qv::testing;

class UninstallTest : public ::testing::Test {
protected:
    // Installs the small payload with every option into Documents/Brindlewick.
    void SetUp() override
    {
        ASSERT_TRUE(payload.open(makeSmallPayload(payloadDir.path())));
        InstallChoices choices;
        choices.destination = home.documents() + "/Brindlewick";
        run = std::make_unique<InstallRun>(payload, choices);
        ASSERT_TRUE(run->makeInstallFolder());
        run->makeFolders();
        for (int i = 0; i < run->entryCount(); ++i) ASSERT_TRUE(run->writeEntry(i));
        ASSERT_TRUE(run->finish());
        ASSERT_TRUE(QFile::exists(home.desktopEntry()));
        ASSERT_FALSE(home.fakes.uninstallEntry.read().isEmpty());
    }

    QString folder() const { return run->installFolder(); }
    QString program(const QString& name = "unin00000") const { return folder() + name; }

    // The uninstaller's window as the program runs it; false when it stopped at the start.
    bool uninstall(const QString& programFile)
    {
        UninstallWindow window(programFile);
        if (!window.prepare()) return false;
        QSignalSpy finished(&window, &UninstallWindow::finished);
        window.start();
        EXPECT_TRUE(finished.wait(20000));
        EXPECT_FALSE(window.isVisible());
        return true;
    }

    void writeLog(const QStringList& lines) { ASSERT_TRUE(saveInstallLog(folder() + "Uninstall.txt", lines)); }

    TestHome home;
    FakePromptService prompts;
    QTemporaryDir payloadDir;
    Payload payload;
    std::unique_ptr<InstallRun> run;
};

TEST_F(UninstallTest, RemovesEverythingOfOursAndKeepsTheUsersFolders)
{
    ASSERT_TRUE(uninstall(program()));
    EXPECT_FALSE(QFile::exists(home.documents() + "/Brindlewick"));
    EXPECT_TRUE(QFileInfo(home.documents()).isDir());  // empty, and still there
    EXPECT_TRUE(QFileInfo(home.applications()).isDir());
    EXPECT_TRUE(treeOf(home.applications()).isEmpty());
    EXPECT_EQ(treeOf(home.path() + "/Desktop"), QStringList());
    EXPECT_TRUE(home.fakes.uninstallEntry.read().isEmpty());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, "Tip");
    EXPECT_EQ(prompts.shown[0].text, "Quorvel was successfully removed from your computer.");
    ASSERT_EQ(home.fakes.shell.openedUrls.size(), 1u);
    EXPECT_EQ(home.fakes.shell.openedUrls[0], QUrl(QV_UNINSTALL_PAGE));
}

TEST_F(UninstallTest, AUsersOwnPictureKeepsItsFolders)
{
    writeFile(folder() + "Example/User/mine.png", "the user's");
    ASSERT_TRUE(uninstall(program()));
    EXPECT_EQ(treeOf(home.documents()), QStringList({"Brindlewick/", "Brindlewick/Quorvel/", "Brindlewick/Quorvel/Example/",
                                                     "Brindlewick/Quorvel/Example/User/",
                                                     "Brindlewick/Quorvel/Example/User/mine.png"}));
}

TEST_F(UninstallTest, StartChecksStopItBeforeAnythingIsRemoved)
{
    const QStringList before = treeOf(home.path());
    // Under the name "Uninstall" it asks first; No leaves everything in place.
    QFile::copy(program(), program("Uninstall"));
    prompts.answers = {ButtonNo};
    EXPECT_FALSE(uninstall(program("Uninstall")));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "Are you sure you want to completely remove Quorvel and all of it's components?");
    EXPECT_EQ(prompts.shown[0].buttons, ButtonYes | ButtonNo);
    QFile::remove(program("Uninstall"));

    // A log with another first line, or none at all.
    const QByteArray log = readFile(folder() + "Uninstall.txt");
    for (const QByteArray& broken : {QByteArray("Someone Else Uninstall\r\n") + log, QByteArray()}) {
        prompts.shown.clear();
        writeFile(folder() + "Uninstall.txt", broken);
        if (broken.isEmpty()) QFile::remove(folder() + "Uninstall.txt");
        EXPECT_FALSE(uninstall(program()));
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].text, "Uninstall error!");
    }
    writeFile(folder() + "Uninstall.txt", log);
    EXPECT_EQ(treeOf(home.path()), before);
    EXPECT_FALSE(home.fakes.uninstallEntry.read().isEmpty());
}

TEST_F(UninstallTest, WhileTheProgramRunsNothingIsRemoved)
{
    SingleInstance running(QStringLiteral("Quorvel_Software"));
    ASSERT_TRUE(running.acquire());
    const QStringList before = treeOf(home.path());
    ASSERT_TRUE(uninstall(program()));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "Quorvel Runing\uFF0CCan't Uninstall!");
    EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Error);
    EXPECT_EQ(treeOf(home.path()), before);
    EXPECT_FALSE(home.fakes.uninstallEntry.read().isEmpty());
}

TEST_F(UninstallTest, AHeaderOnlyLogRemovesTheEntryAndEndsAsUsual)
{
    writeLog({kInstallLogHeader});
    ASSERT_TRUE(uninstall(program()));
    EXPECT_TRUE(home.fakes.uninstallEntry.read().isEmpty());
    EXPECT_TRUE(QFile::exists(program()));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "Quorvel was successfully removed from your computer.");
    EXPECT_EQ(home.fakes.shell.openedUrls.size(), 1u);
}

// Entries of a tampered log: only what lies in the install folder, the menu folder or is the
// desktop's entry is touched, however the path is written.
TEST_F(UninstallTest, ATamperedLogTouchesNothingOutsideOurPlaces)
{
    const QString outside = home.outside();
    writeFile(outside + "/precious.txt", "keep me");
    writeFile(outside + "/folder/inner.txt", "keep me too");
    QDir().mkpath(outside + "/empty");
    writeFile(home.path() + "/Desktop/Other.desktop", "someone else's");
    writeFile(home.path() + "/notes.txt", "the user's");
    // Links inside the install folder that lead out of it.
    QFile::link(outside + "/folder", folder() + "Data/linked-folder");
    QFile::link(outside + "/precious.txt", folder() + "Data/linked-file");

    Uninstaller uninstaller(currentUninstallPlaces(folder()));
    const QString f = folder();
    struct Case {
        QString line;
        bool carriedOut;
    };
    const Case cases[] = {
        {outside + "/precious.txt", false},                             // foreign
        {f + "../../../../outside/precious.txt", false},               // climbs out with ".."
        {f + "Data/linked-folder/inner.txt", false},                   // through a link
        {"<DIR>" + f + "Data/linked-folder", false},
        {"<DIR>" + outside + "/empty", false},
        {"<SDIR>" + outside + "/empty/", false},
        {"<SDIR>" + f + "../../../../outside/empty", false},
        {home.path() + "/Desktop/Other.desktop", false},
        {home.path() + "/notes.txt", false},
        {"relative/path", false},
        {"<SDIR>" + home.documents() + "/", false},
        {f + "Data/linked-file", true},  // the link itself is ours; what it points to is not touched
        {f + "Data/../Help.html", true},
        {home.desktopEntry(), true},
        {home.applications() + "/Quorvel/Help.desktop", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uninstaller.carryOut(c.line), c.carriedOut) << c.line.toStdString();
    EXPECT_EQ(readFile(outside + "/precious.txt"), "keep me");
    EXPECT_EQ(readFile(outside + "/folder/inner.txt"), "keep me too");
    EXPECT_TRUE(QFileInfo(outside + "/empty").isDir());
    EXPECT_TRUE(QFile::exists(home.path() + "/Desktop/Other.desktop"));
    EXPECT_TRUE(QFile::exists(home.path() + "/notes.txt"));
    EXPECT_FALSE(QFileInfo(folder() + "Data/linked-file").isSymLink());
    EXPECT_FALSE(QFile::exists(folder() + "Help.html"));
    EXPECT_EQ(uninstaller.refused().size(), 11);
}

// Emptied folders are taken upwards, but never the user's standard folders or the system's.
TEST_F(UninstallTest, TheClimbStopsBelowTheUsersAndTheSystemsFolders)
{
    Uninstaller uninstaller(currentUninstallPlaces(folder()));
    // A menu group of "" is the applications folder itself.
    QDir(home.applications() + "/Quorvel").removeRecursively();
    EXPECT_FALSE(uninstaller.carryOut("<SDIR>" + home.applications() + "/"));
    EXPECT_TRUE(QFileInfo(home.applications()).isDir());

    // An install straight into Documents: the chain ends at Documents, which stays even empty.
    QDir(home.documents() + "/Brindlewick").removeRecursively();
    QDir().mkpath(home.documents() + "/Quorvel");
    Uninstaller inDocuments(currentUninstallPlaces(home.documents() + "/Quorvel"));
    EXPECT_TRUE(inDocuments.carryOut("<SDIR>" + home.documents() + "/Quorvel/"));
    EXPECT_FALSE(QFile::exists(home.documents() + "/Quorvel"));
    EXPECT_TRUE(QFileInfo(home.documents()).isDir());
    EXPECT_TRUE(QFileInfo(home.path()).isDir());
}

}  // namespace
