// The installer's window driven offscreen: its pages and texts, the choices, and whole installs
// from a small payload into a home folder of the test's own.
#include "SetupTestSupport.h"
#include "platform/PromptService.h"
#include "setup/InstallLog.h"
#include "setup/SetupWizard.h"
#include "uninstall/UninstallWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

namespace {

using namespace qv;
using namespace qv::testing;

// Each test gets a fresh home, prompt fake, payload and shown wizard. Members are built in
// declaration order, so the home's environment and service fakes exist before the payload and
// wizard. They are destroyed in reverse, so the wizard goes first and the home restores the
// environment last.
class WizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Builds the small payload in its own temporary folder and opens it; the assertion stops
        // SetUp if the written installer cannot be read back.
        ASSERT_TRUE(payload.open(makeSmallPayload(payloadDir.path())));
        // 12345.67 MiB in bytes, which the Destination page prints back as "Space available:
        // 12345.67 MB".
        home.fakes.disk.bytes = qint64(12345.67 * 1024 * 1024);
        wizard = std::make_unique<SetupWizard>(payload);
        // The wizard is shown so that visibility checks and simulated mouse clicks reach real
        // widgets.
        wizard->show();
    }

    template <typename T = QWidget>
    T* child(const char* name) const
    {
        // Searches the whole widget tree under the wizard by object name; a missing name records a
        // non-fatal failure carrying that name, and null is returned.
        T* found = wizard->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void click(const char* name)
    {
        // Check and radio boxes answer only over their box and text, at the left.
        QAbstractButton* button = child<QAbstractButton>(name);
        const bool box = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
        // A null QPoint makes QTest click the widget's centre; check and radio boxes are clicked 8
        // pixels from the left, halfway down.
        QTest::mouseClick(button, Qt::LeftButton, {}, box ? QPoint(8, button->height() / 2) : QPoint());
    }
    QStringList pageTexts() const
    {
        QStringList texts;
        // Only labels on the page at the top of the stacked widget count, so texts of hidden pages
        // never match.
        for (QLabel* label : child<QStackedWidget>("PageControl1")->currentWidget()->findChildren<QLabel*>())
            if (!label->text().isEmpty()) texts << label->text();
        return texts;
    }
    QString destination() const { return child<QLineEdit>("DestinationEdit")->text(); }
    void setDestination(const QString& folder) { child<QLineEdit>("DestinationEdit")->setText(folder); }
    // Presses Next until the given page is reached, choosing Accept first on the licence page,
    // where Next stays disabled while Reject is chosen. Pages compare as numbers, so this only
    // walks forward. The assertion ends just this helper, so a page that will not move stops the
    // walk instead of looping forever.
    void goTo(int page)
    {
        while (wizard->currentPage() < page) {
            const int before = wizard->currentPage();
            if (before == Licence) click("AcceptRadio");
            click("NextButton");
            ASSERT_NE(wizard->currentPage(), before) << "Next did not move on";
        }
    }
    // Polls while processing events, for up to 15 seconds, because installing goes on while the
    // event loop keeps running.
    bool waitForPage(int page) { return QTest::qWaitFor([&] { return wizard->currentPage() == page; }, 15000); }
    // Installs into folder with every other choice left at its default. It returns right after the
    // Install click, while the install may still be running.
    void install(const QString& folder)
    {
        goTo(Destination);
        setDestination(folder);
        goTo(Ready);
        click("NextButton");
    }
    // The trailing slash lets payload names be appended directly, the way the log and the
    // uninstall entry spell them.
    QString installFolder(const QString& destination) const { return destination + "/Quorvel/"; }

    TestHome home;
    FakePromptService prompts;
    QTemporaryDir payloadDir;
    Payload payload;
    std::unique_ptr<SetupWizard> wizard;
};

TEST_F(WizardTest, PagesShowTheirTextsAndButtons)
{
    // One row of the walk: texts the page must show among any others, Next's caption, and whether
    // Back and Cancel are visible.
    struct Page {
        int page;
        QStringList texts;
        QString next;  // empty: hidden
        bool back, cancel;
    };
    const Page pages[] = {
        {Welcome, {"Welcome to the Quorvel", "Setup Wizard", "This will install Quorvel 5.1 on your computer.",
                   "Click Next to continue,or Cancel to exit Setup."}, "Next >", false, true},
        {Licence, {"License Agreement", "Please read the following important information before continuing.",
                   "Please read the following License Agreement. You must accept the terms of this\n"
                   "agreement before continuing with the installation."}, "Next >", true, true},
        {Destination, {"Select Destination Location", "Where should Quorvel be install?",
                       "Setup will install Quorvel into the following folder.",
                       "To continue,click Next,If you would like to select a different folder,click Browse.",
                       "The program requires at least 21 MB of disk space."}, "Next >", true, true},
        {StartMenu, {"Choose Start Menu Folder", "Choose a Start Menu folder for the Quorvel shortcuts.",
                     "Select the Start Menu folder in which you would like to create the program's shortcuts. You\n"
                     "can also enter a name to create a new folder."}, "Next >", true, true},
        {Tasks, {"Select Additional Tasks", "which additional tasks should be performed?",
                 "Select the additional tasks you would like setup to perform while installing Quorvel,",
                 "then click Next.", "Additional icons:"}, "Next >", true, true},
        {Ready, {"Ready to install", "Setup now ready to begin installing Quorvel on your computer.",
                 "Click install to continue with the installation,or click Back if you want to review or\n"
                 "change any settings."}, "Install", true, true},
    };
    EXPECT_EQ(wizard->windowTitle(), "Setup-Quorvel");
    for (const Page& expected : pages) {
        // Each row is reached from where the previous one stopped, so the rows must stay in page
        // order.
        goTo(expected.page);
        ASSERT_EQ(wizard->currentPage(), expected.page);
        const QStringList shown = pageTexts();
        for (const QString& text : expected.texts)
            EXPECT_TRUE(shown.contains(text)) << "page " << expected.page << ": " << text.toStdString();
        auto* next = child<QPushButton>("NextButton");
        EXPECT_EQ(next->isVisible(), !expected.next.isEmpty());
        EXPECT_EQ(next->text(), expected.next);
        EXPECT_EQ(child<QPushButton>("BackButton")->isVisible(), expected.back);
        EXPECT_EQ(child<QPushButton>("CancelButton")->isVisible(), expected.cancel);
    }
    EXPECT_EQ(child<QPushButton>("BackButton")->text(), "< Back");
    EXPECT_EQ(child<QPushButton>("CancelButton")->text(), "Cancel");
    // The licence comes from the payload; the ready page sums up the choices.
    EXPECT_EQ(child<QPlainTextEdit>("LicenceText")->toPlainText(), "THE LICENCE\nline two\n");
    const QString summary = child<QPlainTextEdit>("ReadySummary")->toPlainText();
    for (const char* line : {"Destination location:", "Start Menu folder:", "Quorvel", "Additional tasks:",
                             "Additional icons:", "Create a desktop icon"})
        EXPECT_TRUE(summary.contains(line)) << line;
    // The destination was never changed, so the summary names the default for a non-administrator.
    EXPECT_TRUE(summary.contains(home.documents() + "/Brindlewick"));

    // Back walks the same way down; unchecking the icon takes it out of the summary.
    click("BackButton");
    ASSERT_EQ(wizard->currentPage(), Tasks);
    // The desktop icon starts checked, so this click turns it off.
    click("DesktopIconCheck");
    click("NextButton");
    EXPECT_FALSE(child<QPlainTextEdit>("ReadySummary")->toPlainText().contains("Create a desktop icon"));

    // Installs into the default folder under Documents, now without the desktop icon.
    click("NextButton");  // Install
    ASSERT_TRUE(waitForPage(Finish));
    for (const char* text : {"Completing the Quorvel \nSetup Wizard.",
                             "Setup has finished installing Quorvel on your \ncomputer.The application may be "
                             "launched by selecting the\ninstalled icon.",
                             "Click Finish to exit Setup"})
        EXPECT_TRUE(pageTexts().contains(text)) << text;
    EXPECT_EQ(child<QPushButton>("NextButton")->text(), "Finish");
    EXPECT_FALSE(child<QPushButton>("BackButton")->isVisible());
    EXPECT_FALSE(child<QPushButton>("CancelButton")->isVisible());
    // Launching after Finish is offered already checked.
    EXPECT_TRUE(child<QCheckBox>("LaunchCheck")->isChecked());
}

TEST_F(WizardTest, NextOnTheLicencePageOnlyWhileAccepting)
{
    goTo(Welcome);
    click("NextButton");
    ASSERT_EQ(wizard->currentPage(), Licence);
    // The licence starts out rejected, so Next is disabled on arrival.
    EXPECT_TRUE(child<QRadioButton>("RejectRadio")->isChecked());
    EXPECT_FALSE(child<QPushButton>("NextButton")->isEnabled());
    click("AcceptRadio");
    EXPECT_TRUE(child<QPushButton>("NextButton")->isEnabled());
    click("RejectRadio");
    EXPECT_FALSE(child<QPushButton>("NextButton")->isEnabled());
    click("BackButton");
    // Back to Welcome re-enables Next, since only the licence page ties Next to the choice.
    EXPECT_TRUE(child<QPushButton>("NextButton")->isEnabled());
}

TEST_F(WizardTest, DestinationFollowsTheUserAndShowsTheFreeSpace)
{
    // Going back and forward again re-enters the page, and the expected default follows the
    // administrator flag of that moment.
    for (const bool administrator : {false, true}) {
        home.fakes.administrator.administrator = administrator;
        if (wizard->currentPage() == Destination) click("BackButton");
        goTo(Destination);
        EXPECT_EQ(destination(), administrator ? QString("/opt/Brindlewick") : home.documents() + "/Brindlewick");
    }
    auto* space = child<QLabel>("SpaceLabel");
    EXPECT_EQ(space->text(), "Space available: 12345.67 MB");
    // Counted again on every edit; only full paths with room show a figure.
    home.fakes.disk.bytes = 3 * 1024 * 1024 + 5243;
    setDestination("/somewhere/else");
    EXPECT_EQ(space->text(), "Space available: 3.01 MB");
    setDestination("relative/folder");
    // A relative path shows no figure even though the fake still reports room.
    EXPECT_EQ(space->text(), "");
    // A negative byte count also leaves the label empty.
    home.fakes.disk.bytes = -1;
    setDestination("/unknown");
    EXPECT_EQ(space->text(), "");

    QString askedAt;
    // The chooser can be swapped; it gets the field's current text as its starting folder, and its
    // answer replaces the text.
    wizard->setFolderChooser([&](QWidget*, const QString& start) { askedAt = start; return QString("/chosen/folder"); });
    click("BrowseButton");
    EXPECT_EQ(askedAt, "/unknown");
    EXPECT_EQ(destination(), "/chosen/folder");
    // An empty answer, as from a cancelled dialog, leaves the field as it was.
    wizard->setFolderChooser([](QWidget*, const QString&) { return QString(); });
    click("BrowseButton");
    EXPECT_EQ(destination(), "/chosen/folder");
}

TEST_F(WizardTest, TheMenuPageListsTheMenuFolders)
{
    QDir().mkpath(home.applications() + "/Office");
    QDir().mkpath(home.applications() + "/Games");
    // A loose desktop file in the applications folder must not appear in the list: only folders
    // do, sorted by name.
    writeFile(home.applications() + "/lonely.desktop", "[Desktop Entry]\n");
    goTo(StartMenu);
    auto* list = child<QListWidget>("StartMenuList");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Games");
    EXPECT_EQ(list->item(1)->text(), "Office");
    auto* edit = child<QLineEdit>("StartMenuEdit");
    EXPECT_EQ(edit->text(), "Quorvel");
    // Picking a listed folder puts the program's group name under it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(edit->text(), "Office/Quorvel");
    click("NoShortcutsCheck");
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(edit->isEnabled());
    click("NoShortcutsCheck");
    EXPECT_TRUE(list->isEnabled());
    goTo(Tasks);
    // The desktop icon task is checked when the Tasks page is first reached.
    EXPECT_TRUE(child<QCheckBox>("DesktopIconCheck")->isChecked());
}

TEST_F(WizardTest, CancelAndClosingAskBeforeLeaving)
{
    // Every page from Welcome to Ready asks before leaving, both on Cancel and on closing the
    // window.
    for (int page = Welcome; page <= Ready; ++page) {
        goTo(page);
        prompts.answers = {ButtonNo};
        click("CancelButton");
        // Each earlier page left two prompts, one for Cancel and one for close, so counting from
        // Welcome as page 0, this Cancel makes prompt number 2*page+1.
        ASSERT_EQ(prompts.shown.size(), size_t(2 * page + 1));
        EXPECT_EQ(prompts.shown.back().caption, "Tip");
        EXPECT_EQ(prompts.shown.back().text, SetupWizard::kExitQuestion);
        EXPECT_EQ(prompts.shown.back().buttons, ButtonYes | ButtonNo);
        prompts.answers = {ButtonNo};
        // A No to the close question refuses the close, so close() returns false and the window
        // stays up.
        EXPECT_FALSE(wizard->close());
        EXPECT_TRUE(wizard->isVisible());
    }
    // Yes ends the wizard, which is then hidden.
    prompts.answers = {ButtonYes};
    click("CancelButton");
    EXPECT_FALSE(wizard->isVisible());
}

TEST_F(WizardTest, FullInstallsWriteTheLogLineByLine)
{
    struct Case {
        bool shortcuts, icon;
    };
    // One run with neither shortcuts nor icon, one with both; the second also installs into a
    // folder whose name has spaces.
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.shortcuts);
        // Resetting the pointer destroys the previous run's wizard before the new one is made.
        wizard = std::make_unique<SetupWizard>(payload);
        wizard->show();
        const QString dest = home.path() + (c.shortcuts ? "/Apps With Space" : "/Plain");
        goTo(StartMenu);
        if (!c.shortcuts) click("NoShortcutsCheck");
        goTo(Tasks);
        if (!c.icon) click("DesktopIconCheck");
        // From Tasks, two Backs lead through StartMenu to Destination, so the folder is set after
        // the other choices.
        click("BackButton"), click("BackButton");
        setDestination(dest);
        goTo(Ready);
        click("NextButton");
        ASSERT_TRUE(waitForPage(Finish));
        const QString folder = installFolder(dest);
        // The log opens with a name line, then every installed file in payload order, the log
        // itself and the desktop entry. Folders follow: all ten Example categories, though the
        // payload fills only Animated and Protection, then Example, Data and the install folder as
        // "<SDIR>". The menu group's entries and folder come last.
        QStringList expected{"Quorvel Uninstall"};
        for (const QString& name : payloadNames()) expected << folder + name;
        expected << folder + "Uninstall.txt";
        if (c.icon) expected << home.desktopEntry();
        for (const char* category : {"Animated", "Business", "Cute", "Digital", "Feature", "Festival", "Icon",
                                     "Life", "Love", "Protection"})
            expected << "<DIR>" + folder + "Example/" + category;
        expected << "<DIR>" + folder + "Example" << "<DIR>" + folder + "Data" << "<SDIR>" + folder;
        if (c.shortcuts) {
            const QString group = home.applications() + "/Quorvel/";
            expected << group + "Quorvel.desktop" << group + "Help.desktop" << group + "Uninstall.desktop"
                     << group + "Quorvel on the web.desktop" << "<SDIR>" + group;
        }
        const QByteArray log = readFile(folder + "Uninstall.txt");
        // Lines end in CR LF, the last one included.
        EXPECT_EQ(QString::fromUtf8(log), expected.join("\r\n") + "\r\n");

        // Every file with its bytes, programs executable, nothing half-written left around.
        for (const auto& [name, bytes] : smallPayloadFiles()) {
            EXPECT_EQ(readFile(folder + name), bytes) << name.toStdString();
            EXPECT_EQ(QFileInfo(folder + name).isExecutable(), bytes.startsWith("\x7f" "ELF")) << name.toStdString();
        }
        // Example/User is made although the log never lists it.
        EXPECT_TRUE(QFileInfo(folder + "Example/User").isDir());
        // No entry anywhere in the installed tree may have a name that starts with a dot.
        for (const QString& entry : treeOf(folder)) EXPECT_FALSE(QFileInfo(entry).fileName().startsWith('.')) << entry.toStdString();
        EXPECT_EQ(QFile::exists(home.desktopEntry()), c.icon);
        if (c.icon) {
            EXPECT_TRUE(QFileInfo(home.desktopEntry()).isExecutable());
            EXPECT_TRUE(readFile(home.desktopEntry()).contains("Name=Quorvel\n"));
            // The Desktop folder holds only this one entry.
            EXPECT_EQ(treeOf(home.path() + "/Desktop"), QStringList{"Quorvel.desktop"});
        }
        EXPECT_EQ(QFile::exists(home.applications() + "/Quorvel/Uninstall.desktop"), c.shortcuts);
        const UninstallValues values = home.fakes.uninstallEntry.read();
        // The fake uninstall entry holds exactly eight values, three of them checked here.
        EXPECT_EQ(values.size(), 8);
        // The uninstaller path is wrapped in double quotes, which matters for the folder with
        // spaces.
        EXPECT_EQ(values["UninstallString"], "\"" + folder + "unin00000\"");
        EXPECT_EQ(values["InstallLocation"], folder);
        EXPECT_EQ(values["DisplayIcon"], folder + "Quorvel");
        // A clean install asks nothing.
        EXPECT_TRUE(prompts.shown.empty());

        // Finish starts the installed program unless told not to.
        if (!c.shortcuts) click("LaunchCheck");
        // Cleared first so that only what the Finish click starts is counted.
        home.fakes.processes.started.clear();
        click("NextButton");
        EXPECT_FALSE(wizard->isVisible());
        ASSERT_EQ(home.fakes.processes.started.size(), c.shortcuts ? 1u : 0u);
        if (c.shortcuts) {
            EXPECT_EQ(home.fakes.processes.started[0].program, folder + "Quorvel");
        }
    }
}

TEST_F(WizardTest, AFolderThatCannotBeMadeSendsTheUserBack)
{
    // A plain file sits where a folder of the path must go, so the destination cannot be created.
    writeFile(home.path() + "/blocker", "a file where a folder must go");
    install(home.path() + "/blocker/apps");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, SetupWizard::kCreateFolderMessage);
    // The user lands on Destination again, with the field reset to the default.
    EXPECT_EQ(wizard->currentPage(), Destination);
    EXPECT_EQ(destination(), home.documents() + "/Brindlewick");
}

TEST_F(WizardTest, AMenuFolderThatCannotBeMadeIsSaidAndLeftOutOfTheLog)
{
    writeFile(home.path() + "/menu-file", "a file where the menu folder must go");
    // The menu folder points at a file, so the program's group folder cannot be made under it.
    home.fakes.folders.startMenuFolder = home.path() + "/menu-file";
    install(home.path() + "/apps");
    // The failure is reported, but the install still runs to Finish.
    ASSERT_TRUE(waitForPage(Finish));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "Error! Can not create Start Menu Folder!");
    const QStringList log = QString::fromUtf8(readFile(installFolder(home.path() + "/apps") + "Uninstall.txt"))
                                .split("\r\n", Qt::SkipEmptyParts);
    ASSERT_FALSE(log.isEmpty());
    // The install folder's entry stays last: no menu lines follow it.
    EXPECT_EQ(log.last(), "<SDIR>" + installFolder(home.path() + "/apps"));
    EXPECT_TRUE(log.contains(home.desktopEntry()));  // the desktop icon is made all the same
}

TEST_F(WizardTest, WriteErrorsMoveTheAdministratorOnceAndStopAUser)
{
    struct Case {
        bool administrator;
        bool documentsBlocked;
        bool installedInDocuments;
    };
    // An administrator whose Documents is free falls back there once and succeeds. An
    // administrator whose Documents is also blocked is sent back to Destination. A plain user gets
    // the message after the first failure.
    const Case cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.administrator << c.documentsBlocked);
        home.fakes.administrator.administrator = c.administrator;
        prompts.shown.clear();
        const QString chosen = home.path() + "/chosen";
        // Folders from the previous case are removed, so each case starts with only its own
        // blockers.
        QDir(chosen).removeRecursively();
        QDir(home.documents() + "/Brindlewick").removeRecursively();
        // A file where the "Data" folder must go: writing there fails even for root.
        writeFile(installFolder(chosen) + "Data", "in the way");
        if (c.documentsBlocked) writeFile(installFolder(home.documents() + "/Brindlewick") + "Data", "in the way");

        wizard = std::make_unique<SetupWizard>(payload);
        wizard->show();
        install(chosen);
        // Waits until the install leaves the Installing page, whichever way it ends.
        ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->currentPage() != Installing; }, 15000));
        if (c.installedInDocuments) {
            EXPECT_EQ(wizard->currentPage(), Finish);
            EXPECT_TRUE(prompts.shown.empty());
            // Its uninstaller takes it all away again, down to the empty Documents folder.
            UninstallWindow uninstaller(installFolder(home.documents() + "/Brindlewick") + "unin00000");
            ASSERT_TRUE(uninstaller.prepare());
            QSignalSpy finished(&uninstaller, &UninstallWindow::finished);
            uninstaller.start();
            EXPECT_TRUE(finished.wait(20000));
            // Documents ends up empty, so Brindlewick itself went too, and the desktop icon is
            // gone as well.
            EXPECT_EQ(treeOf(home.documents()), QStringList());
            EXPECT_EQ(treeOf(home.path() + "/Desktop"), QStringList());
            prompts.shown.clear();
        } else {
            EXPECT_EQ(wizard->currentPage(), Destination);
            ASSERT_EQ(prompts.shown.size(), 1u);
            EXPECT_EQ(prompts.shown[0].text, SetupWizard::kWriteErrorMessage);
            // After a failure, the field returns to the default.
            EXPECT_EQ(destination(), home.documents() + "/Brindlewick");
        }
        // The failed folder holds only what was in the way: this run's files went again.
        EXPECT_EQ(treeOf(chosen), QStringList({"Quorvel/", "Quorvel/Data"}));
    }
}

TEST_F(WizardTest, CancelDuringExtractionTakesBackOnlyWhatThisRunMade)
{
    const QString dest = home.path() + "/again";
    const QString folder = installFolder(dest);
    // An older Help.html that the install will replace, and a user file the payload does not
    // carry, both present before the run.
    writeFile(folder + "Help.html", "an older help page");
    writeFile(folder + "Example/User/mine.png", "the user's");
    install(dest);
    // The Install click returns with the wizard already on the Installing page while copying goes
    // on.
    ASSERT_EQ(wizard->currentPage(), Installing);
    // Complete.wav is the third payload file, so once it exists the copying has reached it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder + "Complete.wav"); }, 5000));
    prompts.answers = {ButtonNo};
    click("CancelButton");
    EXPECT_EQ(wizard->currentPage(), Installing);  // No goes on
    prompts.answers = {ButtonYes};
    click("CancelButton");
    EXPECT_FALSE(wizard->isVisible());
    // Only what existed before the run remains; Quorvel, Complete.wav and the other new files are
    // gone.
    EXPECT_EQ(treeOf(folder), QStringList({"Example/", "Example/User/", "Example/User/mine.png", "Help.html"}));
    EXPECT_EQ(readFile(folder + "Help.html"), "<html>help</html>\n");  // the replaced one stays
    // No uninstall entry is left by a cancelled run.
    EXPECT_TRUE(home.fakes.uninstallEntry.read().isEmpty());
}

TEST_F(WizardTest, ADamagedInstallerStopsWithTheWriteErrorAndLeavesNoProgram)
{
    // The raw installer bytes, addressed by the offsets from the payload's index.
    QByteArray bytes = readFile(payloadDir.filePath("Setup_Quorvel"));
    const PayloadEntry program = *payload.find("Quorvel");
    // Changes one byte inside the stored Quorvel entry, five bytes past its offset.
    bytes[program.offset + 5] = '!';
    ASSERT_TRUE(writeFile(payloadDir.filePath("Damaged"), bytes));
    Payload damaged;
    // The damaged copy still opens, so the damage only shows during extraction.
    ASSERT_TRUE(damaged.open(payloadDir.filePath("Damaged")));
    wizard = std::make_unique<SetupWizard>(damaged);
    wizard->show();
    install(home.path() + "/target");
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->currentPage() == Destination; }, 15000));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, SetupWizard::kWriteErrorMessage);
    // Not even the destination folder is left behind.
    EXPECT_FALSE(QFile::exists(home.path() + "/target"));
}

}  // namespace
