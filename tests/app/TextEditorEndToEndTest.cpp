// A text added, styled and keyed in the text editor as a user does it, a mistake undone, then
// burned in by a batch: the output's frames show the text where its keys put it.
#include "BatchEndToEnd.h"
#include "app/Composition.h"
#include "editors/ColourSwatch.h"
#include "core/PreviewSource.h"
#include "editors/TextEditor.h"
#include "editors/TextStyleDialog.h"
#include "editors/TimelineView.h"
#include "platform/ChooserService.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QImage>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QtTest/QTest>

namespace qv {
namespace {

// Saves the screen into QV_SCREENSHOT_DIR (under xvfb-run with the xcb platform); nothing
// otherwise.
void screenshot(const QString& name)
{
    const QString folder = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QTest::qWait(400);  // the window manager places and paints the window
    qvtest::runProgram("import", {"-window", "root", folder + "/" + name + ".png"});
}

// The frame of a file at a time, as grey levels.
QImage greyFrameAt(const QString& file, const QString& seconds)
{
    const QByteArray pgm = runTool("ffmpeg", {"-v", "error", "-ss", seconds, "-i", file, "-frames:v", "1", "-vf",
                                              "format=gray", "-f", "image2pipe", "-c:v", "pgm", "-"});
    return QImage::fromData(pgm, "PGM");
}

// Where the white text begins, in percent of the frame's width (-1 when nothing is white).
double textLeftPercent(const QImage& grey)
{
    for (int x = 0; x < grey.width(); ++x)
        for (int y = 0; y < grey.height(); ++y)
            if (qGray(grey.pixel(x, y)) > 200) return 100.0 * x / grey.width();
    return -1;
}

TEST_F(BatchEndToEnd, ATextKeyedInTheTextEditorMovesInTheOutput)
{
    // Made as the program makes them: the editor takes new layers' style from its dialog.
    auto* editor = new TADD_TEXT_Form(editorContextOf(*form, form->fileList()), form.get());
    auto* style = new TTEXT_setup_Form(form.get());
    editor->setStyleDialog(style);
    form->windows().textEditor = editor;
    form->windows().textStyle = style;
    addFiles({clip("moving.mp4", false, 3)});
    FakeChooserService chooser;
    chooser.colours.push_back(Qt::white);

    // The user's steps in the editor, while it is open.
    bool edited = false, styled = false, undone = false;
    QTimer::singleShot(0, editor, [&] {
        if (!test::waitUntil([&] { return editor->opened() && !editor->source().busy(); }, 20000)) {
            editor->CloseButton->click();
            return;
        }
        editor->Memo1->setPlainText("QUORVEL");
        editor->ADD_TEXT_BUTTON->click();

        // Styled in the style dialog: white, 40 px, bold.
        QTimer::singleShot(0, style, [&] {
            style->fontsizeBox->setEditText("40");
            QTest::mouseClick(style->Shape12, Qt::LeftButton);
            style->checkbox16->click();
            screenshot("text-editor-style");
            styled = true;
            style->ADD_TEXT_BUTTON->click();  // OK
        });
        editor->Font_Button->click();

        // 10 % at 0 s, 60 % at 2 s: keys on the time line in seconds.
        editor->text_x->setValue(10);
        editor->text_y->setValue(50);
        editor->ADD_KEY->click();
        editor->Min_BUTTON->click();
        const QPoint twoSeconds(10 + 100, 20);
        QTest::mouseMove(editor->TimeLine, twoSeconds);
        QTest::mouseClick(editor->TimeLine, Qt::LeftButton, {}, twoSeconds);
        editor->ADD_KEY->click();
        editor->text_x->setValue(60);
        test::waitUntil([&] { return !editor->source().busy(); });
        screenshot("text-editor-keyed");

        // A mistake: the layer deleted; undo brings it back with its keys.
        editor->SpeedButton2->click();
        edited = form->layers().Count() == 0;
        test::waitUntil([&] { return !editor->source().busy(); });
        screenshot("text-editor-deleted");
        // The offscreen platform leaves the closed style dialog active; a screen gives it back.
        QApplication::setActiveWindow(editor);
        editor->SpeedButton2->setFocus();  // the button just pressed
        QTest::keyClick(editor->SpeedButton2, Qt::Key_Z, Qt::ControlModifier);
        undone = form->layers().Count() == 1;
        test::waitUntil([&] { return !editor->source().busy(); });
        screenshot("text-editor-undone");
        editor->CloseButton->click();
    });
    form->controls().addTextButton->click();  // opens the editor and returns when it closes
    ASSERT_TRUE(edited && styled && undone) << edited << styled << undone;

    ASSERT_EQ(form->layers().Count(), 1);
    auto* text = static_cast<TTextLayer*>(form->layers().At(0));
    ASSERT_EQ(text->Keys.size(), 2u);
    EXPECT_EQ(text->Keys[0]->KeyTime, 0);
    EXPECT_DOUBLE_EQ(text->Keys[0]->X, 10);
    EXPECT_EQ(text->Keys[1]->KeyTime, 2000000);
    EXPECT_DOUBLE_EQ(text->Keys[1]->X, 60);
    EXPECT_EQ(text->Settings.TextColor, 0x00FFFFFF);
    EXPECT_EQ(text->Settings.FontSize, 40);
    EXPECT_TRUE(text->Settings.Bold);

    chooseMp4IntoOut(0);
    runBatch([this] { output->startButton->click(); });
    const QString result = out + "/moving_(new).mp4";
    ASSERT_TRUE(QFileInfo::exists(result));
    const QImage start = greyFrameAt(result, "0"), later = greyFrameAt(result, "2");
    ASSERT_FALSE(start.isNull());
    ASSERT_FALSE(later.isNull());
    const double at0 = textLeftPercent(start), at2 = textLeftPercent(later);
    EXPECT_NEAR(at0, 10, 2);
    EXPECT_NEAR(at2, 60, 2);
    EXPECT_NEAR(at2 - at0, 50, 1);

    if (!qEnvironmentVariable("QV_SCREENSHOT_DIR").isEmpty()) {
        const QString folder = qEnvironmentVariable("QV_SCREENSHOT_DIR");
        runTool("ffmpeg", {"-v", "error", "-y", "-i", result, "-vf", "select='eq(n\\,0)+eq(n\\,50)',tile=2x1:padding=8:color=white",
                           "-frames:v", "1", folder + "/text-editor-batch-frames.png"});
    }
}

}  // namespace
}  // namespace qv
