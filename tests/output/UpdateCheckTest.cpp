// The update check and the update window against an HTTP server inside the test, with a key
// pair made by the test: what the user is told, what is opened, downloaded, handed over.
#include "common/UpdateTestServer.h"
#include "output/UpdataForm.h"
#include "output/UpdateChecker.h"
#include "platform/PromptService.h"
#include "platform/Services.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace qv;
using qvtest::Answer;

// An empty array comes back when the file cannot be opened, so a file that is missing compares
// equal to an empty expected body.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One file of a published update.
struct Published {
    QByteArray name;        // the address's last part
    // publish reads this line from its ninth byte on as the target folder, so "12345678\\Data"
    // files the download under "Data/".
    QByteArray folderLine;
    QByteArray body;
    // Tells the test server how to answer for this file: normally, stalled, truncated, without a
    // length and so on.
    Answer kind = Answer::Normal;
    // An unlisted file gets no entry at all in the signed list.
    bool listed = true;     // in the signed digest list
    // A null array means the list uses body; a value here lets a row list a digest that does not
    // match the bytes served.
    QByteArray listedBody;  // what the list says, when not the body
};

// Each test gets a fresh temporary folder, a new key pair and a program folder that holds
// "Quorvel" containing "program 5.1", so any test can check that the installed program was left
// alone.
struct UpdateFlow : ::testing::Test {
    FakeServices services;
    FakePromptService prompts;
    qvtest::UpdateTestServer server;
    QTemporaryDir temp;
    SigningKeys keys = newSigningKeys();
    QString program;
    QString userData;
    std::unique_ptr<TUpdata_form> window;
    std::unique_ptr<UpdateChecker> checker;
    // Counts calls of the end-program callback given to the window.
    int endProgramCalls = 0;
    // Each value runningChanged sent, in order; a check that starts and ends adds true and then
    // false.
    std::vector<bool> running;

    void SetUp() override
    {
        ASSERT_TRUE(server.listening());
        // The trailing slash lets program + "Quorvel" form a path inside the folder.
        program = temp.filePath("inst/");
        userData = temp.filePath("user/");
        QDir().mkpath(program);
        QDir().mkpath(userData);
        QFile installed(program + "Quorvel");
        ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
        installed.write("program 5.1");
        // A short timeout lets stall rows give up well inside runCheck's waits.
        makeWindows(1500);
    }

    // Replaces both the window and the checker, so a test calling it again gets new objects wired
    // to the same server, keys and fakes, and the running log follows the new checker.
    void makeWindows(int timeoutMs, const QString& programFolder = {})
    {
        // Checker and window share one endpoint: the info address, the public key the digest list
        // must verify against, and the timeout.
        const UpdateEndpoint endpoint{server.url("/u/update.ini"), keys.publicKey, timeoutMs};
        AppFolders folders;
        folders.programFolder = programFolder.isEmpty() ? program : programFolder;
        folders.userDataFolder = userData;
        // The window gets the process fake, the end-program counter and a fixed date, which the
        // good-update test reads back from the settings as "2026-12-17".
        window = std::make_unique<TUpdata_form>(
            endpoint, UpdatePlace{folders.programFolder, userData}, Settings(folders),
            UpdateWindowHost{&services.processes, [this] { ++endProgramCalls; },
                             [] { return QDate(2026, 12, 17); }});
        UpdateCheckHost host;
        host.currentVersion = [] { return QStringLiteral("5.1"); };
        // The checker calls this to hand over an update; preparing and showing the window here is
        // why runCheck must also wait for the window to close.
        host.download = [this](const UpdateInfo& info) {
            window->prepare(info);
            window->show();
        };
        host.shell = &services.shell;
        checker = std::make_unique<UpdateChecker>(endpoint, host);
        QObject::connect(checker.get(), &UpdateChecker::runningChanged,
                         [this](bool now) { running.push_back(now); });
    }

    // Serves an info file for version 5.2 with one address line and one folder line per file,
    // serves each body, and serves a digest list signed with the test's own secret key unless
    // signingKey names another one.
    void publish(const std::vector<Published>& files, const QByteArray& tail = "<end>\n",
                 const QByteArray& signingKey = {})
    {
        QByteArray info = "5.2\nQuorvel 5.2 is ready.\n<download>\n";
        DigestList list;
        list.version = "5.2";
        for (const Published& file : files) {
            info += server.url("/u/" + file.name).toEncoded() + "\n" + file.folderLine + "\n";
            server.set("/u/" + file.name, file.body, file.kind);
            // Traced: "12345678\\Data" gives "\\Data", then "/Data", then "Data" with the leading
            // slash removed, then "Data/".
            QString folder = QString::fromUtf8(file.folderLine.mid(8)).replace('\\', '/');
            if (folder.startsWith('/')) folder.remove(0, 1);
            if (!folder.isEmpty() && !folder.endsWith('/')) folder += '/';
            // The list key is folder plus the name without its last character, so "Data/" with
            // "libqvengine.so_" becomes "Data/libqvengine.so".
            if (file.listed)
                list.files[folder + QString::fromUtf8(file.name).chopped(1)] =
                    digestOf(file.listedBody.isNull() ? file.body : file.listedBody);
        }
        server.set("/u/update.ini", info + tail);
        // Signing with a stranger's secret key makes the list fail against keys.publicKey.
        server.set("/u/update.ini.digests", signedDigestList(list, signingKey.isEmpty() ? keys.secretKey : signingKey));
    }

    // Runs a check to its end, and the update window when it opens.
    void runCheck(bool asked)
    {
        checker->check(asked);
        // An ASSERT in a void helper only returns from the helper; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !checker->running(); }, 10000));
        // When no window was opened this holds at once; otherwise it waits up to 20 s for the
        // download to end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 20000));
    }

    // The prompt texts in the order they were shown.
    QStringList texts() const
    {
        QStringList all;
        for (const PromptRecord& record : prompts.shown) all << record.text;
        return all;
    }

    // Lists the files in the program folder and in its Data subfolder, so a test can compare the
    // listings before and after and spot any download left behind.
    QStringList programFolderFiles() const
    {
        QStringList files;
        QDir dir(program);
        for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) files << entry;
        for (const QString& entry : QDir(program + "Data").entryList(QDir::Files | QDir::Hidden)) files << "Data/" + entry;
        return files;
    }
};

// Covers the same version, an older version and a newer one with CRLF line ends: each stays silent
// unless asked, and then shows only the no-updates text.
TEST_F(UpdateFlow, NothingNewIsToldOnlyWhenAskedAndACrLfFileNeverOffersAnUpdate)
{
    for (const QByteArray& info : {QByteArray("5.1\nnothing\n<download>\n"), QByteArray("5.0\n"),
                                  QByteArray("5.2\r\nNew\r\n<download>\r\nhttp://h/a_\r\n12345678\r\n")}) {
        server.set("/u/update.ini", info);
        prompts.shown.clear();
        runCheck(false);
        EXPECT_TRUE(prompts.shown.empty()) << info.constData();
        runCheck(true);
        EXPECT_EQ(texts(), QStringList{kNoUpdatesText}) << info.constData();
    }
    // Six checks, each adding one true and one false.
    EXPECT_EQ(running, (std::vector<bool>{true, false, true, false, true, false, true, false, true, false, true, false}));
}

// A missing length, a stall and a 404 all stay silent on an automatic check and give the
// no-connection text under the tips caption when asked.
TEST_F(UpdateFlow, NoAnswerOfUseCountsAsNoConnection)
{
    const struct {
        const char* what;
        Answer kind;
    } rows[] = {{"no Content-Length", Answer::NoLength}, {"a stall", Answer::Stall},
                {"not found", Answer::NotFound}};
    for (const auto& row : rows) {
        server.set("/u/update.ini", "5.2\nNew\n<download>\n", row.kind);
        prompts.shown.clear();
        runCheck(false);
        EXPECT_TRUE(prompts.shown.empty()) << row.what;
        runCheck(true);
        EXPECT_EQ(texts(), QStringList{kNoConnectionText}) << row.what;
        EXPECT_EQ(prompts.shown.front().caption, kTipsCaption);
    }
}

// An address without its folder line, a truncated answer and an oversized file all end with the
// server-unavailable text, and the update window never opens.
TEST_F(UpdateFlow, BrokenInfoFilesSayTheServerIsUnavailable)
{
    const struct {
        const char* what;
        QByteArray info;
        Answer kind;
    } rows[] = {
        {"a lone address", "5.2\nNew\n<download>\nhttp://h/u/Quorvel_\n", Answer::Normal},
        {"a lone address before <end>", "5.2\nNew\n<download>\nhttp://h/u/Quorvel_\n<end>\n", Answer::Normal},
        {"truncated", "5.2\nNew\n<download>\nhttp://h/u/Quorvel_\n12345678\n", Answer::Truncated},
        {"larger than 64 KiB", "5.2\nNew\n<download>\n" + QByteArray(kMaxUpdateInfoBytes, 'x'), Answer::Normal},
    };
    for (const auto& row : rows) {
        server.set("/u/update.ini", row.info, row.kind);
        prompts.shown.clear();
        runCheck(true);
        EXPECT_EQ(texts().back(), kServerUnavailableText) << row.what;
        EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(UpdateFlow, WithoutDownloadMarkerTheCheckEndsSilently)
{
    server.set("/u/update.ini", "5.2\nA new version, but nothing to fetch here.\n");
    runCheck(true);
    EXPECT_TRUE(prompts.shown.empty());
}

// The first check is answered Cancel: one prompt holding the message and a blank line, OK and
// Cancel buttons, and no link opened. With no Cancel queued, the second check opens the link.
TEST_F(UpdateFlow, ALinkIsOpenedAfterOkOnlyWhenItIsAWebAddress)
{
    server.set("/u/update.ini", "5.2\nSee what is new.\n<link>https://quorvel.example.org/new.html\n<download>\n");
    prompts.answers = {ButtonCancel};
    runCheck(false);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "See what is new.\n\n");
    EXPECT_EQ(prompts.shown[0].buttons, ButtonOk | ButtonCancel);
    EXPECT_TRUE(services.shell.openedUrls.empty());

    runCheck(false);
    ASSERT_EQ(services.shell.openedUrls.size(), 1u);
    EXPECT_EQ(services.shell.openedUrls[0], QUrl("https://quorvel.example.org/new.html"));

    // A file: link is never opened, and a link-only info file never leads to a request for the
    // digest list.
    server.set("/u/update.ini", "5.2\nSee what is new.\n<link>file:///etc/passwd\n<download>\n");
    runCheck(true);
    EXPECT_EQ(services.shell.openedUrls.size(), 1u);
    EXPECT_EQ(server.requests("/u/update.ini.digests"), 0);
}

// A second call while the first check runs starts nothing: one request, one prompt, one true/false
// pair.
TEST_F(UpdateFlow, ACheckStartedTwiceReadsTheInfoFileOnce)
{
    server.set("/u/update.ini", "5.1\n");
    checker->check(true);
    checker->check(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !checker->running(); }, 10000));
    EXPECT_EQ(server.requests("/u/update.ini"), 1);
    EXPECT_EQ(texts(), QStringList{kNoUpdatesText});
    EXPECT_EQ(running, (std::vector<bool>{true, false}));
}

// Two files, the second bound for Data, served with extra bytes and without "<end>", must still be
// downloaded beside the program with their trailing underscore, leaving "Quorvel" as it was.
TEST_F(UpdateFlow, AGoodUpdateIsDownloadedCheckedAndHandedOver)
{
    publish({{"Quorvel_", "12345678", "program 5.2"},
             {"libqvengine.so_", "12345678\\Data", QByteArray(300000, 'e'), Answer::ExtraBytes}},
            /*no "<end>"*/ "");
    runCheck(false);
    EXPECT_EQ(texts(), (QStringList{"Quorvel 5.2 is ready.\n", kDownloadingFinishedText}));
    EXPECT_EQ(readAll(program + "Quorvel_"), "program 5.2");
    EXPECT_EQ(readAll(program + "Data/libqvengine.so_"), QByteArray(300000, 'e'));
    EXPECT_EQ(readAll(program + "Quorvel"), "program 5.1");
    // Update.dat holds the program's name and then each downloaded path, every line ending in
    // CRLF.
    EXPECT_EQ(readAll(userData + "Update.dat"),
              ("Quorvel\r\n" + program + "Quorvel_\r\n" + program + "Data/libqvengine.so_\r\n").toUtf8());
    AppFolders folders;
    folders.userDataFolder = userData;
    EXPECT_EQ(Settings(folders).dateCount(), 0);
    EXPECT_EQ(Settings(folders).date(), "2026-12-17");
    ASSERT_EQ(services.processes.started.size(), 1u);
    // The upgrader is started from the program folder, with no arguments, in the user data folder.
    EXPECT_EQ(services.processes.started[0].program, program + "Upgrade");
    EXPECT_TRUE(services.processes.started[0].arguments.isEmpty());
    EXPECT_EQ(services.processes.started[0].workingFolder, userData);
    EXPECT_EQ(endProgramCalls, 1);
    EXPECT_EQ(window->percentLabel->text(), "100 %");
    EXPECT_EQ(window->fileCountLabel->text(), "[2/2]");
}

// Every row must leave the program folder listing as it was and no Update.dat; a missing length or
// a stall shows the no-connection text, every other row the download-error text.
TEST_F(UpdateFlow, AnyFailedFileDeletesEveryDownloadAndStartsNothing)
{
    const QByteArray good = "program 5.2";
    const SigningKeys stranger = newSigningKeys();
    const struct {
        const char* what;
        std::vector<Published> files;
        QByteArray signingKey;
        QString message;
    } rows[] = {
        {"bad signature", {{"Quorvel_", "12345678", good}}, stranger.secretKey, kDownloadingErrorText},
        {"file not listed", {{"Quorvel_", "12345678", good}, {"extra.so_", "12345678", "x", Answer::Normal, false}}, {}, kDownloadingErrorText},
        {"wrong digest", {{"Quorvel_", "12345678", good}, {"lib.so_", "12345678", "evil", Answer::Normal, true, "good"}}, {}, kDownloadingErrorText},
        {"truncated", {{"Quorvel_", "12345678", good}, {"lib.so_", "12345678", QByteArray(5000, 'l'), Answer::Truncated}}, {}, kDownloadingErrorText},
        {"traversal folder line", {{"Quorvel_", "12345678", good}, {"evil_", "12345678../", "x"}}, {}, kDownloadingErrorText},
        {"absolute folder line", {{"Quorvel_", "12345678", good}, {"evil_", "12345678//tmp", "x"}}, {}, kDownloadingErrorText},
        {"one-character name", {{"Quorvel_", "12345678", good}, {"x", "12345678", "x"}}, {}, kDownloadingErrorText},
        {"download onto the program", {{"Quorvel", "12345678", good}}, {}, kDownloadingErrorText},
        {"no Content-Length", {{"Quorvel_", "12345678", good}, {"lib.so_", "12345678", "l", Answer::NoLength}}, {}, kNoConnectionText},
        {"a stall", {{"Quorvel_", "12345678", good}, {"lib.so_", "12345678", QByteArray(5000, 'l'), Answer::Stall}}, {}, kNoConnectionText},
    };
    const QStringList before = programFolderFiles();
    for (const auto& row : rows) {
        prompts.shown.clear();
        publish(row.files, "<end>\n", row.signingKey);
        runCheck(false);
        EXPECT_EQ(texts(), (QStringList{"Quorvel 5.2 is ready.\n", row.message})) << row.what;
        EXPECT_EQ(programFolderFiles(), before) << row.what;
        EXPECT_EQ(readAll(program + "Quorvel"), "program 5.1") << row.what;
        // The traversal row must not have written a file one level above the program folder.
        EXPECT_FALSE(QFile::exists(temp.filePath("evil_"))) << row.what;
        EXPECT_FALSE(QFile::exists(userData + "Update.dat")) << row.what;
    }
    // The list is checked before any file is fetched, and the traversal targets were never asked for.
    EXPECT_EQ(server.requests("/u/evil_"), 0);
    prompts.shown.clear();
    publish({{"Quorvel_", "12345678", good}}, "<end>\n", stranger.secretKey);
    const int fetchedBefore = server.requests("/u/Quorvel_");
    runCheck(false);
    // Under a bad signature the request count for Quorvel_ stays the same.
    EXPECT_EQ(server.requests("/u/Quorvel_"), fetchedBefore);
    EXPECT_TRUE(services.processes.started.empty());
    EXPECT_EQ(endProgramCalls, 0);
}

// A 30 s timeout keeps the stalled file from timing out while the test clicks Cancel twice.
TEST_F(UpdateFlow, CancelMidDownloadAsksStopsAndLeavesNothing)
{
    makeWindows(30000);
    publish({{"Quorvel_", "12345678", QByteArray(20000, 'q'), Answer::Stall}});
    // Cancel at the first cancel prompt keeps the download going; OK at the second stops it.
    prompts.answers = {ButtonOk, ButtonCancel, ButtonOk};  // download; keep going; then stop
    checker->check(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->downloads().received() > 0; }, 10000));
    EXPECT_EQ(window->percentLabel->text(), "50 %");
    window->cancelButton->click();
    EXPECT_TRUE(window->isVisible());
    window->cancelButton->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(texts(), (QStringList{"Quorvel 5.2 is ready.\n", kExitUpdatingText, kExitUpdatingText}));
    EXPECT_FALSE(QFile::exists(program + "Quorvel_"));
    EXPECT_TRUE(services.processes.started.empty());
    // After stopping, the download button can be pressed again.
    EXPECT_TRUE(window->downloadButton->isEnabled());
}

TEST_F(UpdateFlow, CancelBeforeAnythingArrivedClosesAtOnce)
{
    publish({{"Quorvel_", "12345678", "program 5.2"}});
    // The window is prepared directly from an info file with no files, without going through a
    // check.
    window->prepare(readUpdateFiles(parseUpdateInfo("5.2\nNew\n<download>\n<end>\n")).value());
    window->show();
    window->cancelButton->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(prompts.shown.empty());
    QTest::qWait(700);  // the start timer must not fire after the window closed
    // No request for the digest list means the start never ran.
    EXPECT_EQ(server.requests("/u/update.ini.digests"), 0);
}

TEST_F(UpdateFlow, AProgramFolderThatCannotBeWrittenIsFoundBeforeDownloading)
{
    QFile blocker(temp.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // mkpath cannot create a folder under a regular file, so the program folder cannot be written.
    makeWindows(1500, temp.filePath("file/inst/"));  // under a file: no one can write there
    publish({{"Quorvel_", "12345678", "program 5.2"}});
    runCheck(false);
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_FALSE(prompts.shown[1].text.isEmpty());
    // The second prompt must report the folder problem, not a failed download.
    EXPECT_NE(prompts.shown[1].text, kDownloadingErrorText);
    EXPECT_EQ(server.requests("/u/Quorvel_"), 0);
    EXPECT_FALSE(QFile::exists(userData + "Update.dat"));
}

TEST_F(UpdateFlow, AnUpdateProgramThatWillNotStartIsReported)
{
    services.processes.result = false;
    publish({{"Quorvel_", "12345678", "program 5.2"}});
    runCheck(true);
    // When the upgrader fails to start, the restart-failed text follows the finished text and the
    // program is not asked to end.
    EXPECT_EQ(texts(), (QStringList{"Quorvel 5.2 is ready.\n", kDownloadingFinishedText, kRestartFailedText}));
    EXPECT_EQ(endProgramCalls, 0);
}

}  // namespace
