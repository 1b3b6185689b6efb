// The shape editor's mouse rules without a window: mouse points in frame pixels, the layer list
// and the shapes' records checked afterwards.
#include "editors/ShapeEditing.h"
#include "layers/LayerLimits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qv {
namespace {

// The frame size in pixels; the expected X and Y percentages below are relative to 320 × 240.
constexpr int W = 320, H = 240;

struct Click {
    QPoint at;
    Qt::MouseButton button = Qt::LeftButton;
};

TFixedPoint px(int x, int y) { return {fixedFromPixels(x), fixedFromPixels(y)}; }

// Fixed-point coordinates are rounded to the nearest whole pixel, so comparisons in pixels ignore
// fixed-point rounding.
std::vector<QPoint> pixelsOf(const TArrayOfFixedPoint& points)
{
    std::vector<QPoint> out;
    for (const TFixedPoint& p : points)
        out.emplace_back(int(std::lround(pixelsFromFixed(p.X))), int(std::lround(pixelsFromFixed(p.Y))));
    return out;
}

// A finished shape as the editor leaves it: opaque, 3 px wide, its points in place.
TSignLayer* finishedShape(int kind, TArrayOfFixedPoint points)
{
    auto* shape = new TSignLayer(kind);
    shape->Settings.Points = std::move(points);
    shape->Settings.Opacity = 255;
    shape->Settings.LineWidth = 3;
    // -1 makes the layer's own points the record that edits change, rather than a key's points.
    shape->Settings.SelectedKey = -1;
    return shape;
}

class ShapeEditingTest : public ::testing::Test {
protected:
    // Every test uses a 320 × 240 frame, so pixel positions and percentages convert the same way
    // throughout.
    void SetUp() override { edit.setFrameSize({W, H}); }

    // The shape is added to the list before beginCollecting, so clicks add points to a layer that
    // is already listed, at index 0.
    TSignLayer* startShape(int kind)
    {
        ShapeStyle style;
        style.ShapeKind = kind;
        TSignLayer* shape = edit.newShape(style);
        layers.Add(shape);
        edit.beginCollecting(shape);
        return shape;
    }
    // A click is a press followed by a release at the same point; the step returned is the one
    // from the press, and the release's step is dropped.
    ShapeStep click(QPoint at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {})
    {
        ShapeStep s = edit.press({at, button, mods});
        edit.release({at, button, mods});
        return s;
    }
    // A buttonless move first sets the hover state at from; the point is then pressed, each point
    // in through is moved to with the left button held, and the button is released at the last
    // one. The step returned is the one from the last move.
    ShapeStep drag(QPoint from, std::vector<QPoint> through, Qt::KeyboardModifiers mods = {})
    {
        edit.move({from, Qt::NoButton, mods});
        ShapeStep s = edit.press({from, Qt::LeftButton, mods});
        for (QPoint p : through) s = edit.move({p, Qt::LeftButton, mods});
        edit.release({through.back(), Qt::LeftButton, mods});
        return s;
    }
    // Picks the shape under at with a click, as the user does before reshaping it.
    void pick(QPoint at) { click(at); }

    LayerList layers;
    // layers is declared before edit, so the list already exists when edit is constructed with a
    // reference to it.
    ShapeEditing edit{layers};
};

struct CollectCase {
    const char* name;
    int kind;
    std::vector<Click> clicks;
    bool escapeAtEnd;            // finish() as Escape, Enter, focus loss and closing do
    std::vector<QPoint> points;  // empty: the shape is gone
    double x, y;                 // expected X, Y in percent
};

TEST_F(ShapeEditingTest, CollectingPointsFinishesOrFreesEachKind)
{
    // This is the largest pixel coordinate a vertex may hold; a click far off the frame is stored
    // as plus or minus this value.
    const double L = double(limits::LargestPixels);
    // A right click ends collecting without adding its own point. A rectangle with one point, a
    // curve with two and a polyline with one are freed, while a circle finishes after its second
    // click. For lines and curves, X and Y are the smallest x and y of the kept points as a
    // percentage of the frame: the polyline keeps (100,20), (10,60) and (160,120), giving X =
    // 10/320 × 100 = 3.125 and Y = 20/240 × 100 ≈ 8.33. The circle's 50, 50 are the values
    // newShape starts with.
    const std::vector<CollectCase> cases = {
        {"circle, two clicks", ShapeCircle, {{{40, 30}}, {{200, 150}}}, false, {{40, 30}, {200, 150}}, 50, 50},
        {"rectangle, one click and right", ShapeRectangle, {{{40, 30}}, {{90, 90}, Qt::RightButton}}, false, {}, 0, 0},
        {"polyline, three clicks and right",
         ShapeLine,
         {{{100, 20}}, {{10, 60}}, {{160, 120}}, {{300, 200}, Qt::RightButton}},
         false,
         {{100, 20}, {10, 60}, {160, 120}},
         10.0 / W * 100,
         20.0 / H * 100},
        {"curve, two clicks and right", ShapeCurve, {{{10, 10}}, {{50, 50}}, {{90, 10}, Qt::RightButton}}, false, {}, 0, 0},
        {"curve, three clicks and right",
         ShapeCurve,
         {{{10, 90}}, {{50, 30}}, {{90, 90}}, {{0, 0}, Qt::RightButton}},
         false,
         {{10, 90}, {50, 30}, {90, 90}},
         10.0 / W * 100,
         30.0 / H * 100},
        {"polyline, one click and Escape", ShapeLine, {{{40, 40}}}, true, {}, 0, 0},
        {"polyline, two clicks and Escape", ShapeLine, {{{40, 40}}, {{80, 40}}}, true, {{40, 40}, {80, 40}}, 40.0 / W * 100, 40.0 / H * 100},
        {"right click before any point", ShapeLine, {{{5, 5}, Qt::RightButton}}, false, {}, 0, 0},
        {"points far off the frame stay what a vertex holds",
         ShapeLine,
         {{{100000, -100000}}, {{-5, 7}}, {{0, 0}, Qt::RightButton}},
         false,
         {{int(L), int(-L)}, {-5, 7}},
         -5.0 / W * 100,
         -L / H * 100},
    };
    for (const CollectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh list holding one finished line, so a freed shape still
        // leaves a layer to select and count.
        layers.Clear();
        layers.Add(finishedShape(ShapeLine, {px(0, 200), px(300, 200)}));  // one layer beneath
        TSignLayer* shape = startShape(c.kind);
        ShapeStep last;
        for (const Click& k : c.clicks) {
            // Each click is preceded by a buttonless move to the same point, as a real mouse would
            // produce.
            edit.move({k.at, Qt::NoButton, {}});
            last = click(k.at, k.button);
        }
        if (c.escapeAtEnd) last = edit.finish();

        EXPECT_TRUE(last.finished);
        EXPECT_FALSE(edit.collecting());
        EXPECT_FALSE(edit.creating());
        EXPECT_EQ(edit.cursor(), PreviewCursor::Normal);
        // Either way index 0 ends up selected: the new shape when it is kept, or the line beneath
        // it when the new shape is freed.
        EXPECT_EQ(layers.SelectedLayer, 0);
        if (c.points.empty()) {
            // removed holds the index the freed shape was taken from, or -1 when the shape was
            // kept.
            EXPECT_EQ(last.removed, 0);
            ASSERT_EQ(layers.Count(), 1);
            EXPECT_NE(layers.At(0), shape);
            continue;
        }
        EXPECT_EQ(last.removed, -1);
        ASSERT_EQ(layers.Count(), 2);
        ASSERT_EQ(layers.At(0), shape);
        EXPECT_FALSE(shape->Drawing);
        EXPECT_EQ(pixelsOf(shape->Settings.Points), c.points);
        EXPECT_DOUBLE_EQ(shape->Settings.X, c.x);
        EXPECT_DOUBLE_EQ(shape->Settings.Y, c.y);
    }
}

TEST_F(ShapeEditingTest, TheFollowingPointTracksTheMouseOnlyOnceCreating)
{
    TSignLayer* shape = startShape(ShapeLine);
    edit.move({{70, 70}, Qt::NoButton, {}});
    // Before the first click, moving adds no point: the shape still holds only the single point at
    // the origin that it started with.
    EXPECT_EQ(pixelsOf(shape->Settings.Points), (std::vector<QPoint>{{0, 0}}));
    EXPECT_EQ(edit.cursor(), PreviewCursor::Cross);

    click({20, 30});
    EXPECT_TRUE(edit.creating());
    // Once a point exists, a move adds a following point that tracks the mouse and asks for a
    // refresh.
    EXPECT_TRUE(edit.move({{61, 44}, Qt::NoButton, {}}).refresh);
    EXPECT_EQ(pixelsOf(shape->Settings.Points), (std::vector<QPoint>{{20, 30}, {61, 44}}));
    EXPECT_TRUE(shape->Drawing);
}

TEST_F(ShapeEditingTest, TheLastPossiblePointFinishesTheShape)
{
    TSignLayer* shape = startShape(ShapeLine);
    // The points run through the frame row by row (i % W, i / W), so each one is distinct, and the
    // click at MostPoints finishes the shape without a right click.
    for (int i = 0; i < limits::MostPoints; ++i) click({i % W, i / W});
    EXPECT_FALSE(edit.collecting());
    EXPECT_FALSE(shape->Drawing);
    ASSERT_EQ(shape->Settings.Points.size(), size_t(limits::MostPoints));
    EXPECT_EQ(pixelsOf(shape->Settings.Points).back(), QPoint((limits::MostPoints - 1) % W, (limits::MostPoints - 1) / W));
}

// The shapes of a template share one budget of points weighted by their pens: a new shape ends
// at the last point that fits beside the others, and says so; a shape that cannot have even
// its fewest points is not begun; a line is not widened past the budget.
TEST_F(ShapeEditingTest, ShapesTogetherStayWithinTheBudgetOfPoints)
{
    const int64_t budget = limits::ShapePointBudget;
    // An existing curve 40 px wide that takes more than half the budget.
    const int curvePoints = int(budget * 3 / 5 * limits::PenWidthPerPoint / (limits::PenWidthPerPoint + 40));
    TSignLayer* curve = finishedShape(ShapeCurve, TArrayOfFixedPoint(size_t(curvePoints), px(5, 5)));
    curve->Settings.LineWidth = 40;
    layers.Add(curve);
    const int64_t existing = limits::weightedShapePoints(curvePoints, 40);
    ASSERT_GT(existing, budget / 2);

    // A line 2 px wide (the style's): each point weighs 1.02, so room remains for this many
    // (fewer than a layer may hold).
    int fit = 0;
    while (existing + limits::weightedShapePoints(fit + 1, 2) <= budget) ++fit;
    TSignLayer* line = startShape(ShapeLine);
    ShapeStep last;
    int clicks = 0;
    // The loop also stops at MostPoints, so it ends even if the budget never ends collecting.
    while (edit.collecting() && clicks < limits::MostPoints) {
        last = click({clicks % W, clicks / W});
        ++clicks;
        if (edit.collecting()) {
            // While collecting goes on, no click may report budgetSpent; only the click that
            // finishes the shape does.
            EXPECT_FALSE(last.budgetSpent) << clicks;
        }
    }
    // This shows that the budget ended the line, not the per-layer point limit.
    ASSERT_LT(fit, limits::MostPoints);
    EXPECT_EQ(clicks, fit);
    EXPECT_TRUE(last.budgetSpent);
    EXPECT_TRUE(last.finished);
    ASSERT_EQ(line->Settings.Points.size(), size_t(fit));
    // The count includes the line's keys, weighted by its pen width.
    EXPECT_LE(existing + limits::weightedShapePoints(line->Settings, line->Keys), budget);

    // Nothing is left for another line; with the curve gone a shape may begin when the fewest
    // points of its kind fit.
    ShapeStyle style;
    style.ShapeKind = ShapeLine;
    EXPECT_FALSE(edit.roomForNewShape(style));
    auto indexOf = [&](TLayer* layer) {
        for (int i = 0; i < layers.Count(); ++i)
            if (layers.At(i) == layer) return i;
        return -1;
    };
    layers.Select(indexOf(curve));
    layers.DeleteSelected(KindShape);  // the curve goes
    EXPECT_TRUE(edit.roomForNewShape(style));
    style.ShapeKind = ShapeCurve;
    style.LineWidth = limits::LargestLineWidth;
    const int64_t left = budget - limits::weightedShapePoints(line->Settings, line->Keys);
    // Three is the fewest points for a curve, so a curve at the largest width may begin only if
    // three such points fit in what the line leaves.
    EXPECT_EQ(edit.roomForNewShape(style), limits::weightedShapePoints(3, limits::LargestLineWidth) <= left);

    // The line that is left, selected: widened up to what the budget holds, not beyond.
    layers.Select(indexOf(line));
    ASSERT_EQ(edit.selectedShape(), line);
    const int64_t points = int64_t(line->Settings.Points.size());
    int widest = 0;
    while (limits::weightedShapePoints(points, widest + 1) <= budget) ++widest;
    EXPECT_TRUE(edit.roomForLineWidth(widest));
    EXPECT_FALSE(edit.roomForLineWidth(widest + 1));
}

TEST_F(ShapeEditingTest, TheLastShapeFreedLeavesNoSelection)
{
    // A circle with no points is freed at finish; with no layers left, the selection becomes -1.
    startShape(ShapeCircle);
    EXPECT_EQ(edit.finish().removed, 0);
    EXPECT_EQ(layers.Count(), 0);
    EXPECT_EQ(layers.SelectedLayer, -1);
}

TEST_F(ShapeEditingTest, AddClearsOtherMarksAndKeepsTheStyle)
{
    TSignLayer* old = finishedShape(ShapeLine, {px(0, 0), px(10, 10)});
    // The old shape is given edit marks so the test can check that newShape clears them.
    old->Editing = true;
    old->SelectedVertex = 1;
    layers.Add(old);
    ShapeStyle style;
    style.ShapeKind = ShapeLine;
    style.LineColor = 0x123456;
    style.LineWidth = 2.5;  // halves go to the even neighbour
    style.Arrow = true;
    style.ArrowSize = 12;
    style.FillColor = 0x00FF00;
    TSignLayer* shape = edit.newShape(style);
    EXPECT_FALSE(old->Editing);
    EXPECT_EQ(old->SelectedVertex, -1);
    EXPECT_TRUE(shape->Drawing);
    const TMySign_LAYER& r = shape->Settings;
    // A new shape starts opaque at 50 %, 50 %, with no key selected.
    EXPECT_EQ(r.X, 50);
    EXPECT_EQ(r.Y, 50);
    EXPECT_EQ(r.Opacity, 255);
    EXPECT_EQ(r.LineColor, 0x123456);
    EXPECT_EQ(r.LineWidth, 2);
    EXPECT_TRUE(r.Arrow);
    EXPECT_EQ(r.ArrowSize, 12);
    EXPECT_EQ(r.FillColor, 0x00FF00);
    EXPECT_EQ(r.SelectedKey, -1);
    // The shape was never added to layers, so it is freed by hand.
    shape->FreeLayer();
}

struct MoveCase {
    const char* name;
    int selectedKey;  // -1: the layer's own points
    Qt::KeyboardModifiers mods;
    std::vector<QPoint> through;
    QPoint expectedShift;
};

TEST_F(ShapeEditingTest, DraggingAPickedShapeMovesTheSelectedRecordsPoints)
{
    // With Shift, only the axis with the larger total movement is kept: (100,50) to (131,70) moves
    // by (31,20), which keeps x; (100,50) to (120,85) moves by (20,35), which keeps y.
    const std::vector<MoveCase> cases = {
        {"own points", -1, {}, {{105, 55}, {110, 70}}, {10, 20}},
        {"the selected key's points", 1, {}, {{110, 70}}, {10, 20}},
        {"Shift keeps the larger axis", -1, Qt::ShiftModifier, {{130, 55}, {131, 70}}, {31, 0}},
        {"Shift choosing y", -1, Qt::ShiftModifier, {{102, 80}, {120, 85}}, {0, 35}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        layers.Clear();
        const TArrayOfFixedPoint start = {px(50, 50), px(150, 50)};
        TSignLayer* shape = finishedShape(ShapeLine, start);
        layers.Add(shape);
        shape->AddKey();
        // There are two keys at times 0 and 1000000; key 1 is the selected key in the second case,
        // and key 0 must keep the starting points in every case.
        shape->Keys[0].KeyTime = 0;
        shape->AddKey();
        shape->Keys[1].KeyTime = 1000000;
        shape->Settings.SelectedKey = c.selectedKey;

        // A click on the middle of the line picks it for editing before the drag.
        pick({100, 50});
        ASSERT_TRUE(shape->Editing);
        const ShapeStep s = drag({100, 50}, c.through, c.mods);
        EXPECT_TRUE(s.positionChanged);

        const TArrayOfFixedPoint& moved = c.selectedKey < 0 ? shape->Settings.Points : shape->Keys[1].Points;
        EXPECT_EQ(pixelsOf(moved), (std::vector<QPoint>{QPoint(50, 50) + c.expectedShift, QPoint(150, 50) + c.expectedShift}));
        EXPECT_EQ(shape->Keys[0].Points, start);
        if (c.selectedKey >= 0) {
            EXPECT_EQ(shape->Settings.Points, start);
        }
        // X, Y started at 0 % and follow the whole pixels moved.
        EXPECT_DOUBLE_EQ(shape->Settings.X, double(c.expectedShift.x()) / W * 100);
        EXPECT_DOUBLE_EQ(shape->Settings.Y, double(c.expectedShift.y()) / H * 100);
    }
}

TEST_F(ShapeEditingTest, AVertexIsDraggedOnlyAtAngleZero)
{
    for (int angle : {0, 30}) {
        SCOPED_TRACE(angle);
        layers.Clear();
        TSignLayer* shape = finishedShape(ShapeRectangle, {px(40, 40), px(200, 160)});
        shape->Settings.Angle = angle;
        layers.Add(shape);
        shape->AddKey();
        shape->Settings.SelectedKey = 0;
        edit.listPicked(0);  // a turned outline no longer runs through the stored corners
        ASSERT_TRUE(shape->Editing);

        // The hover is 3 px from corner (200,160); it shows the hand cursor only when the shape is
        // not turned.
        edit.move({{203, 157}, Qt::NoButton, {}});
        EXPECT_EQ(edit.cursor() == PreviewCursor::Hand, angle == 0);
        // The drag moves by (20,20), so the grabbed corner goes from (200,160) to (220,180);
        // because key 0 is selected, the key receives the same points.
        drag({203, 157}, {{213, 167}, {223, 177}});
        if (angle == 0) {
            EXPECT_EQ(shape->SelectedVertex, 1);
            EXPECT_EQ(pixelsOf(shape->Settings.Points), (std::vector<QPoint>{{40, 40}, {220, 180}}));
            EXPECT_EQ(shape->Keys[0].Points, shape->Settings.Points);
        } else {
            // At 30° no vertex is grabbed, and the key's corners stay where they were.
            EXPECT_EQ(shape->SelectedVertex, -1);
            EXPECT_EQ(pixelsOf(shape->Keys[0].Points), (std::vector<QPoint>{{40, 40}, {200, 160}}));
        }
    }
}

TEST_F(ShapeEditingTest, FreezeOthersPicksOnlyTheSelectedShape)
{
    for (bool freeze : {false, true}) {
        SCOPED_TRACE(freeze);
        layers.Clear();
        TSignLayer* below = finishedShape(ShapeLine, {px(10, 100), px(300, 100)});
        layers.Add(below);
        TSignLayer* top = finishedShape(ShapeLine, {px(10, 20), px(300, 20)});
        layers.Add(top);  // index 0, selected
        edit.setFreezeOthers(freeze);

        // The hover lies on the lower line, so the move cursor appears only when the other shapes
        // are not frozen.
        edit.move({{150, 100}, Qt::NoButton, {}});
        EXPECT_EQ(edit.cursor() == PreviewCursor::SizeAll, !freeze);
        const ShapeStep s = click({150, 100});
        EXPECT_EQ(below->Editing, !freeze);
        EXPECT_EQ(layers.SelectedLayer, freeze ? 0 : 1);
        // picked is the index of the layer picked by the click, or -1 when the click picked
        // nothing.
        EXPECT_EQ(s.picked, freeze ? -1 : 1);
    }
}

TEST_F(ShapeEditingTest, DisabledShapesAreNotPicked)
{
    TSignLayer* shape = finishedShape(ShapeLine, {px(10, 100), px(300, 100)});
    shape->Enabled = false;
    layers.Add(shape);
    click({150, 100});
    EXPECT_FALSE(shape->Editing);
    // A disabled shape under the mouse also starts no drag.
    EXPECT_EQ(edit.drag(), ShapeDrag::None);
}

TEST_F(ShapeEditingTest, HintsShowOnceInARun)
{
    // Whether hints were shown is shared by all ShapeEditing objects, so it is reset here to make
    // the result independent of test order.
    ShapeEditing::forgetHintsShown();
    startShape(ShapeLine);
    // Only the first move while collecting asks to show hints; later moves in this run do not,
    // even in another editor.
    EXPECT_TRUE(edit.move({{10, 10}, Qt::NoButton, {}}).showHints);
    EXPECT_FALSE(edit.move({{12, 10}, Qt::NoButton, {}}).showHints);
    edit.finish();
    ShapeEditing another(layers);
    another.setFrameSize({W, H});
    TSignLayer* shape = another.newShape({});
    layers.Add(shape);
    another.beginCollecting(shape);
    EXPECT_FALSE(another.move({{10, 10}, Qt::NoButton, {}}).showHints);
    EXPECT_TRUE(ShapeEditing::hintsShown());
}

TEST_F(ShapeEditingTest, ListPickingMarksOnlyAFinishedShape)
{
    TSignLayer* done = finishedShape(ShapeLine, {px(10, 10), px(20, 20)});
    layers.Add(done);
    TSignLayer* drawing = startShape(ShapeLine);
    // Index 0 is the shape still being drawn, and picking it from the list does not mark it.
    edit.listPicked(0);
    EXPECT_FALSE(drawing->Editing);
    edit.listPicked(1);
    EXPECT_TRUE(done->Editing);
    // Picking the drawn shape again removes the finished shape's mark.
    edit.listPicked(0);
    EXPECT_FALSE(done->Editing);
}

TEST_F(ShapeEditingTest, NudgeMovesThePickedShapeAndStopsAtTheVertexRange)
{
    const int L = int(limits::LargestPixels);
    // The points sit at L - 1 and L - 100, so one pixel of nudging to the right brings the first
    // point to the largest x a vertex may hold.
    TSignLayer* shape = finishedShape(ShapeLine, {px(L - 1, 10), px(L - 100, 10)});
    layers.Add(shape);
    EXPECT_FALSE(edit.nudge(1, 0).refresh);  // not picked yet
    shape->Editing = true;
    // The nudge moves both points by one pixel on each axis.
    EXPECT_TRUE(edit.nudge(1, 1).refresh);
    EXPECT_FALSE(edit.nudge(1, 0).refresh);  // at the edge: the form is kept
    // The refused nudge left both points where the successful one put them, so neither one moved
    // alone.
    EXPECT_EQ(pixelsOf(shape->Settings.Points), (std::vector<QPoint>{{L, 11}, {L - 99, 11}}));
}

}  // namespace
}  // namespace qv
