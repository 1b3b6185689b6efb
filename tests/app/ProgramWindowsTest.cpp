// The windows made at start, as the program makes them.
#include "MainWindowTestFakes.h"
#include "app/MainWindow.h"
#include "app/Composition.h"
#include "editors/EditorFrame.h"
#include "editors/ImageEditor.h"
#include "editors/ShapeEditor.h"
#include "editors/WatermarkBrowse.h"
#include "platform/PromptService.h"
#include "platform/Services.h"

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(ProgramWindows, TheGalleryShowsThePicturesBesideTheProgram)
{
    test::MainWindowWorld world;
    FakeServices services;
    FakePromptService prompts;
    MainWindowSetup setup = world.setupWithRealEngine();
    TForm1 form(setup);
    ASSERT_TRUE(form.created());
    // The picture is placed under the program folder before createProgramWindows runs.
    const QString protection = world.programFolder() + "Example/Protection";
    ASSERT_TRUE(QDir().mkpath(protection));
    QImage picture(20, 20, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(protection + "/01.png"));

    createProgramWindows(form);
    auto* gallery = qobject_cast<Twatermark_browse*>(form.windows().gallery.data());
    ASSERT_NE(gallery, nullptr);
    EXPECT_EQ(gallery->parent(), &form);
    gallery->show();
    // The gallery lists exactly the one PNG made above.
    EXPECT_EQ(gallery->PictureFiles, QStringList{protection + "/01.png"});
    gallery->reject();

    // The image editor chooses through that gallery.
    auto* editor = qobject_cast<TADD_IMAGE_FORM*>(form.windows().imageEditor.data());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->parent(), &form);
    // The zero timer clicks the gallery's OK once the editor's button has opened the gallery. The
    // editor then takes the picture's path and its 20-pixel width.
    QTimer::singleShot(0, gallery, [gallery] { gallery->ok_BUTTON->click(); });
    editor->YCLButton10->click();
    EXPECT_EQ(editor->PicturePath, protection + "/01.png");
    EXPECT_EQ(editor->CurrentPicture.width, 20);
}

TEST(ProgramWindows, TheShapeEditorIsMadeOverTheMainWindowsLayers)
{
    test::MainWindowWorld world;
    FakeServices services;
    FakePromptService prompts;
    MainWindowSetup setup = world.setupWithRealEngine();
    TForm1 form(setup);
    ASSERT_TRUE(form.created());
    createProgramWindows(form);
    auto* shapes = qobject_cast<TADD_SIGN_FORM*>(form.windows().shapeEditor.data());
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(shapes->parent(), &form);
    EXPECT_EQ(shapes->windowTitle(), "Shape");
    // Its Add puts the new shape into the list the batch draws.
    QTest::mouseClick(shapes->controls().ADD_Sign_BUTTON, Qt::LeftButton);
    ASSERT_EQ(form.layers().Count(), 1);
    EXPECT_EQ(form.layers().At(0)->Kind, KindShape);
    shapes->reject();
    // Rejecting the editor removes the pointless shape, so the list is empty again.
    EXPECT_EQ(form.layers().Count(), 0);  // closed before its first point: nothing left
}

TEST(ProgramWindows, TheThreeEditorsShareOneZoom)
{
    test::MainWindowWorld world;
    FakeServices services;
    FakePromptService prompts;
    TForm1 form(world.setupWithRealEngine());
    ASSERT_TRUE(form.created());
    const ProgramParts parts = createProgramWindows(form);
    ASSERT_NE(parts.editorZoom, nullptr);
    EXPECT_TRUE(parts.editorZoom->minutesMode());  // minutes when the program starts
    // The editors share one zoom object, so turning off minutes mode here changes all three
    // editors.
    parts.editorZoom->setMinutesMode(false);
    for (QDialog* window : {form.windows().textEditor.data(), form.windows().imageEditor.data(),
                            form.windows().shapeEditor.data()}) {
        auto* editor = dynamic_cast<EditorFrame*>(window);
        ASSERT_NE(editor, nullptr);
        EXPECT_FALSE(editor->minutesMode()) << editor->objectName().toStdString();
    }
}

}  // namespace
}  // namespace qv
