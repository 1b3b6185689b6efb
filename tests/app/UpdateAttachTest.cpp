// The update check plugged into the real main window: the menu item and "Check now" run it,
// "Check now" waits while it runs, and a finished download hands over and closes the program.
#include "app/Composition.h"

#include "MainWindowTestFakes.h"
#include "app/MainWindow.h"
#include "app/RunEvents.h"
#include "output/AboutForm.h"
#include "core/BatchRunTestFakes.h"
#include "output/OptionForm.h"
#include "output/UpdateChecker.h"
#include "common/UpdateTestServer.h"
#include "output/UpdataForm.h"
#include "platform/PromptService.h"
#include "platform/Services.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace qv {
namespace {

// Each test gets the real main window with the scripted engine, fake services and prompts, a local
// update server, and a fresh signing key pair. Only the public key goes to the update endpoint.
struct UpdateAttached : ::testing::Test {
    test::MainWindowWorld world;
    test::ScriptedEngine engine;
    FakeServices services;
    FakePromptService prompts;
    qvtest::UpdateTestServer server;
    SigningKeys keys = newSigningKeys();
    std::unique_ptr<TForm1> form;
    Toption_form* options = nullptr;

    void SetUp() override
    {
        MainWindowSetup setup = world.setup();
        setup.loadEngine = [this](const QString&, QString*) -> IEngine* { return &engine; };
        form = std::make_unique<TForm1>(setup);
        ASSERT_TRUE(form->created());
        // The options window comes from the object makeRunEvents returns; it is checked to be
        // non-null once makeUpdate has been attached.
        options = makeRunEvents(*form, nullptr)->options();
        form->windows().about = new TABOUT_Form(services.shell, {}, form.get());
        // The endpoint points at update.ini on the local server and verifies with the fixture's
        // public key.
        makeUpdate(*form, options, UpdateEndpoint{server.url("/update.ini"), keys.publicKey, 2000});
        ASSERT_NE(options, nullptr);
        ASSERT_NE(qobject_cast<TUpdata_form*>(form->windows().update.data()), nullptr);
    }
};

TEST_F(UpdateAttached, CheckNowWaitsForTheRunningCheckAndTheMenuItemAsksToo)
{
    // The server offers only version 5.1, so the check ends with the no-updates prompt.
    server.set("/update.ini", "5.1\n");
    options->Button_now->click();
    // Check now is disabled as soon as it is clicked and enabled again only when the check has
    // finished.
    EXPECT_FALSE(options->Button_now->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return options->Button_now->isEnabled(); }));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, kNoUpdatesText);

    // The menu item runs the same check, which shows a second no-updates prompt.
    form->menu().checkUpdate->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return prompts.shown.size() == 2; }));
    EXPECT_EQ(prompts.shown[1].text, kNoUpdatesText);
}

TEST_F(UpdateAttached, AFinishedDownloadStartsTheUpdateProgramAndClosesTheMainWindow)
{
    // A version 5.2 digest list, signed with the fixture's secret key, is served next to
    // update.ini. Its digest for "Quorvel" matches the body served at /Quorvel_, the download
    // named in update.ini.
    DigestList list;
    list.version = "5.2";
    list.files["Quorvel"] = digestOf("program 5.2");
    server.set("/update.ini", "5.2\nNew\n<download>\n" + server.url("/Quorvel_").toEncoded() + "\n12345678\n<end>\n");
    server.set("/update.ini.digests", signedDigestList(list, keys.secretKey));
    server.set("/Quorvel_", "program 5.2");
    form->show();
    emit form->updateCheckRequested(false);  // the day's check at the first showing
    // First a process must be started, then the main window must be hidden.
    ASSERT_TRUE(test::waitUntil([&] { return !services.processes.started.empty(); }));
    ASSERT_TRUE(test::waitUntil([&] { return !form->isVisible(); }));
    // The Upgrade program in the program folder is started in the user data folder, where
    // Update.dat has been written.
    EXPECT_EQ(services.processes.started[0].program, world.programFolder() + "Upgrade");
    EXPECT_EQ(services.processes.started[0].workingFolder, world.userDataFolder());
    EXPECT_TRUE(QFile::exists(world.userDataFolder() + "Update.dat"));
}

}  // namespace
}  // namespace qv
