// The shape editor's window offscreen over a real file: QTest mouse and keys on the preview,
// the results read from the layers and from the preview's picture.
#include "EditorFrameSupport.h"
#include "common/WaitUntil.h"
#include "core/Template.h"
#include "editors/EditorLayerList.h"
#include "editors/ShapeEditor.h"
#include "layers/LayerLimits.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

namespace qv::test {
namespace {

constexpr QRgb kRed = qRgb(255, 0, 0);

// A pixel counts as red when red is strong and green and blue are weak, so blended or anti-aliased
// edges of a red stroke still count while white, grey and black pixels do not.
bool reddish(QRgb c) { return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90; }

// Red pixels within r of a frame point.
int redNear(const QImage& frame, QPoint at, int r = 2)
{
    // Scans the (2r+1) × (2r+1) square centred on the point, which is 25 pixels with the default r
    // = 2. Points outside the frame are skipped, so a square over an edge or corner counts fewer
    // pixels and never reads past the image.
    int n = 0;
    for (int y = at.y() - r; y <= at.y() + r; ++y)
        for (int x = at.x() - r; x <= at.x() + r; ++x)
            if (frame.rect().contains(x, y) && reddish(frame.pixel(x, y))) ++n;
    return n;
}

// The cast assumes the layer at that index is a shape; the tests use it only on lists that the
// shape editor filled.
TSignLayer* shapeAt(const LayerList& layers, int index) { return static_cast<TSignLayer*>(layers.At(index)); }

// The shape editor over a 320 × 240 file, opened.
struct ShapeWindow {
    // Builds the editor over the shared 320 × 240 clip with a fixed 3,000,000 microsecond
    // duration. It tells the editor it is never closing and hands it this window's zoom, then
    // shows the editor.
    ShapeWindow()
    {
        EditorContext context{layers, realEngine()};
        // The lambda captures this, so the context's callbacks are valid only while the window
        // lives; path is a member initialised before this body runs.
        context.selectedFile = [this] { return path; };
        context.selectedDuration = [] { return int64_t(3000000); };
        context.closing = [] { return false; };
        context.zoom = &zoom;
        form = std::make_unique<TADD_SIGN_FORM>(context);
        form->show();
        // Waits up to 30000 ms for the file to open and the source to finish decoding. The tests
        // then assert on opened instead of the constructor failing.
        opened = waitUntil([this] { return form->opened() && !form->source().busy(); }, 30000);
    }
    // Destroys the editor first, while the layers, zoom and prompt service it was given still
    // exist.
    ~ShapeWindow() { form.reset(); }

    ShapeControls& c() const { return form->controls(); }
    QWidget* display() const { return form->Display; }
    // Frame points as control points, and where the editor maps them back.
    QPoint control(QPoint frame) const { return form->Display->pictureToBox(frame); }
    QPoint onFrame(QPoint frame) const { return form->Display->boxToPicture(control(frame)); }

    // Sent as a raw QMouseEvent so that the held buttons and modifiers can be set; a plain QTest
    // move would carry no buttons.
    void moveTo(QPoint frame, Qt::MouseButtons held = Qt::NoButton, Qt::KeyboardModifiers mods = {})
    {
        const QPointF at(control(frame));
        QMouseEvent e(QEvent::MouseMove, at, display()->mapToGlobal(at), Qt::NoButton, held, mods);
        QCoreApplication::sendEvent(display(), &e);
    }
    void click(QPoint frame, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {})
    {
        // Moving first lets hover state such as the cursor and the rubber-band point catch up
        // before the click, as a real pointer would.
        moveTo(frame, Qt::NoButton, mods);
        QTest::mouseClick(display(), button, mods, control(frame));
    }
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {})
    {
        moveTo(from, Qt::NoButton, mods);
        QTest::mousePress(display(), Qt::LeftButton, mods, control(from));
        // The midpoint move gives the editor one drag step before the end. For example, a drag
        // from (120, 60) to (150, 120) passes through (135, 90).
        moveTo((from + to) / 2, Qt::LeftButton, mods);
        moveTo(to, Qt::LeftButton, mods);
        QTest::mouseRelease(display(), Qt::LeftButton, mods, control(to));
    }
    // Picking the kind and pressing Add starts collecting points for a new shape.
    void add(QRadioButton* kind)
    {
        QTest::mouseClick(kind, Qt::LeftButton);
        QTest::mouseClick(c().ADD_Sign_BUTTON, Qt::LeftButton);
    }
    // A finished shape of the kind through the given left clicks (and a right click for lines
    // and curves).
    TSignLayer* draw(QRadioButton* kind, std::vector<QPoint> clicks)
    {
        add(kind);
        for (QPoint p : clicks) click(p);
        // Lines and curves keep collecting until a right click, which finishes them on the last
        // point. Circles and rectangles are already finished after their clicks, so they get no
        // right click.
        if (form->editing().collecting()) click(clicks.back(), Qt::RightButton);
        // The finished shape is the selected layer.
        return static_cast<TSignLayer*>(layers.Selected());
    }
    std::vector<QPoint> pointsOf(const TArrayOfFixedPoint& points) const
    {
        std::vector<QPoint> out;
        // Each stored point is converted to floating point and rounded to whole pixels, so it
        // compares with the onFrame points.
        for (const TFixedPoint& p : points) out.push_back(toPointF(p).toPoint());
        return out;
    }
    std::vector<QPoint> onFrame(std::vector<QPoint> frame) const
    {
        for (QPoint& p : frame) p = onFrame(p);
        return frame;
    }

    QString path = QString::fromStdString(qvtest::h264Mp4());
    bool opened = false;
    LayerList layers;
    EditorZoom zoom;
    FakePromptService prompts;
    // The editor is declared last, so it is built after, and destroyed before, the layers, zoom
    // and prompts it uses.
    std::unique_ptr<TADD_SIGN_FORM> form;
};

TEST(ShapeEditorWindow, MadeWithItsNamesAndDefaults)
{
    ShapeWindow w;
    ASSERT_TRUE(w.opened);
    EXPECT_EQ(w.form->objectName(), "TADD_SIGN_FORM");
    EXPECT_EQ(w.form->windowTitle(), "Shape");
    EXPECT_EQ(w.display()->objectName(), "SIGN_DISPLAY");
    // Each name must resolve to a child widget of the editor; the stream names any name that is
    // not found.
    for (const char* name : {"ADD_Sign_BUTTON", "line_radio", "BZ_RADIO", "R_RADIO", "CIR_RADIO", "line_arrow",
                             "line_arrow_size", "line_close", "line_fill", "line_color", "curve_arrow",
                             "curve_arrow_size", "R_FILL", "R_FILLCOLOR", "CIR_FILL", "CIR_FILLCOLOR", "DRAW_COLOR",
                             "LINE_WIDTH", "sign_x", "sign_y"})
        EXPECT_NE(w.form->findChild<QWidget*>(name), nullptr) << name;
    EXPECT_TRUE(w.c().line_radio->isChecked());
    // The kind controls must lie within the area the frame reserves for them.
    EXPECT_TRUE(EditorFrame::kindArea().contains(w.c().geometry()));
}

// Past the template's budget of shape points the window tells the user: a wider line is
// refused and the box shows the shape's width again; Add begins no shape.
TEST(ShapeEditorWindow, TheBudgetOfShapePointsIsExplainedNotPassed)
{
    ShapeWindow w;
    ASSERT_TRUE(w.opened);
    TSignLayer* line = w.draw(w.c().line_radio, {{20, 20}, {200, 150}});
    ASSERT_NE(line, nullptr);
    // Fills the line with MostPoints identical points, each coordinate scaled by 65536, so only
    // the width decides the weight.
    line->Settings.Points.assign(size_t(limits::MostPoints), TFixedPoint{65536 * 30, 65536 * 40});
    // The widest line at which its points weigh exactly the budget.
    const int widest = int(limits::ShapePointBudget * limits::PenWidthPerPoint / limits::MostPoints - limits::PenWidthPerPoint);
    ASSERT_EQ(limits::weightedShapePoints(limits::MostPoints, widest), limits::ShapePointBudget);
    w.c().LINE_WIDTH->setValue(widest);
    EXPECT_EQ(line->Settings.LineWidth, widest);
    // At exactly the budget the width is taken and nothing is prompted.
    EXPECT_TRUE(w.prompts.shown.empty());
    // One past the budget is refused: the layer keeps widest, the spin box is set back, and a
    // single prompt names the budget.
    w.c().LINE_WIDTH->setValue(widest + 1);
    EXPECT_EQ(line->Settings.LineWidth, widest);
    EXPECT_EQ(w.c().LINE_WIDTH->value(), widest);
    ASSERT_EQ(w.prompts.shown.size(), 1u);
    EXPECT_TRUE(w.prompts.shown[0].text.contains(QString::number(limits::ShapePointBudget)));

    // With the line still at the budget, Add itself is refused. No collecting begins, no layer is
    // added, and the same explanation is shown again.
    const int count = w.layers.Count();
    w.add(w.c().line_radio);
    EXPECT_FALSE(w.form->editing().collecting());
    EXPECT_EQ(w.layers.Count(), count);
    ASSERT_EQ(w.prompts.shown.size(), 2u);
    EXPECT_EQ(w.prompts.shown[1].text, w.prompts.shown[0].text);
}

struct DrawCase {
    const char* name;
    // A pointer to a member selects the radio button from the live window's controls, because the
    // cases are built before any window exists.
    QRadioButton* ShapeControls::*kind;
    std::vector<std::pair<QPoint, Qt::MouseButton>> clicks;
    int key;                      // pressed at the end (0: none)
    std::vector<QPoint> points;   // frame points expected (empty: the shape is gone)
};

TEST(ShapeEditorWindow, DrawingEachKindWithTheMouse)
{
    // The right click at (300, 10) finishes the polyline without adding that point. A curve needs
    // more than two points, so a two-point curve is removed, and so is a one-point line after
    // Escape. Two clicks followed by Escape or Enter keep a two-point line.
    const std::vector<DrawCase> cases = {
        {"circle, two clicks", &ShapeControls::CIR_RADIO, {{{40, 30}, Qt::LeftButton}, {{200, 150}, Qt::LeftButton}}, 0,
         {{40, 30}, {200, 150}}},
        {"polyline, three clicks and a right click", &ShapeControls::line_radio,
         {{{20, 20}, Qt::LeftButton}, {{120, 40}, Qt::LeftButton}, {{60, 200}, Qt::LeftButton}, {{300, 10}, Qt::RightButton}},
         0, {{20, 20}, {120, 40}, {60, 200}}},
        {"curve of two points", &ShapeControls::BZ_RADIO,
         {{{20, 20}, Qt::LeftButton}, {{120, 40}, Qt::LeftButton}, {{60, 200}, Qt::RightButton}}, 0, {}},
        {"Escape after the first click", &ShapeControls::line_radio, {{{20, 20}, Qt::LeftButton}}, Qt::Key_Escape, {}},
        {"Escape after two clicks", &ShapeControls::line_radio,
         {{{20, 20}, Qt::LeftButton}, {{100, 20}, Qt::LeftButton}}, Qt::Key_Escape, {{20, 20}, {100, 20}}},
        {"Enter after two clicks", &ShapeControls::line_radio,
         {{{20, 20}, Qt::LeftButton}, {{100, 20}, Qt::LeftButton}}, Qt::Key_Return, {{20, 20}, {100, 20}}},
    };
    ShapeWindow w;
    ASSERT_TRUE(w.opened);
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case adds on top of the shapes left by earlier cases, so index 0 is always the
        // shape just begun.
        w.add(w.c().*c.kind);
        // While points are being collected, the display grabs the mouse and shows a cross.
        EXPECT_EQ(QWidget::mouseGrabber(), w.display());
        EXPECT_EQ(w.display()->cursor().shape(), Qt::CrossCursor);
        // before already includes the new shape, so a removed shape leaves before − 1 layers.
        const int before = w.layers.Count();
        TSignLayer* shape = shapeAt(w.layers, 0);
        for (const auto& [at, button] : c.clicks) w.click(at, button);
        if (c.key) QTest::keyClick(w.c().LINE_WIDTH, Qt::Key(c.key));  // the window sees it first

        EXPECT_TRUE(w.form->isVisible());
        EXPECT_FALSE(w.form->editing().collecting());
        const int left = w.layers.Count();
        QTest::keyClick(w.c().LINE_WIDTH, Qt::Key_Return);  // Enter now neither adds nor closes
        EXPECT_TRUE(w.form->isVisible());
        EXPECT_FALSE(w.form->editing().collecting());
        EXPECT_EQ(w.layers.Count(), left);
        // Once the shape is finished or removed, the grab is released and the cross cursor is
        // gone.
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        EXPECT_NE(w.display()->cursor().shape(), Qt::CrossCursor);
        // The layer list widget must shrink along with the layers.
        if (c.points.empty()) {
            EXPECT_EQ(w.layers.Count(), before - 1);
            EXPECT_EQ(w.form->layer_list->count(), w.layers.Count());
            continue;
        }
        ASSERT_EQ(w.layers.At(0), shape);
        EXPECT_FALSE(shape->Drawing);
        // Stored points are compared with the expected points as the editor maps them back.
        EXPECT_EQ(w.pointsOf(shape->Settings.Points), w.onFrame(c.points));
    }
}

TEST(ShapeEditorWindow, ACircleIsTheEllipseInscribedInItsTwoClicks)
{
    ShapeWindow w;
    ASSERT_TRUE(w.opened);
    TSignLayer* circle = w.draw(w.c().CIR_RADIO, {{40, 30}, {200, 150}});
    ASSERT_NE(circle, nullptr);
    const QImage& frame = w.layers.PreviewFrame;
    // For clicks at (40, 30) and (200, 150), a and b lie near those corners and the centre lies
    // near (120, 90).
    const QPoint a = w.onFrame({40, 30}), b = w.onFrame({200, 150});
    const QPoint centre = (a + b) / 2;
    // These are the four points where an inscribed ellipse touches the rectangle's sides, for
    // example (40, 90) and (120, 30). Each must have red within 2 px.
    for (QPoint side : {QPoint(a.x(), centre.y()), QPoint(b.x(), centre.y()), QPoint(centre.x(), a.y()), QPoint(centre.x(), b.y())})
        EXPECT_GT(redNear(frame, side), 0) << side.x() << "," << side.y();
    EXPECT_EQ(redNear(frame, a, 4), 0);  // the rectangle's corner is outside the ellipse
    // The centre stays empty because the circle is drawn as an outline without fill here.
    EXPECT_EQ(redNear(frame, centre, 4), 0);
}

TEST(ShapeEditorWindow, ClosingOrLosingTheWindowWhileDrawingFinishesTheShape)
{
    // Both ways of leaving the drawing are tested: the Close button, and the window losing
    // activation.
    for (bool close : {true, false}) {
        SCOPED_TRACE(close ? "closed" : "deactivated");
        ShapeWindow w;
        ASSERT_TRUE(w.opened);
    ASSERT_TRUE(w.opened);
        w.add(w.c().line_radio);
        w.click({20, 100});
        w.click({200, 100});
        // After the second click the line follows the cursor. Finishing must drop that floating
        // point and keep only the two clicks.
        w.moveTo({250, 150});
        if (close) {
            QTest::mouseClick(w.form->CloseButton, Qt::LeftButton);
        } else {
            QEvent lost(QEvent::WindowDeactivate);
            QCoreApplication::sendEvent(w.form.get(), &lost);
        }
        // Closing hides the window; deactivation leaves it shown.
        EXPECT_EQ(w.form->isVisible(), !close);
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        ASSERT_EQ(w.layers.Count(), 1);
        TSignLayer* shape = shapeAt(w.layers, 0);
        EXPECT_FALSE(shape->Drawing);
        EXPECT_EQ(w.pointsOf(shape->Settings.Points), w.onFrame({{20, 100}, {200, 100}}));
        // A final draw, as the batch does it: no dashed creation border along the edges.
        QImage out(320, 240, QImage::Format_RGB32);
        out.fill(Qt::black);
        w.layers.Composite(out, true, 0);
        // The top-left corner and the top middle are where a dashed creation border would run; the
        // line itself is at y = 100, far from both.
        EXPECT_EQ(redNear(out, {3, 3}, 3), 0);
        EXPECT_EQ(redNear(out, {160, 3}, 3), 0);
        // Only closing also ends editing and clears the selected vertex.
        if (close) {
            EXPECT_FALSE(shape->Editing);
            EXPECT_EQ(shape->SelectedVertex, -1);
        }
    }
}

TEST(ShapeEditorWindow, ArrowAndCloseExcludeEachOther)
{
    ShapeWindow w;
    ASSERT_TRUE(w.opened);
    TSignLayer* line = w.draw(w.c().line_radio, {{20, 20}, {200, 20}, {200, 200}});
    ASSERT_NE(line, nullptr);
    // Arrow goes on first; then ticking close must turn it off, in both the layer and the box.
    QTest::mouseClick(w.c().line_arrow, Qt::LeftButton);
    EXPECT_TRUE(line->Settings.Arrow);
    QTest::mouseClick(w.c().line_close, Qt::LeftButton);
    EXPECT_TRUE(line->Settings.Closed);
    EXPECT_FALSE(line->Settings.Arrow);
    EXPECT_FALSE(w.c().line_arrow->isChecked());
    // A closed polyline has no arrow head: the next shape takes the same choice.
    const ShapeStyle next = w.c().style();
    EXPECT_TRUE(next.Closed);
    EXPECT_FALSE(next.Arrow);
}

TEST(ShapeEditorWindow, WithAKeySelectedADragMovesThatKeysPoints)
{
    ShapeWindow w;
    ASSERT_TRUE(w.opened);
    QTest::mouseClick(w.form->Min_BUTTON, Qt::LeftButton);  // seconds: 50 time line pixels a second
    TSignLayer* line = w.draw(w.c().line_radio, {{40, 60}, {200, 60}});
    ASSERT_NE(line, nullptr);
    // Key 0 takes the line's current points.
    QTest::mouseClick(w.form->ADD_KEY, Qt::LeftButton);  // key 0 at 0 s
    QTest::mouseMove(w.form->TimeLine, QPoint(60, 20));
    QTest::mouseClick(w.form->TimeLine, Qt::LeftButton, {}, QPoint(60, 20));
    // Clicking the time line seeks, so the test waits for the source to finish decoding before the
    // next key.
    ASSERT_TRUE(waitUntil([&] { return !w.form->source().busy(); }, 30000));
    QTest::mouseClick(w.form->ADD_KEY, Qt::LeftButton);  // key 1 at 1 s, under the cursor
    ASSERT_EQ(line->Keys.size(), 2u);
    // The newly added key is the selected one.
    ASSERT_EQ(line->Settings.SelectedKey, 1);
    const TArrayOfFixedPoint key0 = line->Keys[0].Points;
    const std::vector<QPoint> before = w.pointsOf(line->Keys[1].Points);

    w.click({120, 60});  // picks the line
    ASSERT_TRUE(line->Editing);
    // A drag that starts on the line moves the whole line.
    w.drag({120, 60}, {150, 120});
    // The offset is taken between the mapped-back points, about (30, 60) in frame pixels.
    const QPoint moved = w.onFrame({150, 120}) - w.onFrame({120, 60});
    // Key 0 keeps its points: only the selected key moves, and both of its points move by the same
    // offset.
    EXPECT_EQ(line->Keys[0].Points, key0);
    EXPECT_EQ(w.pointsOf(line->Keys[1].Points), (std::vector<QPoint>{before[0] + moved, before[1] + moved}));
    // The preview shows red at the moved spot and none at the old one.
    EXPECT_GT(redNear(w.layers.PreviewFrame, w.onFrame({120, 60}) + moved), 0);
    EXPECT_EQ(redNear(w.layers.PreviewFrame, w.onFrame({120, 60}), 3), 0);
}

TEST(ShapeEditorWindow, FreezeOthersKeepsTheOtherShapesAway)
{
    for (bool freeze : {false, true}) {
        SCOPED_TRACE(freeze);
        ShapeWindow w;
        ASSERT_TRUE(w.opened);
    ASSERT_TRUE(w.opened);
        TSignLayer* below = w.draw(w.c().line_radio, {{20, 60}, {300, 60}});
        TSignLayer* top = w.draw(w.c().line_radio, {{20, 180}, {300, 180}});
        // The shape drawn later goes on top, at index 0.
        ASSERT_EQ(w.layers.At(0), top);
        // lock_1 freezes every shape except the selected one.
        if (freeze) QTest::mouseClick(w.form->lock_1, Qt::LeftButton);
        // The click lands on the lower line while the top one is selected. With freeze on, the
        // selection stays on the top shape, row 0; without it, the click picks the lower shape,
        // row 1.
        w.click({150, 60});
        EXPECT_EQ(below->Editing, !freeze);
        EXPECT_EQ(w.layers.Selected(), freeze ? top : below);
        EXPECT_EQ(w.form->layer_list->currentRow(), freeze ? 0 : 1);
    }
}

TEST(ShapeEditorWindow, AVertexIsDraggedOnlyWhileTheShapeIsNotTurned)
{
    for (bool turned : {false, true}) {
        SCOPED_TRACE(turned);
        ShapeWindow w;
        ASSERT_TRUE(w.opened);
    ASSERT_TRUE(w.opened);
        TSignLayer* rect = w.draw(w.c().R_RADIO, {{60, 60}, {200, 160}});
        ASSERT_NE(rect, nullptr);
        w.click({130, 60});  // picks it on its top side
        ASSERT_TRUE(rect->Editing);
        // Moving the rotation knob 20 past the slider minimum turns the shape; the next line
        // confirms that the angle really changed.
        if (turned) FrameWindow::dragKnob(w.form->Rotate_JD, EditorFrame::kSliderMin + 20);
        ASSERT_EQ(rect->Settings.Angle != 0, turned);
        const std::vector<QPoint> corners = w.pointsOf(rect->Settings.Points);
        // Hovering 2 px off a corner shows the hand cursor only while the shape is not turned.
        w.moveTo(corners[1] + QPoint(2, 2));
        EXPECT_EQ(w.display()->cursor().shape() == Qt::PointingHandCursor, !turned);
        w.drag(corners[1] + QPoint(2, 2), corners[1] + QPoint(32, 22));
        // Unturned, corner 1 is selected and moved while corner 0 stays put.
        if (!turned) {
            EXPECT_EQ(rect->SelectedVertex, 1);
            EXPECT_EQ(w.pointsOf(rect->Settings.Points)[0], corners[0]);
            EXPECT_NE(w.pointsOf(rect->Settings.Points)[1], corners[1]);
        } else {
            EXPECT_EQ(rect->SelectedVertex, -1);
            const std::vector<QPoint> now = w.pointsOf(rect->Settings.Points);
            EXPECT_EQ(now[1] - now[0], corners[1] - corners[0]);  // never reshaped
        }
    }
}

TEST(ShapeEditorWindow, EachFinishedShapeMoveAndVertexDragIsOneUndoStep)
{
    ShapeWindow w;
    ASSERT_TRUE(w.opened);
    TSignLayer* line = w.draw(w.c().line_radio, {{40, 60}, {200, 60}});
    ASSERT_NE(line, nullptr);
    // Finishing the drawn shape is the first step.
    EXPECT_EQ(w.form->undoStack().count(), 1);
    w.click({120, 60});
    // A move drag is one step even though it sends several move events.
    w.drag({120, 60}, {120, 100});
    EXPECT_EQ(w.form->undoStack().count(), 2);
    line = shapeAt(w.layers, 0);
    const QPoint end = w.pointsOf(line->Settings.Points)[1];
    // Dragging the line's end vertex is the third step.
    w.drag(end, end + QPoint(20, 30));
    EXPECT_EQ(w.form->undoStack().count(), 3);
    // An arrow-key nudge of the selected shape is the fourth step.
    QTest::keyClick(w.display(), Qt::Key_Right);
    EXPECT_EQ(w.form->undoStack().count(), 4);

    // Three undos take back the nudge, the vertex drag and the move, leaving the shape as it was
    // drawn.
    for (int i = 0; i < 3; ++i) w.form->undo();
    ASSERT_EQ(w.layers.Count(), 1);
    EXPECT_EQ(w.pointsOf(shapeAt(w.layers, 0)->Settings.Points), w.onFrame({{40, 60}, {200, 60}}));
    // The fourth undo removes the shape itself, and the list widget empties with it.
    w.form->undo();
    EXPECT_EQ(w.layers.Count(), 0);
    EXPECT_EQ(w.form->layer_list->count(), 0);
}

TEST(ShapeEditorWindow, TheHintsShowOncePerRun)
{
    // Resets the once-per-run flag so the outcome does not depend on which tests ran earlier.
    ShapeEditing::forgetHintsShown();
    ShapeWindow w;
    ASSERT_TRUE(w.opened);
    w.add(w.c().line_radio);
    w.moveTo({50, 50});
    // The hints appear at the start of the first drawing in a run.
    EXPECT_TRUE(w.form->hints()->isVisible());
    w.click({50, 50});
    w.moveTo({80, 80});  // the shape follows: a new picture
    // The hints hide once the preview repaints.
    EXPECT_TRUE(waitUntil([&] { return !w.form->hints()->isVisible(); }));
    w.click({80, 80}, Qt::RightButton);
    w.add(w.c().line_radio);
    w.moveTo({60, 60});
    // A second drawing in the same run shows no hints.
    EXPECT_FALSE(w.form->hints()->isVisible());
    w.click({60, 60}, Qt::RightButton);
}

TEST(ShapeEditorWindow, PickingInTheLayerListShowsThatShapesHandlesAndValues)
{
    ShapeWindow w;
    ASSERT_TRUE(w.opened);
    TSignLayer* below = w.draw(w.c().R_RADIO, {{20, 20}, {120, 120}});
    TSignLayer* top = w.draw(w.c().line_radio, {{20, 200}, {300, 200}});
    ASSERT_EQ(w.layers.At(1), below);
    // Set directly rather than through the box, so only showing this layer can put 5 into the box.
    below->Settings.LineWidth = 5;
    w.click({200, 200});  // the line, picked on the preview
    ASSERT_TRUE(top->Editing);

    const QRect entry = w.form->layer_list->visualItemRect(w.form->layer_list->item(1));
    // Clicks inside the row of entry 1, the lower rectangle, 30 px right of its centre.
    QTest::mouseClick(w.form->layer_list->viewport(), Qt::LeftButton, {}, entry.center() + QPoint(30, 0));
    EXPECT_EQ(w.layers.Selected(), below);
    EXPECT_TRUE(below->Editing);
    EXPECT_FALSE(top->Editing);
    // Showing the picked layer switches the kind radio and the width box to that layer's values.
    EXPECT_TRUE(w.c().R_RADIO->isChecked());
    EXPECT_EQ(w.c().LINE_WIDTH->value(), 5);
    EXPECT_EQ(top->Settings.LineWidth, 2);  // showing the values wrote nothing into the other
}

TEST(ShapeEditorWindow, AShapeWithKeysSurvivesATemplate)
{
    ShapeWindow w;
    ASSERT_TRUE(w.opened);
    QTest::mouseClick(w.form->Min_BUTTON, Qt::LeftButton);  // seconds: 50 time line pixels a second
    TSignLayer* curve = w.draw(w.c().BZ_RADIO, {{20, 200}, {160, 20}, {300, 200}});
    ASSERT_NE(curve, nullptr);
    // The arrow is ticked so the round trip can be seen to keep it.
    QTest::mouseClick(w.c().curve_arrow, Qt::LeftButton);
    QTest::mouseClick(w.form->ADD_KEY, Qt::LeftButton);
    // The second key is placed at a later time before it is added, so the two keys differ in time.
    QTest::mouseMove(w.form->TimeLine, QPoint(16, 20));
    QTest::mouseClick(w.form->TimeLine, Qt::LeftButton, {}, QPoint(16, 20));
    ASSERT_TRUE(waitUntil([&] { return !w.form->source().busy(); }, 30000));
    QTest::mouseClick(w.form->ADD_KEY, Qt::LeftButton);
    ASSERT_EQ(curve->Keys.size(), 2u);

    // The shipped demo template's output settings, with the editor's layers.
    QString error;
    WatermarkTemplate t;
    // QV_SOURCE_DIR must point at the source tree, where the demo template lives.
    ASSERT_TRUE(loadTemplate(qEnvironmentVariable("QV_SOURCE_DIR") + "/data/demo-template.json", t, error))
        << error.toStdString();
    // Replaces the template's layers with those captured from the editor and keeps the demo's
    // output settings.
    t.layers = captureLayers(w.layers);
    // The temporary directory and the file saved in it are removed when the test ends.
    QTemporaryDir dir;
    const QString path = dir.filePath("shape.json");
    ASSERT_TRUE(saveTemplate(t, path, error)) << error.toStdString();
    WatermarkTemplate loaded;
    ASSERT_TRUE(loadTemplate(path, loaded, error)) << error.toStdString();
    LayerList again;
    // A fresh list built from the reloaded template must give back the kind, points, arrow, and
    // each key's points and time.
    buildLayers(loaded, again);
    ASSERT_EQ(again.Count(), 1);
    const auto* back = static_cast<TSignLayer*>(again.At(0));
    EXPECT_EQ(back->ShapeKind, ShapeCurve);
    EXPECT_EQ(back->Settings.Points, curve->Settings.Points);
    EXPECT_TRUE(back->Settings.Arrow);
    ASSERT_EQ(back->Keys.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(back->Keys[k].Points, curve->Keys[k].Points);
        EXPECT_EQ(back->Keys[k].KeyTime, curve->Keys[k].KeyTime);
    }
}

}  // namespace
}  // namespace qv::test
