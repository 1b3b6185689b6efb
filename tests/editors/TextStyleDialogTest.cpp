// The text style dialog driven through its real widgets offscreen, over a stand-in for the text
// editor: a memo, an auto size box and one selected text layer.
#include "editors/TextStyleDialog.h"

#include "common/TextLayerFixture.h"
#include "editors/ColourSwatch.h"
#include "editors/TextEditorRules.h"
#include "core/Project.h"
#include "layers/LayerLimits.h"
#include "layers/LayerList.h"
#include "output/TemplateMenu.h"
#include "platform/ChooserService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>

namespace qv {
namespace {

// What the text editor does for the dialog, kept as small as the dialog needs.
class StyleDialogTest : public ::testing::Test {
protected:
    // Builds the host the dialog talks to: a layer list holding one text layer, a memo holding its
    // text, a checkable auto size box and the callbacks given to setHost. It then shows the layer
    // with updating raised, so anything that showing triggers is not treated as an edit.
    void SetUp() override
    {
        layer = test::whiteTextLayer();
        layers.Add(layer);
        memo.setPlainText("QUORVEL");
        autoSize.setCheckable(true);
        // Splits the memo on newlines into the layer's Lines, as the text editor would. The
        // handler skips while updating is true, so the memo never writes back during SetUp's
        // showLayer.
        QObject::connect(&memo, &QPlainTextEdit::textChanged, [this] {
            if (!updating) layer->Lines = memo.toPlainText().split('\n');
        });
        // clicked fires only on a real click or click(), not on setChecked. That is why
        // autoSizeClicks counts only clicks made by the dialog or by the mouse.
        QObject::connect(&autoSize, &QCheckBox::clicked, [this](bool ticked) {
            ++autoSizeClicks;
            layer->Settings.AutoSize = ticked;
            // The ratio is the size over 640. For example, size 64 gives 0.1 and size 40 gives
            // 0.0625.
            layer->Settings.FontRatio = layer->Settings.FontSize / 640.0;
        });
        // The callbacks are positional. The first gives the layer, or null when selected is false.
        // The second reports updating, the third counts refreshes, and the fourth is left empty.
        // The fifth and sixth hand over the auto size box and the memo. The seventh raises depth
        // and records a step name, and the eighth lowers depth, so depth 0 at the end means every
        // begun step was closed.
        dialog.setHost({[this]() -> TTextLayer* { return selected ? layer : nullptr; },
                        [this] { return updating; },
                        [this] { ++refreshes; },
                        {},
                        [this]() -> QAbstractButton* { return &autoSize; },
                        [this] { return &memo; },
                        [this](const QString& what) {
                            ++depth;
                            steps.push_back(what);
                        },
                        [this] { --depth; }});
        // Lowered again right after, so later edits from the tests reach the layer.
        updating = true;
        dialog.showLayer(*layer);
        updating = false;
    }

    // Declared before the widgets and the dialog, so it is destroyed after them. layer is only a
    // borrowed pointer into this list.
    LayerList layers;  // owns the layer
    TTextLayer* layer = nullptr;
    // Cleared by tests to make the host report no text layer.
    bool selected = true;
    bool updating = false;
    QPlainTextEdit memo;
    QCheckBox autoSize;
    // Counts user-style clicks on the auto size box, which the dialog uses to retick it.
    int autoSizeClicks = 0;
    int refreshes = 0;
    int depth = 0;
    // Step names in the order the seventh host callback received them.
    QStringList steps;
    TTEXT_setup_Form dialog;
    // Each chooser opening takes the queued colour. An empty queue acts as a cancelled pick, as
    // the swatch test shows.
    FakeChooserService chooser;

    // Swatches react to a button release inside them, so only the release is sent, at a point
    // within the swatch.
    void releaseOn(QWidget* swatch, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(swatch, button, {}, QPoint(5, 5));
    }
    // Types key by key into the size box's line edit, so its filter judges each key on its own.
    void typeIntoSize(const QString& keys) { QTest::keyClicks(dialog.fontsizeBox->lineEdit(), keys); }
};

// Uses a dialog of its own with no host. Colours are packed blue-high, so red is 0x0000FF and
// yellow is 0x00FFFF.
TEST(StyleDialog, AFreshDialogGivesNewLayersRedArial18WithLineGap10AndAYellowFill)
{
    TTEXT_setup_Form dialog;
    const TextStyleDefaults style = dialog.newLayerStyle();
    EXPECT_EQ(style.TextColor, 0x0000FF);
    EXPECT_EQ(style.FontName, "Arial");
    EXPECT_EQ(style.FontSizeText, "18");
    EXPECT_EQ(style.LineGap, 10);
    EXPECT_EQ(style.FillColor, 0x00FFFF);
    EXPECT_EQ(dialog.windowTitle(), "Font");
    EXPECT_EQ(dialog.size(), QSize(338, 407));
}

TEST_F(StyleDialogTest, CancelAfterAColourPickRestoresWhatTheDialogShowedWhenItOpened)
{
    dialog.show();
    // A copy of the settings as the dialog first showed them, to compare after Cancel.
    const TMyTEXT_LAYER opened = layer->Settings;
    dialog.fontsizeBox->setEditText("72");
    chooser.colours.push_back(QColor(0, 128, 255));
    // The chooser returns red 0, green 128, blue 255, which the layer stores as 0xFF8000, as
    // asserted below.
    releaseOn(dialog.Shape12);
    // The chooser took the activation and gives it back to the dialog.
    QEvent activate(QEvent::WindowActivate);
    // Sends the activation events that come when the chooser hands focus back. The Cancel below
    // must still restore the state from before the pick.
    QApplication::sendEvent(&dialog, &activate);
    QEvent changed(QEvent::ActivationChange);
    QApplication::sendEvent(&dialog, &changed);
    // CheckBox14 drives Shadow and edit2 drives ShadowOffset, so Cancel has a shadow change to
    // undo.
    dialog.CheckBox14->setChecked(true);
    dialog.edit2->setValue(-7);
    memo.setPlainText("CHANGED");
    ASSERT_EQ(layer->Settings.FontSize, 72);
    ASSERT_EQ(layer->Settings.TextColor, 0xFF8000);
    ASSERT_TRUE(layer->Settings.Shadow);

    // YCLButton1 is the Cancel button. It hides the dialog and restores the settings, the text and
    // the dialog's own boxes.
    QTest::mouseClick(dialog.YCLButton1, Qt::LeftButton);

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(layer->Settings.FontSize, opened.FontSize);
    EXPECT_EQ(layer->Settings.TextColor, opened.TextColor);
    EXPECT_EQ(layer->Settings.Shadow, opened.Shadow);
    EXPECT_EQ(layer->Settings.ShadowOffset, opened.ShadowOffset);
    EXPECT_EQ(layer->Lines, QStringList{"QUORVEL"});
    EXPECT_EQ(memo.toPlainText(), "QUORVEL");
    // The whiteTextLayer values shown when the dialog opened: size 40 and white text.
    EXPECT_EQ(dialog.sizeText(), "40");
    EXPECT_EQ(dialog.textColour(), 0xFFFFFF);
    EXPECT_FALSE(dialog.CheckBox14->isChecked());
    // Cancel itself is recorded as one closed step, and it is the last step recorded.
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(steps.back(), "Cancel style");
}

// A template may hold values the boxes cannot show, and the auto size ratios have no box: Cancel
// gives the layer back exactly what it had.
TEST_F(StyleDialogTest, CancelGivesBackValuesTheBoxesCannotShowAndTheAutoSizeRatios)
{
    // Sets values the boxes cannot hold. ScaleX 2000 is above 500, CharSpacing -3 is below 0,
    // ArcFrom -3000 is out of range and ArcRadiusX 0 is below 1. A restore made through the boxes
    // would clamp them.
    TMyTEXT_LAYER& s = layer->Settings;
    s.ScaleX = 2000;
    s.CharSpacing = -3;
    s.ArcFrom = -3000;
    s.ArcRadiusX = 0;
    s.AlignLeft = false;  // none set: drawn as left-aligned
    s.AutoSize = true;
    s.FontRatio = 40 / 640.0;
    // setChecked does not emit clicked, so the ratio set just above stays at 0.0625.
    autoSize.setChecked(true);
    updating = true;
    dialog.showLayer(*layer);
    updating = false;
    const TMyTEXT_LAYER opened = s;
    dialog.show();
    dialog.fontsizeBox->setEditText("64");
    dialog.bsSkinSpinEdit1->setValue(5);
    // Typing 64 made the dialog retick auto size, and the click handler set 64/640 = 0.1.
    ASSERT_DOUBLE_EQ(s.FontRatio, 0.1);
    QTest::mouseClick(dialog.YCLButton1, Qt::LeftButton);
    EXPECT_EQ(s.ScaleX, 2000);
    EXPECT_EQ(s.CharSpacing, -3);
    EXPECT_EQ(s.ArcFrom, -3000);
    EXPECT_EQ(s.ArcRadiusX, 0);
    EXPECT_FALSE(s.AlignLeft);
    EXPECT_EQ(s.FontSize, 40);
    EXPECT_DOUBLE_EQ(s.FontRatio, opened.FontRatio);
    EXPECT_EQ(dialog.sizeText(), "40");
}

// The first scale change reaches the layer as 250. After deselection, 300 only moves the box, and
// Cancel leaves both as they are.
TEST_F(StyleDialogTest, CancelWithNoTextLayerSelectedOnlyCloses)
{
    dialog.show();
    dialog.Scale_w->setValue(250);
    selected = false;
    dialog.Scale_w->setValue(300);  // acts on nothing
    QTest::mouseClick(dialog.YCLButton1, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(layer->Settings.ScaleX, 250);
    EXPECT_EQ(dialog.Scale_w->value(), 300);
}

// Non-digits and spaces are dropped. In "99999" the fourth 9 would make 9999, which is over 4096,
// so only 999 stays. In "40960" the 0 would make 40960, so 4096 stays.
TEST_F(StyleDialogTest, TheSizeBoxTakesTypedDigitsOnlyAndNoMoreThanTheLargestSize)
{
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"1a2", "12"}, {"-3", "3"}, {"4.5", "45"}, {" 7 ", "7"},
        // 4096 is the largest size: a digit that would go beyond it is refused.
        {"99999", "999"}, {"40960", "4096"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dialog.fontsizeBox->lineEdit()->clear();
        typeIntoSize(c.typed);
        EXPECT_EQ(dialog.sizeText(), c.shown);
        EXPECT_EQ(layer->Settings.FontSize, QString(c.shown).toInt());
    }
}

TEST_F(StyleDialogTest, BackspaceInTheSizeBoxDeletesNothing)
{
    // Backspace at the end of "40" deletes nothing.
    QLineEdit* edit = dialog.fontsizeBox->lineEdit();
    edit->setFocus();
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(dialog.sizeText(), "40");
    // Keys that type nothing keep their meaning.
    QTest::keyClick(edit, Qt::Key_Home);
    // Home then Delete removes the 4. That leaves "0", and the layer takes size 0.
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(dialog.sizeText(), "0");
    EXPECT_EQ(layer->Settings.FontSize, 0);
    // Empty text is no number, and the layer's size then becomes 20.
    edit->clear();  // not a number
    EXPECT_EQ(layer->Settings.FontSize, 20);
    // Picking an item is a change like typing.
    dialog.fontsizeBox->setCurrentIndex(dialog.fontsizeBox->findText("72"));
    EXPECT_EQ(layer->Settings.FontSize, 72);
}

TEST_F(StyleDialogTest, SymbolsGoAtTheEndOfTheTextWhereverTheCaretIs)
{
    // The caret is put at the start, yet each symbol goes to the end of the last line.
    memo.setPlainText("AB\nCD");
    QTextCursor start = memo.textCursor();
    start.movePosition(QTextCursor::Start);
    memo.setTextCursor(start);
    steps.clear();
    // Per the expected text, SpeedButton8 adds ©, SpeedButton1 adds ® and SpeedButton2 adds ™.
    // Each click is one step, so four clicks give four steps.
    QTest::mouseClick(dialog.SpeedButton8, Qt::LeftButton);
    QTest::mouseClick(dialog.SpeedButton8, Qt::LeftButton);
    QTest::mouseClick(dialog.SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(dialog.SpeedButton2, Qt::LeftButton);
    EXPECT_EQ(memo.toPlainText(), QString::fromUtf8("AB\nCD©©®™"));
    EXPECT_EQ(layer->Lines, (QStringList{"AB", QString::fromUtf8("CD©©®™")}));
    EXPECT_EQ(steps.size(), 4);
    // Also with no text layer selected: only the memo changes.
    selected = false;
    QTest::mouseClick(dialog.SpeedButton2, Qt::LeftButton);
    EXPECT_TRUE(memo.toPlainText().endsWith(QString::fromUtf8("®™™")));
    EXPECT_EQ(dialog.SpeedButton8->toolTip(), "Add Symbol");
}

TEST_F(StyleDialogTest, OutlineAndArcTextExcludeEachOtherInOneStepEach)
{
    // TEXT3D drives ArcText. Turning outline on while arc text is on must clear ArcText within the
    // same single step.
    QTest::mouseClick(dialog.TEXT3D, Qt::LeftButton);
    ASSERT_TRUE(layer->Settings.ArcText);
    steps.clear();
    QTest::mouseClick(dialog.TEXTStroke, Qt::LeftButton);
    EXPECT_TRUE(dialog.TEXTStroke->isChecked());
    EXPECT_FALSE(dialog.TEXT3D->isChecked());
    EXPECT_TRUE(layer->Settings.Outline);
    EXPECT_FALSE(layer->Settings.ArcText);
    EXPECT_EQ(steps, QStringList{"Outline"});

    QTest::mouseClick(dialog.TEXT3D, Qt::LeftButton);
    EXPECT_FALSE(dialog.TEXTStroke->isChecked());
    EXPECT_FALSE(layer->Settings.Outline);
    EXPECT_TRUE(layer->Settings.ArcText);
    // Both switches closed every step they began.
    EXPECT_EQ(depth, 0);
}

TEST_F(StyleDialogTest, SwatchesOpenTheChooserOnReleaseOfAnyButtonButTheRight)
{
    // Each case pairs a swatch and a mouse button with the layer field it writes, and whether the
    // chooser should open.
    const struct {
        QWidget* swatch;
        Qt::MouseButton button;
        int32_t TMyTEXT_LAYER::*field;
        bool opens;
    } cases[] = {
        {dialog.Shape12, Qt::LeftButton, &TMyTEXT_LAYER::TextColor, true},
        {dialog.Shape43, Qt::MiddleButton, &TMyTEXT_LAYER::ShadowColor, true},
        {dialog.Shape1, Qt::LeftButton, &TMyTEXT_LAYER::FillColor, true},
        {dialog.Shape1, Qt::RightButton, &TMyTEXT_LAYER::FillColor, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.swatch->objectName().toStdString() + " " + std::to_string(int(c.button)));
        chooser.colours = {QColor(0x12, 0x34, 0x56)};
        // The field and the swatch are reset, so any change can only come from the chooser. The
        // colour 0x12,0x34,0x56 is stored as 0x563412.
        layer->Settings.*c.field = 0;
        auto* swatch = static_cast<ColourSwatch*>(c.swatch);
        swatch->setColour(Qt::black);
        const int before = refreshes;
        releaseOn(c.swatch, c.button);
        // An empty queue shows the chooser opened and took the colour. The right button leaves the
        // queue untouched.
        EXPECT_EQ(chooser.colours.empty(), c.opens);
        EXPECT_EQ(layer->Settings.*c.field, c.opens ? 0x563412 : 0);
        EXPECT_EQ(swatch->colour(), c.opens ? QColor(0x12, 0x34, 0x56) : QColor(Qt::black));
        EXPECT_EQ(refreshes > before, c.opens);
    }
    // Cancelled: nothing changes. With no layer the swatch still takes the colour.
    chooser.colours.clear();
    // With nothing queued the pick counts as cancelled, and the swatch keeps 0x563412.
    releaseOn(dialog.Shape12);
    EXPECT_EQ(dialog.textColour(), 0x563412);
    selected = false;
    chooser.colours = {QColor(Qt::green)};
    // With no layer selected, the swatch shows green while the layer keeps its last colour.
    releaseOn(dialog.Shape12);
    EXPECT_EQ(dialog.textColour(), 0x00FF00);
    EXPECT_EQ(layer->Settings.TextColor, 0x563412);
}

TEST_F(StyleDialogTest, SizeSpacingAndScaleChangesRetickTheAutoSizeBoxSoItsRatiosFollow)
{
    autoSize.setChecked(true);
    dialog.fontsizeBox->setEditText("64");
    // A retick is two clicks, untick then tick. The second sets AutoSize and the ratio 64/640 =
    // 0.1.
    EXPECT_EQ(autoSizeClicks, 2);
    EXPECT_TRUE(autoSize.isChecked());
    EXPECT_TRUE(layer->Settings.AutoSize);
    EXPECT_DOUBLE_EQ(layer->Settings.FontRatio, 0.1);
    EXPECT_EQ(steps, QStringList{"Font size"});
    // Bold refreshes without touching the box; with the box cleared, a size change just refreshes.
    const int refreshed = refreshes;
    QTest::mouseClick(dialog.checkbox16, Qt::LeftButton);
    EXPECT_TRUE(layer->Settings.Bold);
    EXPECT_EQ(autoSizeClicks, 2);
    // With the box unticked, the line gap change below makes no clicks. Bold and the gap each add
    // one refresh.
    autoSize.setChecked(false);
    dialog.LabeledEdit1->setValue(-20);
    EXPECT_EQ(autoSizeClicks, 2);
    EXPECT_EQ(refreshes, refreshed + 2);
    EXPECT_EQ(layer->Settings.LineGap, -20);
}

TEST_F(StyleDialogTest, ShowingALayerChangesNothingAndAlignmentKeepsOneFlag)
{
    // Only AlignRight is set, so the right-align button must show checked.
    layer->Settings.AlignRight = true;
    layer->Settings.AlignLeft = false;
    layer->Settings.ArcFrom = 210;
    updating = true;
    dialog.showLayer(*layer);
    updating = false;
    EXPECT_TRUE(dialog.SpeedButton7->isChecked());
    // The arc boxes show 180 minus the angle, so 180 - 210 = -30.
    EXPECT_EQ(dialog.circle_box3->value(), -30);
    // Showing a layer records no steps.
    EXPECT_TRUE(steps.isEmpty());
    // SpeedButton6 centres the text and clears the other two alignment flags.
    QTest::mouseClick(dialog.SpeedButton6, Qt::LeftButton);
    EXPECT_FALSE(layer->Settings.AlignLeft);
    EXPECT_TRUE(layer->Settings.AlignCenter);
    EXPECT_FALSE(layer->Settings.AlignRight);
    // The mapping in reverse: 180 - (-30) gives ArcTo 210.
    dialog.circle_box4->setValue(-30);
    EXPECT_EQ(layer->Settings.ArcTo, 210);
}

// Every value a control allows comes back from Save Template → Load Template unchanged.
TEST_F(StyleDialogTest, EveryControlsExtremesSurviveATemplateRoundTrip)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("style.json");
    Project project;
    // Saves the layer list to the temporary file and loads it into a fresh list. If the count is
    // not exactly one, it returns default settings so the comparisons fail.
    const auto roundTrip = [&]() -> TMyTEXT_LAYER {
        QString error;
        EXPECT_TRUE(saveProgramTemplate(path, {layers, project, nullptr}, error)) << error.toStdString();
        LayerList loaded;
        EXPECT_TRUE(loadProgramTemplate(path, {loaded, project, nullptr}, error)) << error.toStdString();
        if (loaded.Count() != 1) return {};
        return static_cast<TTextLayer*>(loaded.At(0))->Settings;
    };

    // The ranges the window offers, and where each value goes.
    const struct {
        QSpinBox* box;
        int low, high;
        std::function<int(const TMyTEXT_LAYER&)> field;
    } spins[] = {
        {dialog.bsSkinSpinEdit1, 0, 10000, [](const TMyTEXT_LAYER& s) { return s.CharSpacing; }},
        {dialog.LabeledEdit1, -10000, 10000, [](const TMyTEXT_LAYER& s) { return s.LineGap; }},
        {dialog.Scale_w, 1, 500, [](const TMyTEXT_LAYER& s) { return s.ScaleX; }},
        {dialog.Scale_h, 1, 500, [](const TMyTEXT_LAYER& s) { return s.ScaleY; }},
        {dialog.edit2, -10000, 10000, [](const TMyTEXT_LAYER& s) { return s.ShadowOffset; }},
        {dialog.bsSkinSpinEdit2, 1, 10000, [](const TMyTEXT_LAYER& s) { return s.OutlineWidth; }},
        {dialog.circle_box1, 1, 10000, [](const TMyTEXT_LAYER& s) { return s.ArcRadiusX; }},
        {dialog.circle_box2, 1, 10000, [](const TMyTEXT_LAYER& s) { return s.ArcRadiusY; }},
        {dialog.circle_box3, -359, 359, [](const TMyTEXT_LAYER& s) { return 180 - s.ArcFrom; }},
        {dialog.circle_box4, -359, 359, [](const TMyTEXT_LAYER& s) { return 180 - s.ArcTo; }},
    };
    for (const auto& c : spins)
        for (int value : {c.high, c.low}) {
            SCOPED_TRACE(c.box->objectName().toStdString() + " " + std::to_string(value));
            EXPECT_EQ(c.box->maximum(), c.high);
            EXPECT_EQ(c.box->minimum(), c.low);
            c.box->setValue(value);
            ASSERT_EQ(c.field(layer->Settings), value);
            EXPECT_EQ(c.field(roundTrip()), value);
        }

    // The size box at the largest size it takes, and at 0.
    for (const char* typed : {"99999", "4096", "0"}) {
        SCOPED_TRACE(typed);
        dialog.fontsizeBox->lineEdit()->clear();
        typeIntoSize(typed);
        const int size = layer->Settings.FontSize;
        EXPECT_EQ(size, dialog.sizeText().toInt());
        EXPECT_EQ(roundTrip().FontSize, size);
    }
    EXPECT_EQ(dialog.sizeText(), "0");

    // The swatches at both ends of the colours the chooser gives.
    for (QColor colour : {QColor(0, 0, 0), QColor(255, 255, 255)}) {
        // Every swatch gets the same colour before one round trip checks all three fields.
        for (ColourSwatch* swatch : {dialog.Shape12, dialog.Shape43, dialog.Shape1}) {
            chooser.colours = {colour};
            releaseOn(swatch);
        }
        const TMyTEXT_LAYER back = roundTrip();
        // Black and white pack to 0 and 0xFFFFFF in either byte order.
        const int32_t value = colour == Qt::black ? 0 : 0xFFFFFF;
        EXPECT_EQ(back.TextColor, value);
        EXPECT_EQ(back.ShadowColor, value);
        EXPECT_EQ(back.FillColor, value);
    }

    // The text editor's direction box: typed text that is none of its items gives -1.
    for (int direction : {-1, 1}) {
        // Set straight on the layer, since no control of this dialog writes it.
        layer->Settings.ScrollDirection = direction;
        EXPECT_EQ(roundTrip().ScrollDirection, direction);
    }
}

}  // namespace
}  // namespace qv
