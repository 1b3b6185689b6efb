// A user's session with the shape editor, for the screenshots only (QV_SCREENSHOT_DIR set,
// under xvfb-run with the xcb platform): each of the four kinds drawn with the mouse, one
// reshaped, a second key with the shape moved, an undo, and a picture of the batch's output.
#include "MainWindowTestFakes.h"
#include "app/FileList.h"
#include "app/MainWindow.h"
#include "app/Composition.h"
#include "core/PreviewSource.h"
#include "editors/ShapeEditor.h"
#include "editors/TimelineView.h"
#include "output/OptionForm.h"
#include "output/OutputForm.h"
#include "platform/PromptService.h"
#include "platform/Services.h"
#include "platform/WindowPlacement.h"
#include "widgets/PictureBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace qv {
namespace {

// Waits 400 ms, then grabs the whole root window with the import tool into
// QV_SCREENSHOT_DIR/<name>.png; its exit status is not checked.
void screenshot(const QString& name)
{
    QTest::qWait(400);  // the window manager places and paints the window
    QProcess::execute("import", {"-window", "root", qEnvironmentVariable("QV_SCREENSHOT_DIR") + "/" + name + ".png"});
}

// The user's hand on the shape editor's preview, in frame pixels.
struct Hand {
    TADD_SIGN_FORM* editor;
    // Maps frame pixels to widget coordinates through the preview, so a point lands on the same
    // spot of the frame at any scale.
    QPoint at(QPoint frame) const { return editor->Display->pictureToBox(frame); }
    // QTest::mouseMove takes no held buttons, so the event is built by hand to report a drag.
    void move(QPoint frame, Qt::MouseButtons held = Qt::NoButton) const
    {
        const QPointF p(at(frame));
        QMouseEvent e(QEvent::MouseMove, p, editor->Display->mapToGlobal(p), Qt::NoButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(editor->Display, &e);
    }
    void click(QPoint frame, Qt::MouseButton button = Qt::LeftButton) const
    {
        // The pointer is moved first so that the editor sees it over the point before the press.
        move(frame);
        QTest::mouseClick(editor->Display, button, {}, at(frame));
    }
    void drag(QPoint from, QPoint to) const
    {
        move(from);
        QTest::mousePress(editor->Display, Qt::LeftButton, {}, at(from));
        // Four moves at quarter steps; from (40, 300) to (40, 340) they go through (40, 310), (40,
        // 320), (40, 330) and (40, 340).
        for (int i = 1; i <= 4; ++i) move(from + (to - from) * i / 4, Qt::LeftButton);
        QTest::mouseRelease(editor->Display, Qt::LeftButton, {}, at(to));
    }
    void draw(QRadioButton* kind, std::initializer_list<QPoint> points) const
    {
        QTest::mouseClick(kind, Qt::LeftButton);
        QTest::mouseClick(editor->controls().ADD_Sign_BUTTON, Qt::LeftButton);
        for (QPoint p : points) click(p);
        // A kind still collecting after all its points is ended with a right click on the last
        // point.
        if (editor->editing().collecting()) click(*std::prev(points.end()), Qt::RightButton);
    }
};

TEST(ShapeEditorScreens, FourKindsReshapedKeyedUndoneAndInTheOutput)
{
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) GTEST_SKIP() << "ffmpeg makes the clip";
    if (qEnvironmentVariable("QV_SCREENSHOT_DIR").isEmpty()) GTEST_SKIP() << "run for the screenshots only";
    test::MainWindowWorld world;
    FakeServices services;
    FakePromptService prompts;
    // A real engine, unlike the scripted one, is needed to write the output clip.
    TForm1 form(world.setupWithRealEngine());
    ASSERT_TRUE(form.created());
    createProgramWindows(form);
    const QString videos = world.temp.filePath("Videos");
    const QString out = world.temp.filePath("Out");
    QDir().mkpath(videos);
    QDir().mkpath(out);
    const QString clip = videos + "/Harbour.mp4";
    // A 640 x 360, 25 fps, three-second test clip, so every frame point below lies inside the
    // frame and the clip is long enough for a key at 1.5 s.
    QProcess::execute("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=3",
                                 "-c:v", "libx264", "-pix_fmt", "yuv420p", clip});
    FileList* list = form.fileList();
    ASSERT_NE(list, nullptr);
    list->addFiles({clip});
    ASSERT_TRUE(test::waitUntil([&] { return !list->busy() && list->count() == 1; }, 60000));
    centreOnScreen(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    auto* editor = qobject_cast<TADD_SIGN_FORM*>(form.windows().shapeEditor.data());
    ASSERT_NE(editor, nullptr);
    bool drawn = false;
    // The shot runs inside openEditor's showing. A failed ASSERT returns only from the lambda,
    // which leaves drawn false for the check after openEditor.
    QTimer::singleShot(300, editor, [&] {
        ASSERT_TRUE(test::waitUntil([&] { return editor->opened() && !editor->source().busy(); }, 30000));
        const Hand hand{editor};
        ShapeControls& c = editor->controls();
        QTest::mouseClick(editor->Min_BUTTON, Qt::LeftButton);  // seconds on the time line
        QTest::mouseClick(c.line_arrow, Qt::LeftButton);
        c.line_arrow_size->setValue(24);
        c.LINE_WIDTH->setValue(4);
        hand.draw(c.line_radio, {{40, 300}, {160, 220}, {260, 280}});
        hand.draw(c.BZ_RADIO, {{320, 60}, {420, 200}, {520, 40}, {600, 160}});
        QTest::mouseClick(c.R_RADIO, Qt::LeftButton);
        QTest::mouseClick(c.R_FILL, Qt::LeftButton);  // enabled once its kind is chosen
        hand.draw(c.R_RADIO, {{40, 40}, {200, 150}});
        hand.draw(c.CIR_RADIO, {{380, 220}, {560, 330}});
        screenshot("shape-editor-four-kinds");

        // (120, 40) lies on the top edge of the rectangle from (40, 40) to (200, 150), and (200,
        // 150) is its corner.
        hand.click({120, 40});                   // picks the rectangle on its top side
        hand.drag({200, 150}, {250, 190});       // and pulls its corner
        screenshot("shape-editor-reshaped");

        // The circle's box spans y 220 to 330, so (380, 275) is the middle of its left side.
        hand.click({380, 275});                  // picks the circle on its left side
        QTest::mouseClick(editor->ADD_KEY, Qt::LeftButton);
        QTest::mouseMove(editor->TimeLine, QPoint(85, 20));
        QTest::mouseClick(editor->TimeLine, Qt::LeftButton, {}, QPoint(85, 20));
        test::waitUntil([&] { return !editor->source().busy(); }, 30000);
        QTest::mouseClick(editor->ADD_KEY, Qt::LeftButton);
        hand.drag({380, 275}, {230, 275});       // at 1.5 s the circle stands further left
        screenshot("shape-editor-second-key");

        hand.drag({40, 300}, {40, 340});         // a slip of the hand ...
        editor->undo();                          // ... taken back
        screenshot("shape-editor-undone");
        // Four layers after the undo show that only the slip was taken back.
        drawn = form.layers().Count() == 4;
        editor->close();
    });
    form.openEditor(editor);
    ASSERT_TRUE(drawn);

    auto* output = static_cast<TOutPut_form*>(form.windows().output.data());
    auto* options = static_cast<Toption_form*>(form.windows().options.data());
    ASSERT_NE(output, nullptr);
    output->profileBox->setCurrentIndex(2);  // MP4
    output->folderEdit->setText(out);
    options->setAfterDone(0);
    // The output window's start is clicked from inside the showing that the main start button
    // opens.
    QTimer::singleShot(300, output, [&] { output->startButton->click(); });
    form.controls().startButton->click();
    const QString result = out + "/Harbour_(new).mp4";
    // The output is named after the clip with _(new).mp4 added.
    ASSERT_TRUE(QFileInfo::exists(result));
    // Frames at 0.2 s and 2.0 s fall before and after the second key at 1.5 s.
    for (const char* at : {"0.2", "2.0"})
        QProcess::execute("ffmpeg", {"-nostdin", "-v", "error", "-y", "-ss", at, "-i", result, "-frames:v", "1",
                                     qEnvironmentVariable("QV_SCREENSHOT_DIR") + "/shape-batch-output-at-" + at + "s.png"});
}

}  // namespace
}  // namespace qv
