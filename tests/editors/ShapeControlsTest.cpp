// The shape editor's own controls on their own: defaults, which options each kind enables, and
// what each control writes into the selected shape.
#include "editors/ColourSwatch.h"
#include "editors/ShapeControls.h"
#include "platform/ChooserService.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace qv {
namespace {

class ShapeControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shape = new TSignLayer(ShapeLine);
        shape->Settings.Points = {{0, 0}, {fixedFromPixels(10), 0}};
        // After this the shape has a key record in Keys[0], which
        // WritesOnlyTheSelectedShapesOwnRecord compares before and after the edits.
        shape->AddKey();
        ShapeControlsHost host;
        // The lambdas capture this, so a test can flip selected or updating after construction and
        // the controls see the new value on their next call.
        host.selectedShape = [this] { return selected ? shape : nullptr; };
        host.updating = [this] { return updating; };
        // The label is recorded before the change is applied, so steps lists every edit in the
        // order the controls made them.
        host.edit = [this](const QString& what, const std::function<void(TSignLayer&)>& change) {
            steps << what;
            change(*shape);
        };
        controls = std::make_unique<ShapeControls>(std::move(host));
    }
    void TearDown() override
    {
        // The controls are destroyed while the shape their host hands out still exists; the shape
        // was never added to a layer list, so it is freed here by hand.
        controls.reset();
        shape->FreeLayer();
    }

    TSignLayer* shape = nullptr;
    bool selected = true;
    bool updating = false;
    QStringList steps;
    std::unique_ptr<ShapeControls> controls;
};

// This is the state before any click: the line kind, the spinner ranges, the sign position
// spinners hidden with their starting values, and the style a new shape would take.
TEST_F(ShapeControlsTest, DefaultsAsTheNextShapesStyle)
{
    ShapeControls& c = *controls;
    EXPECT_TRUE(c.line_radio->isChecked());
    EXPECT_EQ(c.line_arrow_size->minimum(), 1);
    EXPECT_EQ(c.line_arrow_size->maximum(), 1000);
    EXPECT_EQ(c.LINE_WIDTH->maximum(), 1000);
    EXPECT_TRUE(c.sign_x->isHidden());
    EXPECT_TRUE(c.sign_y->isHidden());
    EXPECT_EQ(c.sign_x->value(), 10);
    EXPECT_EQ(c.sign_y->value(), 50);
    const ShapeStyle s = c.style();
    EXPECT_EQ(s.ShapeKind, ShapeLine);
    // Colours are stored with red in the low byte and blue in the high byte, so 0x0000FF is pure
    // red and 0x00FFFF is red plus green.
    EXPECT_EQ(s.LineColor, 0x0000FF);  // red
    EXPECT_EQ(s.LineWidth, 2);
    EXPECT_EQ(s.ArrowSize, 8);
    EXPECT_EQ(s.FillColor, 0x00FFFF);  // yellow
    EXPECT_FALSE(s.Arrow || s.Closed || s.Filled);
    for (ColourSwatch* fill : {c.R_FILLCOLOR, c.CIR_FILLCOLOR}) EXPECT_EQ(fill->colour(), QColor(Qt::yellow));
    // Looking the button up by object name shows that its objectName is set to the same text.
    EXPECT_EQ(c.findChild<QPushButton*>("ADD_Sign_BUTTON"), c.ADD_Sign_BUTTON);
}

TEST_F(ShapeControlsTest, EachKindEnablesOnlyItsOptions)
{
    ShapeControls& c = *controls;
    const std::vector<std::pair<QRadioButton*, std::vector<QWidget*>>> kinds = {
        {c.line_radio, {c.line_arrow, c.line_arrow_size, c.line_close, c.line_fill, c.line_color}},
        {c.BZ_RADIO, {c.curve_arrow, c.curve_arrow_size}},
        {c.R_RADIO, {c.R_FILL, c.R_FILLCOLOR}},
        {c.CIR_RADIO, {c.CIR_FILL, c.CIR_FILLCOLOR}}};
    c.show();
    // The order 1, 2, 3, 0 moves away from the default line kind first, so every click changes the
    // kind, and the last click returns to line; each index equals the ShapeKind value checked
    // below.
    for (int k : {1, 2, 3, 0}) {
        QTest::mouseClick(kinds[size_t(k)].first, Qt::LeftButton);
        for (size_t other = 0; other < kinds.size(); ++other)
            for (QWidget* w : kinds[other].second)
                EXPECT_EQ(w->isEnabled(), int(other) == k) << w->objectName().toStdString() << " after " << k;
        EXPECT_EQ(c.style().ShapeKind, k);
    }
    // Changing the kind only changes the style for the next shape; no edit reaches the host.
    EXPECT_TRUE(steps.isEmpty());  // no layer changes
}

TEST_F(ShapeControlsTest, ArrowAndCloseUncheckEachOtherInBoxAndRecord)
{
    ShapeControls& c = *controls;
    c.show();
    // Checking close writes Closed to the shape and disables the arrow size spinner.
    QTest::mouseClick(c.line_close, Qt::LeftButton);
    EXPECT_TRUE(shape->Settings.Closed);
    EXPECT_FALSE(c.line_arrow_size->isEnabled());
    // Checking arrow unchecks close in both the box and the record, and it disables line_fill.
    QTest::mouseClick(c.line_arrow, Qt::LeftButton);
    EXPECT_TRUE(shape->Settings.Arrow);
    EXPECT_FALSE(shape->Settings.Closed);
    EXPECT_FALSE(c.line_close->isChecked());
    EXPECT_FALSE(c.line_fill->isEnabled());
    QTest::mouseClick(c.line_close, Qt::LeftButton);
    EXPECT_TRUE(shape->Settings.Closed);
    EXPECT_FALSE(shape->Settings.Arrow);
    EXPECT_FALSE(c.line_arrow->isChecked());
    // Each click is one recorded edit, even when it also clears the other option.
    EXPECT_EQ(steps.size(), 3);  // one step per click
}

TEST_F(ShapeControlsTest, WritesOnlyTheSelectedShapesOwnRecord)
{
    ShapeControls& c = *controls;
    const TMySign_LAYER key = shape->Keys[0];
    // The chooser is given one colour for each swatch click: the first goes to DRAW_COLOR and the
    // second to line_color.
    FakeChooserService chooser;
    chooser.colours = {QColor(0, 0, 255), QColor(0, 255, 0)};
    c.LINE_WIDTH->setValue(7);
    c.line_arrow_size->setValue(30);
    QTest::mouseClick(c.DRAW_COLOR, Qt::LeftButton);
    QTest::mouseClick(c.line_color, Qt::LeftButton);
    c.sign_x->setValue(12.5);
    EXPECT_EQ(shape->Settings.LineWidth, 7);
    EXPECT_EQ(shape->Settings.ArrowSize, 30);
    // QColor(0, 0, 255) is stored as 0xFF0000 because blue sits in the high byte; the green from
    // line_color ends up in FillColor.
    EXPECT_EQ(shape->Settings.LineColor, 0xFF0000);
    EXPECT_EQ(shape->Settings.FillColor, 0x00FF00);
    EXPECT_EQ(shape->Settings.X, 12.5);
    // The key copied before the edits still matches, so the controls changed only Settings.
    EXPECT_EQ(shape->Keys[0].LineWidth, key.LineWidth);
    EXPECT_EQ(shape->Keys[0].LineColor, key.LineColor);
    EXPECT_EQ(shape->Keys[0].X, key.X);
}

TEST_F(ShapeControlsTest, WhileUpdatingOnlyLineFillWrites)
{
    ShapeControls& c = *controls;
    // shown is a copy of the shape's record, changed so that the controls display values the shape
    // does not hold.
    TMySign_LAYER shown = shape->Settings;
    shown.LineWidth = 9;
    shown.Arrow = true;
    shown.Filled = true;
    shown.X = 33;
    // updating is true only around showValues, so the control changes it causes write nothing to
    // the shape, except line fill, which still records one "Fill" step.
    updating = true;
    c.showValues(shown, ShapeLine);
    updating = false;
    EXPECT_EQ(c.LINE_WIDTH->value(), 9);
    EXPECT_TRUE(c.line_arrow->isChecked());
    EXPECT_EQ(c.sign_x->value(), 33);
    // Width, arrow and X keep their starting zero values in the shape.
    EXPECT_EQ(shape->Settings.LineWidth, 0);
    EXPECT_FALSE(shape->Settings.Arrow);
    EXPECT_EQ(shape->Settings.X, 0);
    EXPECT_TRUE(shape->Settings.Filled);
    EXPECT_EQ(steps, QStringList{"Fill"});
}

TEST_F(ShapeControlsTest, ASwatchSetsTheNextShapesColourWithoutASelection)
{
    // With no selection the host returns nullptr, so a chosen colour can only go into the style
    // for the next shape.
    selected = false;
    FakeChooserService chooser;
    chooser.colours = {QColor(1, 2, 3)};
    // A right-button click opens no chooser, so the single colour is still waiting afterwards.
    QTest::mouseClick(controls->DRAW_COLOR, Qt::RightButton);
    EXPECT_EQ(chooser.colours.size(), 1u);  // the right button opens nothing
    QTest::mouseClick(controls->DRAW_COLOR, Qt::LeftButton);
    // QColor(1, 2, 3) becomes 0x030201: red 1 in the low byte, then green 2, then blue 3.
    EXPECT_EQ(controls->style().LineColor, 0x030201);
    EXPECT_TRUE(steps.isEmpty());
}

}  // namespace
}  // namespace qv
