/*
 * Tests the main window TForm1, built from a MainWindowWorld setup with fake services and prompts,
 * in its first state and through its commands. Each test builds a fresh form and reads results
 * through the fakes: prompts shown, paths and links opened by the shell, entries written to the
 * world's journal, and Setup.ini read or written through Settings. The tests cover the controls'
 * enabled and visible states and places, the menu captions and shortcuts, the After Done radio
 * group, a failed engine load, preparing the data folder, the first show, the order of teardown,
 * opening editors, the output folder button, the close timer and restoring from minimised.
 */
#include "MainWindowTestFakes.h"

#include "app/Composition.h"
#include "app/MainWindow.h"
#include "core/BatchSession.h"
#include "platform/PromptService.h"
#include "platform/Services.h"
#include "platform/Settings.h"

#include <QAction>
#include <QApplication>
#include <QActionGroup>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using qv::TForm1;
using qv::test::MainWindowWorld;

// The fakes are fixture members, so they are built before any form a test creates and outlive it.
struct MainWindowFixture : ::testing::Test {
    MainWindowWorld world;
    qv::FakeServices services;
    qv::FakePromptService prompts;
};

// One expected row per widget, found by objectName.
struct ControlState {
    const char* name;
    bool enabled;
    bool visible;
};

TEST_F(MainWindowFixture, EveryControlStartsInItsState)
{
    TForm1 form(world.setup());
    ASSERT_TRUE(form.created());
    EXPECT_EQ(form.windowTitle(), "Quorvel");
    EXPECT_EQ(form.size(), QSize(837, 520));
    // Equal minimum and maximum sizes pin the window at 837×520.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());  // not resizable

    const ControlState table[] = {
        {"ADD_Button", true, true},       {"DELETE_Button", false, true},
        {"clear_button", false, true},    {"ScrollBox1", true, true},
        {"PaintBox1", true, true},        {"Display", true, true},
        {"Play_Button", false, true},     {"Pause_Button", true, false},
        {"Stop_Button", false, true},     {"JD_Button", true, true},
        {"JD_WIDTH", true, true},         {"Mute_button", true, false},
        {"SOUND_button", true, true},     {"AUDIO_JD", true, true},
        {"AUDIO_WIDTH", true, true},      {"snap_button", false, true},
        {"snot_button", true, true},      {"ADD_TEXT_BUTTON", false, true},
        {"ADD_IMAGE_BUTTON", false, true}, {"ADD_SIGN_BUTTON", false, true},
        {"EFFECT_BUTTON", false, true},   {"RUN_Button", false, true},
        {"YCLButton2", true, true},       {"YCLButton3", true, true},
        {"YCLButton1", true, true},
    };
    for (const ControlState& c : table) {
        auto* w = form.findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->isEnabled(), c.enabled) << c.name;
        // isHidden reads the widget's own hidden flag, so this check works before the form is ever
        // shown.
        EXPECT_EQ(!w->isHidden(), c.visible) << c.name;
    }
    form.show();  // scroll areas place their contents when shown
    const auto place = [&](const char* name) {
        auto* w = form.findChild<QWidget*>(QString::fromLatin1(name));
        // The widget's rectangle in the form's coordinates, however deeply it is nested.
        return QRect(w->mapTo(&form, QPoint(0, 0)), w->size());
    };
    EXPECT_EQ(place("ScrollBox1"), QRect(1, 81, 434, 408));
    EXPECT_EQ(place("PaintBox1"), QRect(1, 81, 434, 408));
    EXPECT_EQ(place("Display"), QRect(436, 47, 400, 300));
    EXPECT_EQ(place("JD_Button").x(), 445);
    EXPECT_EQ(place("JD_Button").width(), 13);
    // JD_WIDTH starts with zero width at x 446.
    EXPECT_EQ(place("JD_WIDTH"), QRect(446, 353, 0, 6));
    EXPECT_EQ(place("AUDIO_JD").x(), 812);
    EXPECT_EQ(place("AUDIO_WIDTH").x(), 772);
    EXPECT_EQ(place("AUDIO_WIDTH").width(), 45);
    // Play and Pause share one rectangle, and so do Mute and Sound on; the table shows exactly one
    // of each pair visible.
    EXPECT_EQ(form.controls().playButton->geometry(), form.controls().pauseButton->geometry());
    EXPECT_EQ(form.controls().muteButton->geometry(), form.controls().soundOnButton->geometry());
    // −1 means nothing is selected: no file and no layer.
    EXPECT_EQ(form.SelectedFile(), -1);
    EXPECT_EQ(form.layers().SelectedLayer, -1);
    EXPECT_TRUE(form.LastOutputFile().isEmpty());
}

// Captions of a menu's items with their enablement, separators left out.
QStringList itemsOf(QMenu* menu)
{
    QStringList items;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) items << a->text() + (a->isEnabled() ? "" : " (off)");
    return items;
}

TEST_F(MainWindowFixture, MenuBarCaptionsAndInitialEnablement)
{
    TForm1 form(world.setup());
    const qv::MainMenu& m = form.menu();
    QStringList menus;
    // The top-level menus are the bar's actions, in order.
    for (QAction* a : m.bar->actions()) menus << a->text();
    EXPECT_EQ(menus, QStringList({"File", "Edit", "Tools", "Help"}));
    EXPECT_EQ(itemsOf(m.fileMenu), QStringList({"Add Files", "Add Folder", "File Information (off)",
                                                "Start Watermarking (off)", "Save Template...",
                                                "Load Template...", "Close"}));
    EXPECT_EQ(itemsOf(m.editMenu), QStringList({"Remove (off)", "Clear (off)", "Add Text (off)",
                                                "Add Image (off)", "Add Shape (off)"}));
    EXPECT_EQ(itemsOf(m.toolsMenu), QStringList({"Option", "After Done"}));
    EXPECT_EQ(itemsOf(m.helpMenu), QStringList({"Help Content", "Support", "Product Info",
                                                "Check Update", "About"}));
}

TEST_F(MainWindowFixture, AfterDoneIsARadioGroupStartingAtOpenDestinationFolder)
{
    TForm1 form(world.setup());
    std::vector<int> chosen;
    QObject::connect(&form, &TForm1::afterDoneChosen, [&](int choice) { chosen.push_back(choice); });
    QMenu* afterDone = form.menu().afterDoneMenu;
    // The actions' indices are the choice numbers: Open Destination Folder is index 2, which is
    // what afterDoneChoice reports.
    EXPECT_EQ(itemsOf(afterDone), QStringList({"No Actions", "Exit", "Open Destination Folder",
                                               "Exit and Open Destination Folder",
                                               "Restart Computer", "Shut Down"}));
    const auto checked = [&] {
        QStringList on;
        for (QAction* a : afterDone->actions())
            if (a->isChecked()) on << a->text();
        return on;
    };
    EXPECT_EQ(checked(), QStringList({"Open Destination Folder"}));
    EXPECT_EQ(form.afterDoneChoice(), 2);

    // Index 5 is Shut Down.
    afterDone->actions().at(5)->trigger();
    EXPECT_EQ(checked(), QStringList({"Shut Down"}));
    afterDone->actions().at(5)->trigger();  // a marked radio item stays marked
    EXPECT_EQ(checked(), QStringList({"Shut Down"}));
    afterDone->actions().at(0)->trigger();
    EXPECT_EQ(checked(), QStringList({"No Actions"}));
    // Every trigger emits afterDoneChosen with its index, even a repeat on the item already
    // checked.
    EXPECT_EQ(chosen, std::vector<int>({5, 5, 0}));

    form.setAfterDoneChoice(3);  // the options window mirrors its choice back: no echo
    EXPECT_EQ(form.afterDoneChoice(), 3);
    EXPECT_EQ(chosen.size(), 3u);
}

TEST_F(MainWindowFixture, MissingEngineShowsTheMessageAndStopsTheCreation)
{
    // With the engine failing to load, creation shows exactly one OK prompt, reports not created
    // and leaves the encoder null.
    world.engineLoads = false;
    TForm1 form(world.setup());
    EXPECT_FALSE(form.created());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, "Tips");
    EXPECT_EQ(prompts.shown[0].text, "Can not find required files, please reinstall!");
    EXPECT_EQ(prompts.shown[0].buttons, qv::ButtonOk);
    EXPECT_EQ(form.encoder(), nullptr);
}

TEST_F(MainWindowFixture, CreationPreparesTheDataFolderAndReadsTheSnapshotFormat)
{
    struct Case {
        const char* ini;  // nullptr: no Setup.ini
        bool jpeg;
    };
    // A missing Setup.ini, or Snap=JPEG, selects JPEG snapshots; BMP and PNG both select the BMP
    // option.
    for (const Case& c : {Case{nullptr, true}, Case{"[Setup]\nSnap=BMP\n", false},
                          Case{"[Setup]\nSnap=PNG\n", false}, Case{"[Setup]\nSnap=JPEG\n", true}}) {
        // A fresh world per case keeps one case's Setup.ini and folders out of the next.
        MainWindowWorld fresh;
        auto setup = fresh.setup();
        if (c.ini) {
            QDir().mkpath(fresh.userDataFolder());
            QFile ini(fresh.userDataFolder() + "Setup.ini");
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(c.ini);
        }
        TForm1 form(setup);
        EXPECT_EQ(qv::appFolders().userDataFolder, fresh.userDataFolder());
        // OutputVideo is created only in the case without Setup.ini; writing the ini already
        // created the data folder itself.
        EXPECT_EQ(QDir(fresh.userDataFolder() + "OutputVideo").exists(), c.ini == nullptr);
        EXPECT_EQ(form.controls().snapJpeg->isChecked(), c.jpeg) << (c.ini ? c.ini : "no file");
        EXPECT_EQ(form.controls().snapBmp->isChecked(), !c.jpeg);
    }
}

TEST_F(MainWindowFixture, FirstShowCountsTheDayOnceAndStartsTheDueUpdateCheck)
{
    struct Case {
        const char* autoupdata;
        const char* updata;
        int countAfter;
        std::vector<bool> checks;
    };
    // Autoupdata=1 raises the day count to 1 and asks for no check. Autoupdata=0 with Updata=1
    // keeps the count at 0 and asks for one check, not user-asked. Both 0 do neither.
    for (const Case& c : {Case{"1", "1", 1, {}}, Case{"0", "1", 0, {false}}, Case{"0", "0", 0, {}}}) {
        MainWindowWorld fresh;
        auto setup = fresh.setup();
        QDir().mkpath(fresh.userDataFolder());
        QFile ini(fresh.userDataFolder() + "Setup.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[Setup]\nAutoupdata=") + c.autoupdata + "\nUpdata=" + c.updata + "\n");
        ini.close();

        TForm1 form(setup);
        std::vector<bool> checks;
        QObject::connect(&form, &TForm1::updateCheckRequested, [&](bool userAsked) { checks.push_back(userAsked); });
        form.show();
        form.hide();
        // The hide and second show must not count again or ask for another check.
        form.show();  // every later showing only centres the window
        const qv::Settings settings;
        EXPECT_EQ(settings.date(), "2026-12-16");
        EXPECT_EQ(settings.dateCount(), c.countAfter) << c.autoupdata;
        EXPECT_EQ(checks, c.checks) << c.autoupdata << c.updata;
    }
}

// A layer that notes its release in the journal, and whether the preview frame went first.
struct JournalLayer : qv::TLayer {
    // The layer keeps the list to see, when it is freed, whether the preview frame is already
    // gone.
    JournalLayer(qv::test::Journal* journal, const qv::LayerList* layers) : journal(journal), layers(layers) {}
    void FreeLayer() override
    {
        journal->push_back(layers->PreviewFrame.isNull() ? "FreeLayer, frame freed" : "FreeLayer");
        // The layer deletes itself, so it must be heap-allocated, as the test does with new.
        delete this;
    }
    qv::test::Journal* journal;
    const qv::LayerList* layers;
};

// The player and the encoder draw the layers on their threads: both stop for good before the
// layers go; the encoder's handlers are still there while it stops.
TEST_F(MainWindowFixture, DestructionFollowsTheFixedOrder)
{
    {
        TForm1 form(world.setup());
        ASSERT_NE(form.encoder(), nullptr);
        qv::makeFileList(form);
        ASSERT_NE(qv::makePreview(form, form.fileList()), nullptr);
        form.layers().Add(new JournalLayer(&world.journal, &form.layers()));
        form.layers().PreviewFrame = QImage(8, 8, QImage::Format_RGB32);
        // Clearing the journal after setup leaves only the entries written by the form's
        // destruction.
        world.journal.clear();
    }
    ASSERT_GE(world.journal.size(), 3u);
    // First the player stops for good, then the encoder stops with its handlers still attached,
    // and only then is the layer freed, with the preview frame already released.
    EXPECT_EQ(qv::test::Journal(world.journal.begin(), world.journal.begin() + 3),
              qv::test::Journal({"player.Stop(true)", "encoder.Stop(true) attached", "FreeLayer, frame freed"}));
}

TEST_F(MainWindowFixture, EditorButtonHidesTheMainWindowWhileTheEditorIsOpen)
{
    TForm1 form(world.setup());
    // A parented QDialog takes the place of the text editor, and the preview has no file list.
    auto* editor = new QDialog(&form);
    form.windows().textEditor = editor;
    qv::makePreview(form, nullptr);
    world.journal.clear();
    // A listed file enables the editor commands (the file list does that).
    for (QWidget* button : {form.controls().addTextButton, form.controls().addImageButton})
        button->setEnabled(true);
    form.menu().addText->setEnabled(true);
    form.show();

    int opened = 0;
    bool mainHiddenMeanwhile = false;
    QObject::connect(editor, &QDialog::finished, [&] { ++opened; });
    const auto acceptSoon = [&] {
        // The zero-delay timer runs while the click is still inside the editor's loop (opened is
        // already 1 when mouseClick returns), so it sees the main window hidden, then accepts.
        QTimer::singleShot(0, editor, [&] {
            mainHiddenMeanwhile = !form.isVisible() && editor->isVisible();
            editor->accept();
        });
    };
    acceptSoon();
    QTest::mouseClick(form.controls().addTextButton, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(mainHiddenMeanwhile);
    // Once the editor closes, the main window shows again.
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(world.journal, qv::test::Journal({"player.Stop(false)"}));  // the preview stops first

    acceptSoon();
    form.menu().addText->trigger();
    // The Add Text menu item opens the same editor.
    EXPECT_EQ(opened, 2);

    // Buttons of editors that do not exist yet do nothing at all.
    QTest::mouseClick(form.controls().addImageButton, Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());

    form.close();  // while closing the editors stay shut
    ASSERT_TRUE(form.closing());
    form.menu().addText->trigger();
    EXPECT_EQ(opened, 2);
}

TEST_F(MainWindowFixture, OutputFolderButtonSelectsTheLastOutputWhenItExists)
{
    // An empty batch session, attached so that its signals drive LastOutputFile.
    qv::BatchSession batch({});
    TForm1 form(world.setup());
    form.attachBatch(batch);
    const QString output = world.userDataFolder() + "OutputVideo";
    const QString made = output + "/clip_(new).mp4";
    QFile file(made);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // No last output, or one whose file no longer exists, opens the output folder; an existing
    // last output is shown as a file instead.
    for (const QString& last : {QString(), output + "/gone_(new).mp4", made}) {
        services.shell.openedPaths.clear();
        services.shell.shownFiles.clear();
        // `started` clears the last output before each case sets its own.
        emit batch.started();  // a new batch forgets the last one's output
        ASSERT_TRUE(form.LastOutputFile().isEmpty());
        if (!last.isEmpty()) emit batch.fileFinished(0, last, false);
        EXPECT_EQ(form.LastOutputFile(), last);
        QTest::mouseClick(form.controls().outputFolderButton, Qt::LeftButton);
        if (last == made) {
            EXPECT_TRUE(services.shell.openedPaths.empty());
            EXPECT_EQ(services.shell.shownFiles, std::vector<QString>({made}));
        } else {
            EXPECT_EQ(services.shell.openedPaths, std::vector<QString>({output})) << last.toStdString();
            EXPECT_TRUE(services.shell.shownFiles.empty());
        }
    }
    // With no last output, the folder comes from Settings, so a changed output directory is the
    // path that gets opened.
    qv::Settings().setOutputDir("/srv/videos");
    emit batch.started();
    services.shell.openedPaths.clear();
    QTest::mouseClick(form.controls().outputFolderButton, Qt::LeftButton);
    EXPECT_EQ(services.shell.openedPaths, std::vector<QString>({"/srv/videos"}));
}

// The menu's commands carry their keys; F1 reaches help while the main window is active.
TEST_F(MainWindowFixture, MenuShortcutsTriggerTheirCommands)
{
    TForm1 form(world.setup());
    form.show();
    // The form must be the active window for the shortcut to reach it.
    QApplication::setActiveWindow(&form);
    const qv::MainMenu& m = form.menu();
    EXPECT_EQ(m.addFiles->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(m.remove->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(m.saveTemplate->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(m.helpContent->shortcut(), QKeySequence(Qt::Key_F1));
    QTest::keyClick(&form, Qt::Key_F1);
    EXPECT_EQ(services.shell.openedPaths, std::vector<QString>({world.programFolder() + "Help.html"}));
}

TEST_F(MainWindowFixture, HelpMenuAndWebButtonOpenTheirEndpoints)
{
    TForm1 form(world.setup());
    std::vector<bool> checks;
    QObject::connect(&form, &TForm1::updateCheckRequested, [&](bool userAsked) { checks.push_back(userAsked); });
    // Help Content opens the program folder's Help.html. Support, Product Info and the
    // latest-version button open their links in that order. Check Update only emits
    // updateCheckRequested with userAsked true.
    form.menu().helpContent->trigger();
    form.menu().support->trigger();
    form.menu().productInfo->trigger();
    QTest::mouseClick(form.controls().latestVersionButton, Qt::LeftButton);
    form.menu().checkUpdate->trigger();

    EXPECT_EQ(services.shell.openedPaths, std::vector<QString>({world.programFolder() + "Help.html"}));
    EXPECT_EQ(services.shell.openedUrls,
              std::vector<QUrl>({QUrl(QStringLiteral("mailto:" QV_SUPPORT_MAIL)), QUrl(QV_HOME_PAGE),
                                 QUrl(QV_LATEST_PAGE)}));
    EXPECT_EQ(checks, std::vector<bool>({true}));
}

TEST_F(MainWindowFixture, CloseTimerClosesTheWindowOnItsFirstTick)
{
    TForm1 form(world.setup());
    // The timer is found by objectName and is the same object timerClose returns; it starts idle
    // with a one-second interval.
    QTimer* timer = form.findChild<QTimer*>("Timer_close");
    ASSERT_EQ(timer, form.timerClose());
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_FALSE(timer->isActive());
    form.show();
    timer->setInterval(0);  // the tick itself, without waiting a second
    timer->start();
    // On its first tick the timer stops itself and closes the form, which is then marked as
    // closing.
    EXPECT_TRUE(qv::test::waitUntil([&] { return !form.isVisible(); }));
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(form.closing());
}

TEST_F(MainWindowFixture, BroughtToFrontRestoredFromMinimised)
{
    TForm1 form(world.setup());
    form.show();
    form.showMinimized();
    ASSERT_TRUE(form.isMinimized());
    // bringToFront restores a minimised window and leaves it visible.
    form.bringToFront();
    EXPECT_FALSE(form.isMinimized());
    EXPECT_TRUE(form.isVisible());
}

}  // namespace
