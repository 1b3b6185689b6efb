// The program's windows as a new user first meets them: the main window with four files, the
// About window and the first opening of the output window, all in the program's one look. With
// QV_SCREENSHOT_DIR set (under xvfb-run with the xcb platform) the screen is saved there at
// each step.
#include "MainWindowTestFakes.h"
#include "app/FileList.h"
#include "app/MainWindow.h"
#include "app/ProgramLook.h"
#include "app/RunEvents.h"
#include "app/Composition.h"
#include "output/OutputForm.h"
#include "platform/PromptService.h"
#include "platform/Services.h"
#include "platform/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace qv {
namespace {

// Does nothing unless QV_SCREENSHOT_DIR is set. Otherwise it waits 400 ms and has the import tool
// grab the whole root window as folder/name.png; the tool's exit status is ignored.
void screenshot(const char* name)
{
    const QString folder = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QTest::qWait(400);  // the window manager places and paints the window
    QProcess::execute("import", {"-window", "root", folder + "/" + name + ".png"});
}

// Makes a 2 s clip at 25 fps from a lavfi source with a sine tone, overwriting any file already
// there. It waits up to 60 s and returns the path whether or not ffmpeg succeeded, so the list
// count check later catches a failed clip.
QString makeClip(const QString& folder, const QString& name, const QString& source)
{
    const QString path = folder + "/" + name;
    QProcess p;
    p.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", source + ":r=25:d=2", "-f", "lavfi",
                       "-i", "sine=d=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", path});
    p.waitForFinished(60000);
    return path;
}

TEST(ProgramScreens, MainWindowWithFourFilesAboutAndTheOutputWindow)
{
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) GTEST_SKIP() << "ffmpeg makes the clips";
    if (qEnvironmentVariable("QV_SCREENSHOT_DIR").isEmpty()) GTEST_SKIP() << "run for the screenshots only";
    test::MainWindowWorld world;
    FakeServices services;
    FakePromptService prompts;  // the "no changes" question is answered Ok
    MainWindowSetup setup = world.setupWithRealEngine();  // makes the program folder
    // programFolder() ends in a slash, so the file name is appended directly.
    QFile::copy(qEnvironmentVariable("QV_SOURCE_DIR") + "/data/License.txt", world.programFolder() + "License.txt");
    applyProgramLook(*qApp);
    TForm1 form(setup);
    ASSERT_TRUE(form.created());
    // The parts are kept because runEvents is used later to open the output window.
    const ProgramParts parts = createProgramWindows(form);
    const QString videos = world.temp.filePath("Videos");
    QDir().mkpath(videos);
    const QStringList clips{makeClip(videos, "Harbour at dusk.mp4", "testsrc2=s=1280x720"),
                            makeClip(videos, "Interview take 2.mp4", "smptehdbars=s=1280x720"),
                            makeClip(videos, "Product turntable.mp4", "smptebars=s=640x480"),
                            makeClip(videos, "Odd size sample.mp4", "testsrc=s=334x188")};
    FileList* list = form.fileList();
    ASSERT_NE(list, nullptr);
    list->addFiles(clips);
    ASSERT_TRUE(test::waitUntil([&] { return !list->busy() && list->count() == 4; }, 60000));
    centreOnScreen(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    screenshot("main-window-four-files");

    QDialog* about = form.windows().about;
    ASSERT_NE(about, nullptr);
    bool aboutComplete = false;
    // The timer is armed before the menu action opens the window. The timer fires while the window
    // is open, checks the logo, licence and libraries, takes a screenshot, and accepts the window
    // so trigger() returns.
    QTimer::singleShot(100, about, [&] {
        aboutComplete = about->findChild<QLabel*>("logoLabel") &&
                        about->findChild<QPlainTextEdit*>("licenceBox") &&
                        about->findChild<QPlainTextEdit*>("librariesBox")->toPlainText().contains("libavcodec");
        screenshot("about-window");
        about->accept();
    });
    form.menu().about->trigger();
    EXPECT_TRUE(aboutComplete);

    auto* output = static_cast<TOutPut_form*>(form.windows().output.data());
    ASSERT_NE(output, nullptr);
    QRect outputFrame;
    // Records the output window's frame while it is open, then closes it so RUN_ButtonClick
    // returns.
    QTimer::singleShot(100, output, [&] {
        outputFrame = output->frameGeometry();
        screenshot("output-window-first-opening");
        output->close();
    });
    parts.runEvents->RUN_ButtonClick();
    ASSERT_TRUE(outputFrame.isValid());
    const QRect screen = form.screen()->availableGeometry();
    // The output window must lie inside the available screen area and be centred horizontally on
    // the main window, within 2 pixels.
    EXPECT_TRUE(screen.contains(outputFrame)) << outputFrame.y() << " " << outputFrame.height();
    EXPECT_LE(std::abs(outputFrame.center().x() - form.frameGeometry().center().x()), 2);
}

}  // namespace
}  // namespace qv
