// The text editor driven through its real widgets offscreen over the shared frame: adding a
// text with the style dialog's values, the presets, picking and dragging in the preview, the
// scrolling tip, auto size, the tile gap knob and undo.
#include "editors/EditorFrameSupport.h"
#include "editors/EditorLayerList.h"
#include "editors/TextEditor.h"
#include "editors/TextStyleDialog.h"
#include "core/Template.h"
#include "layers/LayerLimits.h"
#include "platform/Settings.h"
#include "platform/UserData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include "common/WaitUntil.h"

namespace qv::test {
namespace {

// 640 × 480 so that the presets' figures are those of a common frame.
std::string vgaClip()
{
    // Generates a 2-second, 25 fps, mid-grey 640 × 480 clip with ffmpeg's lavfi colour source,
    // encoded with x264 in yuv420p with a keyframe every 25 frames.
    return qvtest::fixture("vga.mp4", {"-f", "lavfi", "-i", "color=c=0x303030:s=640x480:r=25:d=2", "-c:v",
                                       "libx264", "-pix_fmt", "yuv420p", "-g", "25"});
}

// The editor with the frame's services the tests look through.
class TextForm : public TADD_TEXT_Form {
public:
    using TADD_TEXT_Form::TADD_TEXT_Form;
    using EditorFrame::frameSize;
    using EditorFrame::frameToControl;
    using EditorFrame::refreshPreview;
};

struct TextEditorWindow {
    // By default the window uses the shared 320 × 240 clip with a duration of 3,000,000
    // microseconds. The editor is built but not shown until open is called.
    explicit TextEditorWindow(std::string file = qvtest::h264Mp4(), int64_t durationUs = 3000000)
        : path(QString::fromStdString(file)), duration(durationUs)
    {
        EditorContext context{layers, realEngine()};
        context.selectedFile = [this] { return path; };
        context.selectedDuration = [this] { return duration; };
        context.closing = [] { return false; };
        context.zoom = &zoom;
        form = std::make_unique<TextForm>(context);
        style = std::make_unique<TTEXT_setup_Form>();
        // The window owns the style dialog, and the editor reads the new-text style from it.
        form->setStyleDialog(style.get());
    }
    ~TextEditorWindow()
    {
        // The editor goes first so it never outlives the style dialog it was given.
        form.reset();
        style.reset();
    }

    void open()
    {
        form->show();
        // Waits with waitUntil's default timeout for the source to finish decoding, then requires
        // the file to be open.
        ASSERT_TRUE(qv::test::waitUntil([&] { return !form->source().busy(); }));
        ASSERT_TRUE(form->opened());
    }
    void settle() { ASSERT_TRUE(qv::test::waitUntil([&] { return !form->source().busy(); })); }

    // A white 40 px text at a place whose anchor is a whole frame pixel.
    TTextLayer* addText(double x = 25, double y = 50)
    {
        // Add makes the new text the selected layer.
        form->ADD_TEXT_BUTTON->click();
        TTextLayer* text = selectedText();
        form->text_x->setValue(x);
        form->text_y->setValue(y);
        // The face, size and colour are set directly so that its bounds are the same on every run.
        text->Settings.FontName = "Liberation Sans";
        text->Settings.FontSize = 40;
        text->Settings.TextColor = 0x00FFFFFF;
        // Clearing the undo stack lets each test count only its own steps.
        form->undoStack().clear();
        // The refresh draws the text, so Bounds describe it with the new face and size.
        refresh();
        return text;
    }
    TTextLayer* selectedText() const { return static_cast<TTextLayer*>(layers.Selected()); }
    void refresh() { form->refreshPreview(); }

    QWidget* display() const { return form->Display; }
    QPoint controlOf(QPoint framePoint) const { return form->frameToControl(framePoint); }

    // Mouse on the preview, in frame pixels.
    void press(QPoint at)
    {
        // Moving first lets the hover cursor and pick state update before the press.
        QTest::mouseMove(display(), controlOf(at));
        QTest::mousePress(display(), Qt::LeftButton, {}, controlOf(at));
    }
    void dragTo(QPoint at, Qt::KeyboardModifiers mods = {})
    {
        const QPointF c(controlOf(at));
        // A raw event carries the held left button and the modifiers, which a plain QTest move
        // would not.
        QMouseEvent move(QEvent::MouseMove, c, display()->mapToGlobal(c), Qt::NoButton, Qt::LeftButton, mods);
        QCoreApplication::sendEvent(display(), &move);
    }
    void release(QPoint at) { QTest::mouseRelease(display(), Qt::LeftButton, {}, controlOf(at)); }

    QString path;
    int64_t duration;
    LayerList layers;
    EditorZoom zoom;
    FakePromptService prompts;
    std::unique_ptr<TTEXT_setup_Form> style;
    std::unique_ptr<TextForm> form;
};

TEST(TextEditorWindow, AddTakesTheStyleDialogsColourFaceSizeAndGap)
{
    TextEditorWindow w;
    w.open();
    TextForm& f = *w.form;
    EXPECT_EQ(f.objectName(), "TADD_TEXT_Form");
    EXPECT_EQ(f.windowTitle(), "Text Watermark");
    EXPECT_EQ(f.Memo1->toPlainText(), "NEW TEXT WATERMARK");

    // The dialog shows a styled layer; Add takes its colour, face, size and gap, nothing else.
    TTextLayer* styled = whiteTextLayer();
    styled->Settings.TextColor = 0x00336699;
    styled->Settings.FillColor = 0x00112233;
    styled->Settings.FontName = "Liberation Serif";
    styled->Settings.LineGap = -7;
    styled->Settings.Bold = true;
    styled->Settings.ShadowOffset = 9;
    w.style->showLayer(*styled);
    // The layer is freed before Add, so Add has to read these values from the dialog rather than
    // from this layer.
    styled->FreeLayer();
    w.style->fontsizeBox->setEditText("");  // not a number: Add takes 18
    f.Memo1->setPlainText("first\nsecond");
    f.ADD_TEXT_BUTTON->click();

    ASSERT_EQ(w.layers.Count(), 1);
    auto* text = static_cast<TTextLayer*>(w.layers.At(0));
    EXPECT_EQ(text->Lines, QStringList({"first", "second"}));
    const TMyTEXT_LAYER& s = text->Settings;
    EXPECT_EQ(s.TextColor, 0x00336699);
    EXPECT_EQ(s.FillColor, 0x00112233);
    EXPECT_EQ(s.FontName, "Liberation Serif");
    EXPECT_EQ(s.FontSize, 18);
    EXPECT_EQ(s.LineGap, -7);
    // The place is random within 10 to 49 % across and 30 to 69 % down.
    EXPECT_GE(s.X, 10);
    EXPECT_LE(s.X, 49);
    EXPECT_GE(s.Y, 30);
    EXPECT_LE(s.Y, 69);
    EXPECT_EQ(s.Opacity, 255);
    // Bold and the shadow offset are not taken from the dialog; the new record keeps its own
    // defaults.
    EXPECT_FALSE(s.Bold);
    EXPECT_EQ(s.ShadowOffset, 2);
    EXPECT_EQ(s.ArcFrom, 180);
    EXPECT_EQ(s.ArcTo, -179);
    EXPECT_EQ(s.BandLength, 200);
    EXPECT_EQ(s.ScrollSpeed, 50);
    EXPECT_EQ(s.SelectedKey, -1);  // the time line was repainted
    EXPECT_EQ(f.text_x->value(), s.X);
    EXPECT_EQ(f.text_y->value(), s.Y);

    // A second one goes on top and is selected.
    w.style->fontsizeBox->setEditText("36");
    f.ADD_TEXT_BUTTON->click();
    ASSERT_EQ(w.layers.Count(), 2);
    EXPECT_EQ(w.layers.SelectedLayer, 0);
    EXPECT_EQ(f.layer_list->count(), 2);
    EXPECT_EQ(f.layer_list->currentRow(), 0);
    EXPECT_EQ(static_cast<TTextLayer*>(w.layers.At(0))->Settings.FontSize, 36);
    EXPECT_EQ(w.layers.At(1), text);
}

TEST(TextEditorWindow, CentrePresetOnA640By480Frame)
{
    TextEditorWindow w(vgaClip(), 2000000);
    w.open();
    TTextLayer* text = w.addText(10, 20);
    ASSERT_EQ(w.form->frameSize(), QSize(640, 480));

    // The block measured by the last draw decides.
    text->Settings.BlockWidth = 200;
    text->Settings.BlockHeight = 40;
    text->Settings.LineHeight = 40;
    // YCLButton[4] is the fifth preset, the centre.
    w.form->YCLButton[4]->click();
    EXPECT_EQ(text->Settings.X, 34);
    EXPECT_EQ(text->Settings.Y, 54);
    EXPECT_EQ(w.form->text_x->value(), 34);
    EXPECT_EQ(w.form->text_y->value(), 54);
    EXPECT_EQ(w.form->undoStack().count(), 1);  // both boxes, one step

    // With the block as the text really draws, the centre preset puts it in the middle.
    w.form->YCLButton[4]->click();
    const TRect& b = text->Settings.Bounds;
    // The middle must be within 1 % of the width across and 3 % of the height down.
    EXPECT_NEAR((b.Left + b.Right) / 2.0, 320, 640 * 0.01);
    EXPECT_NEAR((b.Top + b.Bottom) / 2.0, 240, 480 * 0.03);
}

TEST(TextEditorWindow, ShiftDragKeepsToTheAxisOfTheLargerDistance)
{
    TextEditorWindow w;
    w.open();
    const QSize frame = w.form->frameSize();
    ASSERT_EQ(frame, QSize(320, 240));
    TTextLayer* text = w.addText(25, 50);  // anchor at (80, 120)
    const QPoint grab(90, 110);            // on the text, right of and above the anchor
    const TRect& b = text->Settings.Bounds;
    ASSERT_TRUE(b.Left <= grab.x() && grab.x() <= b.Right && b.Top <= grab.y() && grab.y() <= b.Bottom);

    // The Shift drag begins where the first move with Shift is; the mouse has not gone anywhere yet.
    w.press(grab);
    // This first Shift move, made at the grab point itself, sets where the constrained drag
    // starts.
    w.dragTo(grab, Qt::ShiftModifier);
    // 30 across against 10 down, so only X changes: (80 + 30) / 320 × 100 = 34.375, while Y stays
    // 50.
    w.dragTo(grab + QPoint(30, 10), Qt::ShiftModifier);
    w.release(grab + QPoint(30, 10));
    EXPECT_DOUBLE_EQ(text->Settings.X, (80 + 30) / 320.0 * 100);
    EXPECT_DOUBLE_EQ(text->Settings.Y, 50);

    // More down than across: only down.
    const QPoint again(grab + QPoint(30, 0));
    w.press(again);
    // This time it is 20 down against 5 across, so only Y changes: (120 + 20) / 240 × 100 ≈ 58.33.
    w.dragTo(again, Qt::ShiftModifier);
    w.dragTo(again + QPoint(-5, 20), Qt::ShiftModifier);
    w.release(again + QPoint(-5, 20));
    EXPECT_DOUBLE_EQ(text->Settings.X, (80 + 30) / 320.0 * 100);
    EXPECT_DOUBLE_EQ(text->Settings.Y, (120 + 20) / 240.0 * 100);
    // Releasing the button ends the constrained drag.
    EXPECT_FALSE(w.form->ShiftDragStarted);
}

TEST(TextEditorWindow, PressPicksTheTopmostTextUnderTheMouseAndDragsIt)
{
    TextEditorWindow w;
    w.open();
    TTextLayer* lower = w.addText(10, 30);
    TTextLayer* upper = w.addText(10, 80);
    ASSERT_EQ(w.layers.SelectedLayer, 0);
    const TRect lb = lower->Settings.Bounds;
    // The middle of the lower text's bounds, where the upper text does not reach.
    const QPoint onLower((lb.Left + lb.Right) / 2, (lb.Top + lb.Bottom) / 2);

    // Hovering over a text shows the move cursor; over nothing the default one.
    QTest::mouseMove(w.display(), w.controlOf(onLower));
    EXPECT_EQ(w.display()->cursor().shape(), Qt::SizeAllCursor);
    QTest::mouseMove(w.display(), w.controlOf(QPoint(310, 5)));
    EXPECT_EQ(w.display()->cursor().shape(), Qt::ArrowCursor);

    w.press(onLower);
    EXPECT_EQ(w.layers.SelectedLayer, 1);
    EXPECT_EQ(w.form->layer_list->currentRow(), 1);
    w.dragTo(onLower + QPoint(16, 12));
    w.release(onLower + QPoint(16, 12));
    // The lower text's anchor is 10 % of 320 = 32 and 30 % of 240 = 72; adding the (16, 12) drag
    // gives 48 and 84 frame pixels.
    EXPECT_DOUBLE_EQ(lower->Settings.X, (32 + 16) / 320.0 * 100);
    EXPECT_DOUBLE_EQ(lower->Settings.Y, (72 + 12) / 240.0 * 100);
    EXPECT_DOUBLE_EQ(upper->Settings.X, 10);
    // The box shows the value rounded, so it is compared within 0.005.
    EXPECT_NEAR(w.form->text_x->value(), lower->Settings.X, 0.005);

    // The whole drag is one step.
    ASSERT_EQ(w.form->undoStack().count(), 1);
    w.form->undo();
    // The layer is read again from the list after undo.
    auto* restored = static_cast<TTextLayer*>(w.layers.At(1));
    EXPECT_DOUBLE_EQ(restored->Settings.X, 10);
    EXPECT_DOUBLE_EQ(restored->Settings.Y, 30);

    // A press beside every text selects nothing and moves nothing.
    const int selected = w.layers.SelectedLayer;
    w.press(QPoint(310, 5));
    w.dragTo(QPoint(300, 20));
    w.release(QPoint(300, 20));
    EXPECT_EQ(w.layers.SelectedLayer, selected);
    EXPECT_EQ(w.form->undoStack().count(), 1);
}

TEST(TextEditorWindow, WithOthersFrozenAClickOnAnotherTextSelectsAndMovesNothing)
{
    TextEditorWindow w;
    w.open();
    TTextLayer* lower = w.addText(10, 30);
    w.addText(10, 80);
    w.form->lock_1->click();
    // With the lock ticked, the editor reports that the other texts are frozen.
    ASSERT_TRUE(w.form->freezeOthers());
    const TRect lb = lower->Settings.Bounds;
    const QPoint onLower((lb.Left + lb.Right) / 2, (lb.Top + lb.Bottom) / 2);
    w.press(onLower);
    w.dragTo(onLower + QPoint(16, 12));
    w.release(onLower + QPoint(16, 12));
    // The upper text stays selected, the lower one does not move, and no step is recorded.
    EXPECT_EQ(w.layers.SelectedLayer, 0);
    EXPECT_DOUBLE_EQ(lower->Settings.X, 10);
    EXPECT_EQ(w.form->undoStack().count(), 0);
}

TEST(TextEditorWindow, TiledTextCannotBePickedButItsBoxesStillWrite)
{
    TextEditorWindow w;
    w.open();
    TTextLayer* text = w.addText(25, 50);
    const TRect b = text->Settings.Bounds;
    const QPoint on((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2);
    // Index 1 of the tile box turns Tile on.
    w.form->TITLE_box->setCurrentIndex(1);
    EXPECT_TRUE(text->Settings.Tile);
    w.press(on);
    w.dragTo(on + QPoint(20, 20));
    w.release(on + QPoint(20, 20));
    // The drag over the tiled text moves nothing, while the box still writes X.
    EXPECT_DOUBLE_EQ(text->Settings.X, 25);
    w.form->text_x->setValue(40);
    EXPECT_DOUBLE_EQ(text->Settings.X, 40);
}

// Tile goes on only while the template can take one more tiled layer; past that the user is
// told why and the box shows what the layer is. A layer with Tile on only in a key counts too.
TEST(TextEditorWindow, TileIsRefusedPastTheTiledLayersATemplateHolds)
{
    TextEditorWindow w;
    w.open();
    TTextLayer* keyed = w.addText();
    // Adds a key that copies the settings and has Tile on only in the key, so this layer counts as
    // tiled.
    keyed->Keys.push_back(std::make_unique<TMyTEXT_LAYER>(keyed->Settings));
    keyed->Keys.back()->Tile = true;
    // The keyed text plus the texts tiled in this loop fill the budget, leaving no room for one
    // more.
    for (int i = 1; i < limits::TiledLayerBudget / limits::TiledTextWeight; ++i) {
        w.addText();
        w.form->TITLE_box->setCurrentIndex(1);
        ASSERT_TRUE(w.selectedText()->Settings.Tile);
    }
    TTextLayer* over = w.addText();
    // The step count is saved to show that the refusal records no step.
    const int steps = w.form->undoStack().count();
    w.form->TITLE_box->setCurrentIndex(1);
    EXPECT_FALSE(over->Settings.Tile);
    EXPECT_EQ(w.form->TITLE_box->currentIndex(), 0);
    EXPECT_EQ(w.form->undoStack().count(), steps);
    ASSERT_EQ(w.prompts.shown.size(), 1u);
    EXPECT_TRUE(w.prompts.shown[0].text.contains(QStringLiteral("as many tiled layers as a template can take")))
        << w.prompts.shown[0].text.toStdString();

    // Turning the key's Tile off frees a place, so Tile then goes on without a prompt.
    keyed->Keys.back()->Tile = false;
    w.form->TITLE_box->setCurrentIndex(1);
    EXPECT_TRUE(over->Settings.Tile);
    EXPECT_EQ(w.prompts.shown.size(), 1u);
}

// Add stops at the layers a template can hold, telling the user why, so that what the editors
// make can always be saved.
TEST(TextEditorWindow, AddIsRefusedPastTheLayersATemplateHolds)
{
    TextEditorWindow w;
    w.open();
    // All MostLayers adds succeed without a prompt; the next one is refused with an explanation.
    for (int i = 0; i < limits::MostLayers; ++i) w.form->ADD_TEXT_BUTTON->click();
    ASSERT_EQ(w.layers.Count(), limits::MostLayers);
    EXPECT_TRUE(w.prompts.shown.empty());
    w.form->ADD_TEXT_BUTTON->click();
    EXPECT_EQ(w.layers.Count(), limits::MostLayers);
    ASSERT_EQ(w.prompts.shown.size(), 1u);
    EXPECT_TRUE(w.prompts.shown[0].text.contains(QStringLiteral("as many layers as a template can take")))
        << w.prompts.shown[0].text.toStdString();
}

TEST(TextEditorWindow, ArrowKeysNudgeTheSelectedTextAFramePixel)
{
    TextEditorWindow w;
    w.open();
    TTextLayer* text = w.addText(25, 50);
    w.display()->setFocus();
    // Each key moves the text one frame pixel: 80 → 81 across, and Up takes 120 → 119. Each nudge
    // is its own undo step.
    QTest::keyClick(w.display(), Qt::Key_Right);
    QTest::keyClick(w.display(), Qt::Key_Up);
    EXPECT_DOUBLE_EQ(text->Settings.X, 81 / 320.0 * 100);
    EXPECT_DOUBLE_EQ(text->Settings.Y, 119 / 240.0 * 100);
    EXPECT_EQ(w.form->undoStack().count(), 2);
}

TEST(TextEditorWindow, PositionBoxesWriteTheSelectedKeyToo)
{
    TextEditorWindow w;
    w.open();
    TTextLayer* text = w.addText(25, 50);
    // Adding a key creates key 0 and selects it, so the box writes both the key and the settings.
    w.form->ADD_KEY->click();
    ASSERT_EQ(text->Keys.size(), 1u);
    ASSERT_EQ(text->Settings.SelectedKey, 0);
    w.form->text_x->setValue(33);
    EXPECT_DOUBLE_EQ(text->Keys[0]->X, 33);
    EXPECT_DOUBLE_EQ(text->Settings.X, 33);
}

// The settings file of a test's own folder, and the program's back afterwards.
struct OwnSettingsFolder {
    // Points the user data folder at a temporary folder; the destructor puts back the folders
    // saved at construction.
    OwnSettingsFolder() { appFolders().userDataFolder = folder.path() + "/"; }
    ~OwnSettingsFolder() { appFolders() = saved; }
    AppFolders saved = currentAppFolders();
    QTemporaryDir folder;
};

TEST(TextEditorWindow, ScrollTipShowsOncePerUser)
{
    OwnSettingsFolder settings;
    {
        TextEditorWindow w;
        w.open();
        TTextLayer* text = w.addText();
        // CheckBox14 turns scrolling on, which shows the tip the first time.
        w.form->CheckBox14->click();
        ASSERT_EQ(w.prompts.shown.size(), 1u);
        EXPECT_EQ(w.prompts.shown[0].caption, "Tips");
        EXPECT_EQ(w.prompts.shown[0].text,
                  "After activated the \"Scrolling\" function, you will can not \n"
                  "use \"Tile\" and \"Distorted Text\" function.");
        EXPECT_TRUE(text->Settings.Scroll);
        // Once shown, the tip is recorded as "1" in the settings file.
        EXPECT_EQ(Settings().scrollTip(), "1");
        w.form->CheckBox14->click();
        EXPECT_FALSE(text->Settings.Scroll);
        w.form->CheckBox14->click();
        // Turning scrolling on again in the same window shows no second tip.
        EXPECT_EQ(w.prompts.shown.size(), 1u);
    }
    // A later run of the program shows it no more.
    TextEditorWindow later;
    later.open();
    later.addText();
    later.form->CheckBox14->click();
    EXPECT_TRUE(later.prompts.shown.empty());
}

TEST(TextEditorWindow, AutoSizeRatiosAlsoWhenClearing)
{
    TextEditorWindow w;
    w.open();
    TTextLayer* text = w.addText();
    text->Settings.LineGap = 12;
    w.form->AutoSizeCheck->click();
    EXPECT_TRUE(text->Settings.AutoSize);
    // Ticking the box sets the ratios to 40 / 320 and 12 / 240 for this frame.
    EXPECT_DOUBLE_EQ(text->Settings.FontRatio, 40.0 / 320);
    EXPECT_DOUBLE_EQ(text->Settings.GapRatio, 12.0 / 240);

    text->Settings.FontSize = 64;
    // Clearing the box also recomputes the ratios, now from the size 64 set directly: 64 / 320.
    w.form->AutoSizeCheck->click();
    EXPECT_FALSE(text->Settings.AutoSize);
    EXPECT_DOUBLE_EQ(text->Settings.FontRatio, 64.0 / 320);

    // The style dialog changes the size with the box ticked: it stays ticked, ratios follow.
    w.form->AutoSizeCheck->click();
    // An edit from the style dialog while the box is ticked keeps it ticked and recomputes the
    // ratio from the new size.
    w.style->fontsizeBox->setEditText("48");
    EXPECT_TRUE(w.form->AutoSizeCheck->isChecked());
    EXPECT_EQ(text->Settings.FontSize, 48);
    EXPECT_DOUBLE_EQ(text->Settings.FontRatio, 48.0 / 320);
}

TEST(TextEditorWindow, TileGapKnobAndItsResetAtOpening)
{
    TextEditorWindow w;
    w.open();
    // At opening the knob rests at 639, with gap 0 shown.
    EXPECT_EQ(w.form->TITLE_JD->x(), 639);
    EXPECT_EQ(w.form->Label9->text(), "0");
    TTextLayer* text = w.addText();
    const struct {
        int left, gap;
    } cases[] = {{711, 100}, {675, 50}, {639, 0}, {800, 100}};
    for (const auto& c : cases) {
        FrameWindow::dragKnob(w.form->TITLE_JD, c.left);
        EXPECT_EQ(text->Settings.TileGap, c.gap) << c.left;
        EXPECT_EQ(w.form->Label9->text(), QString::number(c.gap));
    }
    // Showing the layer again puts the knob where its gap is.
    text->Settings.TileGap = 50;
    // Closing and showing the window again sets the knob from the selected layer's gap: 50 puts it
    // at 639 + 36 = 675.
    w.form->layer_list->setCurrentRow(0);
    w.form->close();
    w.form->show();
    w.settle();
    EXPECT_EQ(w.form->TITLE_JD->x(), 639 + 36);
    EXPECT_EQ(w.form->Label9->text(), "50");
}

TEST(TextEditorWindow, TypedScrollDirectionIsNoItem)
{
    TextEditorWindow w;
    w.open();
    TTextLayer* text = w.addText();
    // Index 1 is Vertical.
    w.form->SCROLL_HVBox->setCurrentIndex(1);
    EXPECT_EQ(text->Settings.ScrollDirection, 1);
    w.form->SCROLL_HVBox->lineEdit()->clear();
    // Typed text that matches no item sets the direction to −1.
    QTest::keyClicks(w.form->SCROLL_HVBox->lineEdit(), "Diagonal");
    EXPECT_EQ(text->Settings.ScrollDirection, -1);
}

TEST(TextEditorWindow, UndoOfATextEditBringsBackTheTextAndTheMemo)
{
    TextEditorWindow w;
    w.open();
    // The memo text at the time of Add becomes the new text's lines.
    w.form->Memo1->setPlainText("BEFORE");
    TTextLayer* text = w.addText();
    ASSERT_EQ(text->Lines, QStringList({"BEFORE"}));
    w.form->Memo1->setPlainText("AFTER");
    EXPECT_EQ(text->Lines, QStringList({"AFTER"}));

    // Emptying the memo leaves the text as it was.
    w.form->Memo1->clear();
    EXPECT_EQ(w.selectedText()->Lines, QStringList({"AFTER"}));

    // The keys reach the editor's undo also while the memo has the focus.
    w.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    w.form->Memo1->setFocus();
    // Ctrl+Z undoes the memo edit in both the layer and the memo.
    QTest::keyClick(w.form->Memo1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.selectedText()->Lines, QStringList({"BEFORE"}));
    EXPECT_EQ(w.form->Memo1->toPlainText(), "BEFORE");
    // Ctrl+Shift+Z redoes it.
    QTest::keyClick(w.form->Memo1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.selectedText()->Lines, QStringList({"AFTER"}));
}

TEST(TextEditorWindow, AMemoLongerThanATemplateKeepsIsCutSoSaveAndLoadKeepIt)
{
    TextEditorWindow w;
    w.open();
    w.addText();
    QStringList many;
    // Five lines past the limit: both the layer and the memo are cut to MostLines.
    for (int i = 0; i < limits::MostLines + 5; ++i) many << QString("line %1").arg(i);
    w.form->Memo1->setPlainText(many.join('\n'));
    ASSERT_EQ(w.selectedText()->Lines.size(), limits::MostLines);
    EXPECT_EQ(memoLines(w.form->Memo1->toPlainText()).size(), limits::MostLines);

    WatermarkTemplate t;
    t.output = defaultTemplateOutput();
    t.layers = captureLayers(w.layers);
    WatermarkTemplate back;
    QString error;
    // A round trip through the template's JSON text, with an empty path, must keep the cut lines.
    ASSERT_TRUE(parseTemplate(templateJson(t, QString()), QString(), back, error)) << error.toStdString();
    ASSERT_EQ(back.layers.size(), 1u);
    EXPECT_EQ(std::get<TemplateTextLayer>(back.layers[0]).Lines, w.selectedText()->Lines);
}

TEST(TextEditorWindow, FontButtonStopsThePlayerAndOpensTheStyleDialog)
{
    TextEditorWindow w;
    w.open();
    w.addText();
    // Starts playing so the test can see that the Font button stops the player.
    w.form->Play_Button->click();
    ASSERT_TRUE(w.form->PLAY_Timer->isActive());
    bool shown = false;
    // Queued before the click, so it runs inside the dialog's own event loop. It records that the
    // dialog is showing and closes it with the dialog's Add button, which lets the Font click
    // return.
    QTimer::singleShot(0, w.style.get(), [&] {
        shown = w.style->isVisible();
        w.style->ADD_TEXT_BUTTON->click();
    });
    w.form->Font_Button->click();
    EXPECT_TRUE(shown);
    // The player has stopped, and its play button is shown again.
    EXPECT_FALSE(w.form->PLAY_Timer->isActive());
    EXPECT_FALSE(w.form->Play_Button->isHidden());
}

}  // namespace
}  // namespace qv::test
