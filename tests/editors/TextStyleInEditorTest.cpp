// The style dialog opened from the real text editor by its Font button: changes go into the
// selected layer as undo steps of the editor, and Cancel after a colour pick brings back the
// layer the dialog opened on, which one more undo takes back.
#include "editors/EditorFrameSupport.h"
#include "editors/ColourSwatch.h"
#include "editors/TextEditor.h"
#include "editors/TextStyleDialog.h"
#include "platform/ChooserService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include "common/WaitUntil.h"

namespace qv::test {
namespace {

TEST(TextStyleInEditor, EachChangeIsOneUndoStepAndCancelBringsBackTheOpeningStyle)
{
    LayerList layers;
    EditorZoom zoom;
    FakePromptService prompts;
    FakeChooserService chooser;
    const QString path = QString::fromStdString(qvtest::h264Mp4());
    EditorContext context{layers, realEngine()};
    context.selectedFile = [&] { return path; };
    context.selectedDuration = [] { return int64_t(3000000); };
    context.closing = [] { return false; };
    context.zoom = &zoom;
    TTEXT_setup_Form style;
    TADD_TEXT_Form form(context);
    form.setStyleDialog(&style);
    form.show();
    ASSERT_TRUE(qv::test::waitUntil([&] { return !form.source().busy(); }));

    form.ADD_TEXT_BUTTON->click();
    auto* text = static_cast<TTextLayer*>(layers.Selected());
    ASSERT_NE(text, nullptr);
    const TMyTEXT_LAYER added = text->Settings;
    QUndoStack& undo = form.undoStack();
    const int before = undo.count();

    chooser.colours = {QColor(0, 128, 255)};
    QTimer::singleShot(0, &style, [&] {
        style.fontsizeBox->setEditText("72");
        QTest::mouseRelease(style.Shape12, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::mouseClick(style.CheckBox14, Qt::LeftButton);
        QTest::mouseClick(style.TEXT3D, Qt::LeftButton);
        QTest::mouseClick(style.TEXTStroke, Qt::LeftButton);  // clears the arc in the same step
        QTest::mouseClick(style.YCLButton1, Qt::LeftButton);
    });
    form.Font_Button->click();
    ASSERT_FALSE(style.isVisible());

    // Five changes and Cancel: six steps, the layer as it was when the dialog opened.
    EXPECT_EQ(undo.count() - before, 6);
    text = static_cast<TTextLayer*>(layers.Selected());
    EXPECT_EQ(text->Settings.FontSize, added.FontSize);
    EXPECT_EQ(text->Settings.TextColor, added.TextColor);
    EXPECT_FALSE(text->Settings.Shadow);
    EXPECT_FALSE(text->Settings.Outline);
    EXPECT_FALSE(text->Settings.ArcText);

    // Undoing Cancel gives the changed style back; undoing the outline step leaves the arc on.
    undo.undo();
    text = static_cast<TTextLayer*>(layers.Selected());
    EXPECT_EQ(text->Settings.FontSize, 72);
    EXPECT_EQ(text->Settings.TextColor, 0xFF8000);
    EXPECT_TRUE(text->Settings.Shadow);
    EXPECT_TRUE(text->Settings.Outline);
    EXPECT_FALSE(text->Settings.ArcText);
    undo.undo();
    text = static_cast<TTextLayer*>(layers.Selected());
    EXPECT_FALSE(text->Settings.Outline);
    EXPECT_TRUE(text->Settings.ArcText);
    // The dialog shows the layer the undo rebuilt.
    EXPECT_TRUE(style.TEXT3D->isChecked());
    EXPECT_FALSE(style.TEXTStroke->isChecked());
}

}  // namespace
}  // namespace qv::test
