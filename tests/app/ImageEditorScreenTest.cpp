// The image editor as a user meets it, for the screenshots: a picture chosen in the gallery of
// supplied pictures, added, keyed in two corners, and a frame of the batch's output. Run under
// xvfb-run with the xcb platform and QV_SCREENSHOT_DIR set; the screen is saved there.
#include "MainWindowTestFakes.h"
#include "app/FileList.h"
#include "app/MainWindow.h"
#include "app/ProgramLook.h"
#include "app/RunEvents.h"
#include "app/Composition.h"
#include "editors/GalleryThumbnails.h"
#include "editors/ImageEditor.h"
#include "core/PreviewSource.h"
#include "editors/TimelineView.h"
#include "editors/WatermarkBrowse.h"
#include "layers/LayerList.h"
#include "output/OptionForm.h"
#include "output/OutputForm.h"
#include "platform/PromptService.h"
#include "platform/Services.h"
#include "platform/WindowPlacement.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace qv {
namespace {

void screenshot(const QString& folder, const char* name)
{
    QTest::qWait(400);  // the window manager places and paints the window
    QProcess::execute("import", {"-window", "root", folder + "/" + name + ".png"});
}

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

TEST(ProgramScreens, ImageEditorWithAKeyedGalleryPictureAndTheOutput)
{
    const QString folder = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "run for the screenshots only";
    test::MainWindowWorld world;
    FakeServices services;
    FakePromptService prompts;
    MainWindowSetup setup = world.setupWithRealEngine();
    ASSERT_TRUE(QFile::link(qEnvironmentVariable("QV_STAGE_DIR") + "/Example", world.programFolder() + "Example"));
    applyProgramLook(*qApp);
    TForm1 form(setup);
    ASSERT_TRUE(form.created());
    const ProgramParts parts = createProgramWindows(form);
    const QString clip = world.temp.filePath("Harbour.mp4");
    ASSERT_TRUE(run("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=3",
                               "-c:v", "libx264", "-pix_fmt", "yuv420p", clip}));
    FileList* list = form.fileList();
    ASSERT_NE(list, nullptr);
    list->addFiles({clip});
    ASSERT_TRUE(test::waitUntil([&] { return !list->busy() && list->count() == 1; }, 60000));

    auto* editor = qobject_cast<TADD_IMAGE_FORM*>(form.windows().imageEditor.data());
    auto* gallery = qobject_cast<Twatermark_browse*>(form.windows().gallery.data());
    ASSERT_TRUE(editor && gallery);
    centreOnScreen(editor);
    editor->show();
    auto pictureIn = [&] { return editor->opened() && !editor->source().busy(); };
    ASSERT_TRUE(test::waitUntil(pictureIn, 30000));

    // "Protection", its third picture chosen.
    QTimer::singleShot(0, gallery, [&] {
        ASSERT_TRUE(test::waitUntil([&] { return gallery->stripComplete(); }));
        QTest::mouseClick(gallery->paintbox1, Qt::LeftButton, {}, QPoint(CellPitch * 2 + CellLeft + 30, 40));
        screenshot(folder, "image-editor-gallery");
        gallery->ok_BUTTON->click();
    });
    editor->YCLButton10->click();
    ASSERT_FALSE(editor->PicturePath.isEmpty());

    // Added, keyed at the bottom right at 0 s and at the top left at 2 s.
    editor->ADD_TEXT_BUTTON->click();
    editor->YCLButton[8]->click();
    editor->ADD_KEY->click();
    editor->Min_BUTTON->click();
    QTest::mouseClick(editor->TimeLine, Qt::LeftButton, {}, QPoint(10 + 100, 46));
    ASSERT_TRUE(test::waitUntil(pictureIn));
    editor->ADD_KEY->click();
    editor->YCLButton[0]->click();
    screenshot(folder, "image-editor");
    editor->close();

    // The batch into MP4, and its picture at 1 s: the watermark half way between its keys.
    auto* output = static_cast<TOutPut_form*>(form.windows().output.data());
    auto* options = static_cast<Toption_form*>(form.windows().options.data());
    const QString out = world.temp.filePath("out");
    QDir().mkpath(out);
    output->profileBox->setCurrentIndex(2);
    output->folderEdit->setText(out);
    options->setAfterDone(0);
    QTimer::singleShot(100, output, [&] { output->startButton->click(); });
    parts.runEvents->RUN_ButtonClick();
    const QString result = out + "/Harbour_(new).mp4";
    ASSERT_TRUE(QFileInfo::exists(result));
    ASSERT_TRUE(run("ffmpeg", {"-v", "error", "-y", "-ss", "1", "-i", result, "-frames:v", "1",
                               folder + "/image-watermark-output.png"}));
}

}  // namespace
}  // namespace qv
