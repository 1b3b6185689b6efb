/*
 * Turns preview mouse presses, moves, releases and keyboard nudges into changes on the shape
 * layers of the shared LayerList, and reports each outcome as a ShapeStep for the window to act
 * on. A new shape comes from newShape, and beginCollecting then points collected_ at it. While
 * collected_ is set, press fixes vertices, with the last one trailing the mouse, until a right
 * click, the point cap or the point budget ends the shape. Otherwise press picks a shape or grabs
 * a vertex of the selected one, move drags it, and release ends the drag. The cursor, drag mode
 * and shift origin persist between calls, so a drag needs its press before the moves.
 */
#include "editors/ShapeEditing.h"

#include "layers/LayerLimits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qv {

namespace {

// Static for the whole process, not per editor: once move sets it, no later editor asks for the
// hints until forgetHintsShown.
bool hintsShownThisRun = false;

int32_t roundToInt(double v) { return int32_t(std::nearbyint(v)); }

// A vertex holds ±32767 pixels; a mouse far outside a small frame must not wrap it.
double inVertexRange(double pixels)
{
    // Clamping happens before the conversion to fixed point, so the fixed value cannot overflow;
    // for example, -40000 becomes -LargestPixels.
    return std::clamp(pixels, -double(limits::LargestPixels), double(limits::LargestPixels));
}

TFixedPoint vertexFromMouse(QPoint at)
{
    // Each axis is clamped on its own, so a point past one edge keeps its other coordinate.
    return {fixedFromPixels(inVertexRange(at.x())), fixedFromPixels(inVertexRange(at.y()))};
}

// The largest part of d that keeps every value of [low, high] within the vertex range.
int limitedShift(int d, double low, double high)
{
    const double L = double(limits::LargestPixels);
    // The allowed range is [-L - low, L - high], widened to include 0 so the bounds never cross.
    // Example: L 100, low -90, high 50 and d -20 give the range [-10, 50], so the result is -10. A
    // shape already past an edge gets 0 toward it.
    return int(std::clamp(double(d), std::min(0.0, -L - low), std::max(0.0, L - high)));
}

// A curve needs three points and every other kind needs two; finish deletes a shape with fewer.
size_t fewestPoints(int32_t kind) { return kind == ShapeCurve ? 3 : 2; }

bool enoughPoints(int32_t kind, size_t n) { return n >= fewestPoints(kind); }

int32_t lineWidthOf(const ShapeStyle& style)
{
    // LineWidth is a double, so it is rounded and then clamped; for example, 0.4 rounds to 0 and
    // is raised to 1.
    return std::clamp(roundToInt(style.LineWidth), 1, limits::LargestLineWidth);
}

// Round(v / 100 × size) + d, back in percent.
double shiftedPercent(double percent, int d, int size)
{
    // Goes through whole pixels so repeated shifts do not pile up fractional percent. Example: 50%
    // of 640 is 320, plus 10 gives 330, which is 51.5625%.
    return (std::nearbyint(percent / 100.0 * size) + d) / size * 100.0;
}

}  // namespace

bool ShapeEditing::hintsShown() { return hintsShownThisRun; }

QString ShapeEditing::budgetMessage()
{
    return QStringLiteral("The shapes of this watermark hold as many points as a template can take "
                          "(%1 in all, each point counting 1 + line width / %2). Remove points or "
                          "shapes, or use a narrower line.")
        .arg(limits::ShapePointBudget)
        .arg(limits::PenWidthPerPoint);
}

// Sums limits::weightedShapePoints over the shape layers, skipping except; nullptr counts them
// all. Non-shape layers never count toward the budget.
int64_t ShapeEditing::weightOfShapesBut(const TSignLayer* except) const
{
    int64_t weight = 0;
    for (int i = 0; i < layers_.Count(); ++i) {
        if (layers_.At(i)->Kind != KindShape || layers_.At(i) == except) continue;
        const auto* shape = static_cast<const TSignLayer*>(layers_.At(i));
        weight += limits::weightedShapePoints(shape->Settings, shape->Keys);
    }
    return weight;
}

bool ShapeEditing::roomForNewShape(const ShapeStyle& style) const
{
    // Clamped the same way as in newShape, so the check weighs the kind that newShape would really
    // make.
    const int32_t kind = std::clamp(style.ShapeKind, int32_t(ShapeLine), int32_t(ShapeCircle));
    // The new shape is weighed at its minimum point count and at its clamped line width.
    return weightOfShapesBut(nullptr) + limits::weightedShapePoints(int64_t(fewestPoints(kind)), lineWidthOf(style)) <=
           limits::ShapePointBudget;
}

bool ShapeEditing::roomForLineWidth(int width) const
{
    const TSignLayer* shape = selectedShape();
    // Without a selected shape there is no width to check, so every width is allowed.
    if (!shape) return true;
    const int64_t points = int64_t(limits::mostShapePoints(shape->Settings, shape->Keys));
    // The selected shape is left out of the sum and added back at the proposed width, so its
    // current width is not counted as well.
    return weightOfShapesBut(shape) + limits::weightedShapePoints(points, width) <= limits::ShapePointBudget;
}
void ShapeEditing::forgetHintsShown() { hintsShownThisRun = false; }

TSignLayer* ShapeEditing::newShape(const ShapeStyle& style)
{
    const int32_t kind = std::clamp(style.ShapeKind, int32_t(ShapeLine), int32_t(ShapeCircle));
    // The layer is not added to layers_ here; the caller adds it, then calls beginCollecting.
    auto* shape = new TSignLayer(kind);
    TMySign_LAYER& r = shape->Settings;
    // X and Y start at 50 percent; for lines and curves, finish recomputes them from the points.
    r.X = 50;
    r.Y = 50;
    r.LineColor = style.LineColor;
    r.LineWidth = lineWidthOf(style);
    r.Opacity = 255;
    r.Angle = 0;
    r.AppliedAngle = 0;
    r.TurnAngle = 0;
    // -1 means no key is selected, so moveShape and moveVertex then work on Settings.Points.
    r.SelectedKey = -1;
    const int32_t arrowSize = std::clamp(roundToInt(style.ArrowSize), 1, limits::LargestArrowSize);
    // Lines take every style option, curves take only the arrow, and the other kinds take only the
    // fill. Fields not set here keep whatever the TSignLayer constructor gave them.
    switch (kind) {
    case ShapeLine:
        r.Arrow = style.Arrow;
        r.Closed = style.Closed;
        r.ArrowSize = arrowSize;
        r.Filled = style.Filled;
        r.FillColor = style.FillColor;
        break;
    case ShapeCurve:
        r.Arrow = style.Arrow;
        r.ArrowSize = arrowSize;
        break;
    default:
        r.Filled = style.Filled;
        r.FillColor = style.FillColor;
        break;
    }
    // No older shape keeps its handles while the new one is drawn.
    clearMarks();
    // Drawing keeps listPicked from giving this shape handles until it is finished.
    shape->Drawing = true;
    return shape;
}

void ShapeEditing::beginCollecting(TSignLayer* shape)
{
    collected_ = shape;
    // creating_ stays false until the first left click, so moves before that click leave the
    // points alone and can only ask for the hints.
    creating_ = false;
    drag_ = ShapeDrag::None;
    cursor_ = PreviewCursor::Cross;
}

void ShapeEditing::stopCollecting()
{
    // The layer is not freed here; finish decides whether it stays in the list.
    collected_ = nullptr;
    creating_ = false;
    cursor_ = PreviewCursor::Normal;
}

TSignLayer* ShapeEditing::selectedShape() const
{
    TLayer* layer = layers_.Selected();
    return layer && layer->Kind == KindShape ? static_cast<TSignLayer*>(layer) : nullptr;
}

void ShapeEditing::clearMarks()
{
    // Every shape loses its marks, not only the selected one, so an earlier pick never leaves
    // handles behind.
    for (int i = 0; i < layers_.Count(); ++i) {
        if (layers_.At(i)->Kind != KindShape) continue;
        auto* shape = static_cast<TSignLayer*>(layers_.At(i));
        shape->Editing = false;
        shape->SelectedVertex = -1;
    }
}

void ShapeEditing::listPicked(int index)
{
    clearMarks();
    // An index that is out of range or not a shape only clears the marks.
    if (index < 0 || index >= layers_.Count() || layers_.At(index)->Kind != KindShape) return;
    auto* shape = static_cast<TSignLayer*>(layers_.At(index));
    // A shape still being drawn gets no handles.
    shape->Editing = !shape->Drawing;
}

// The collected shape is found by pointer rather than kept as an index, because the list can
// change between calls.
int ShapeEditing::collectedIndex() const
{
    for (int i = 0; i < layers_.Count(); ++i)
        if (layers_.At(i) == collected_) return i;
    return -1;
}

ShapeStep ShapeEditing::press(const ShapeMouse& m)
{
    // The layer being drawn may have gone another way (undo, the list's delete key).
    if (collected_ && collectedIndex() < 0) stopCollecting();
    // While a shape is being collected, every press adds a point or ends the shape; only otherwise
    // can a press pick or grab.
    return collected_ ? collectPress(m) : pickOrGrab(m);
}

ShapeStep ShapeEditing::collectPress(const ShapeMouse& m)
{
    // A right click ends the shape, and finish drops the trailing point.
    if (m.button == Qt::RightButton) return finish();
    // Presses of other buttons are ignored.
    if (m.button != Qt::LeftButton) return {};
    creating_ = true;
    TArrayOfFixedPoint& points = collected_->Settings.Points;
    // The trailing point that followed the mouse is fixed where the click landed.
    points.back() = vertexFromMouse(m.at);
    const bool twoCorners = collected_->ShapeKind == ShapeRectangle || collected_->ShapeKind == ShapeCircle;
    // Once one corner is fixed and a trailing point pushed, the next click fixes the second corner
    // and ends the shape here without finish, so no point is dropped.
    if (twoCorners && points.size() >= 2) {
        // The second corner: the shape is done.
        collected_->Drawing = false;
        stopCollecting();
        ShapeStep s;
        s.refresh = s.finished = true;
        return s;
    }
    // The copy pushed here is what finish pops, so the point fixed by this click is kept.
    if (points.size() >= size_t(limits::MostPoints)) {
        // As many points as a template holds: this click places the last one.
        points.push_back(points.back());
        return finish();
    }
    // This is the weight the shape would have with one more trailing point at its current width.
    const int64_t withOneMore = limits::weightedShapePoints(int64_t(points.size()) + 1, collected_->Settings.LineWidth);
    if (weightOfShapesBut(collected_) + withOneMore > limits::ShapePointBudget) {
        // The shapes together hold as many points as a template takes: this was the last.
        points.push_back(points.back());
        ShapeStep s = finish();
        s.budgetSpent = true;
        return s;
    }
    points.push_back(points.back());  // follows the mouse until the next click
    return {};
}

ShapeStep ShapeEditing::finish()
{
    // With no shape being collected, the step is empty, so a repeated Enter or Escape does
    // nothing.
    if (!collected_) return {};
    const int index = collectedIndex();
    TSignLayer* shape = collected_;
    // Collecting stops before any removal, so press never acts on a deleted collected_.
    stopCollecting();
    // The layer has already left the list, so there is nothing left to trim or delete.
    if (index < 0) return {};
    ShapeStep s;
    s.refresh = s.finished = true;
    TArrayOfFixedPoint& points = shape->Settings.Points;
    // Drops the trailing point that followed the mouse.
    if (!points.empty()) points.pop_back();
    shape->Drawing = false;
    // When there are too few points, the layer is deleted through the list and entry 0 is
    // selected, or -1 when the list is empty. removed tells the window which row to drop.
    if (!enoughPoints(shape->ShapeKind, points.size())) {
        layers_.Select(index);
        layers_.DeleteSelected(KindShape);
        layers_.SelectedLayer = layers_.Count() == 0 ? -1 : 0;
        s.removed = index;
        return s;
    }
    // For lines and curves, X and Y become the top-left corner of the points' bounds as a percent
    // of the frame; for example, left 64 px in a 640 px frame gives 10. Other kinds keep their X
    // and Y.
    if (shape->ShapeKind == ShapeLine || shape->ShapeKind == ShapeCurve) {
        double left = pixelsFromFixed(points.front().X), top = pixelsFromFixed(points.front().Y);
        for (const TFixedPoint& p : points) {
            left = std::min(left, pixelsFromFixed(p.X));
            top = std::min(top, pixelsFromFixed(p.Y));
        }
        shape->Settings.X = left / frame_.width() * 100.0;
        shape->Settings.Y = top / frame_.height() * 100.0;
        s.positionChanged = true;
    }
    return s;
}

ShapeStep ShapeEditing::move(const ShapeMouse& m)
{
    // While collecting, a move never drags or hovers: after the first click it moves the trailing
    // point, and before that click it may ask once for the hints.
    if (collected_) {
        ShapeStep s;
        if (creating_) {
            collected_->Settings.Points.back() = vertexFromMouse(m.at);
            s.refresh = true;
        } else if (!hintsShownThisRun && collected_->Settings.Points.size() == 1 && layers_.Count() > 0 &&
                   layers_.SelectedLayer >= 0 && layers_.At(0)->Kind == KindShape) {
            // The hints are asked for only before the first click, once per run, and only when
            // some layer is selected and layer 0 is a shape.
            hintsShownThisRun = true;
            s.showHints = true;
        }
        return s;
    }
    // A press that grabbed a shape or a vertex makes moves drag; otherwise only the cursor follows
    // the mouse.
    if (drag_ != ShapeDrag::None) return dragTo(m);
    hover(m.at);
    return {};
}

ShapeStep ShapeEditing::release(const ShapeMouse&)
{
    // Also forgets the shift origin, so the next shift drag picks its own axis.
    drag_ = ShapeDrag::None;
    shiftStarted_ = false;
    return {};
}

bool ShapeEditing::eligible(int index) const
{
    const TLayer* layer = layers_.At(index);
    // With freezeOthers_ set, only the selected layer can be hit; disabled and non-shape layers
    // never can.
    return layer->Kind == KindShape && layer->Enabled && (!freezeOthers_ || index == layers_.SelectedLayer);
}

int ShapeEditing::firstHit(QPoint at) const
{
    // Where shapes overlap, the one with the lowest index wins.
    for (int i = 0; i < layers_.Count(); ++i)
        if (eligible(i) && static_cast<const TSignLayer*>(layers_.At(i))->HitTest(QPointF(at))) return i;
    return -1;
}

int ShapeEditing::vertexNear(const TSignLayer& shape, QPoint at, int halfSide) const
{
    const TArrayOfFixedPoint& points = shape.Settings.Points;
    // The test is a square of half side halfSide around the mouse; when several vertices fall
    // inside, the first in order wins.
    for (size_t i = 0; i < points.size(); ++i) {
        const QPointF p = toPointF(points[i]);
        if (std::abs(p.x() - at.x()) <= halfSide && std::abs(p.y() - at.y()) <= halfSide) return int(i);
    }
    return -1;
}

void ShapeEditing::hover(QPoint at)
{
    // The cursor is SizeAll over any eligible shape. Hand, shown over a vertex of the selected
    // editing shape, overrides it.
    cursor_ = firstHit(at) >= 0 ? PreviewCursor::SizeAll : PreviewCursor::Normal;
    const TSignLayer* shape = selectedShape();
    // Vertices are compared at their stored positions, so a rotated shape offers no vertex grab.
    if (shape && shape->Editing && shape->Settings.Angle == 0 && vertexNear(*shape, at, 7) >= 0)
        cursor_ = PreviewCursor::Hand;
}

ShapeStep ShapeEditing::pickOrGrab(const ShapeMouse& m)
{
    hover(m.at);  // a press decides by the cursor the point shows
    ShapeStep s;
    if (cursor_ == PreviewCursor::Hand) {
        if (m.button != Qt::LeftButton) return s;
        TSignLayer* shape = selectedShape();
        // A press accepts a larger square than hover's 7 on wide frames; for example, a 640 px
        // wide frame gives 2 + 7 = 9.
        const int halfSide = roundToInt(frame_.width() / 320.0) + 7;
        const int vertex = vertexNear(*shape, m.at, halfSide);
        if (vertex < 0) return s;
        shape->SelectedVertex = vertex;
        drag_ = ShapeDrag::Vertex;
        last_ = m.at;
        s.refresh = true;
        return s;
    }
    // Any other press clears every mark first, so a press on empty preview removes all handles.
    clearMarks();
    const int hit = firstHit(m.at);
    if (hit >= 0) {
        // The hit shape gets handles and becomes selected, and a Move drag starts; picked makes
        // the window select its list row.
        static_cast<TSignLayer*>(layers_.At(hit))->Editing = true;
        layers_.SelectedLayer = hit;
        s.picked = hit;
        drag_ = ShapeDrag::Move;
        last_ = m.at;
    }
    s.refresh = true;
    return s;
}

QPoint ShapeEditing::constrained(const ShapeMouse& m, QPoint delta)
{
    if (!(m.modifiers & Qt::ShiftModifier)) return delta;
    if (!shiftStarted_) {
        shiftStarted_ = true;
        // Subtracting the first delta puts the origin at the previous mouse point, where the shift
        // drag really began.
        shiftStart_ = m.at - delta;  // where this constrained drag began
    }
    const QPoint travel = m.at - shiftStart_;
    // The axis comes from the travel since the origin, not from this step, and ties go to
    // vertical. Example: a travel of (30, -10) keeps only x.
    if (std::abs(travel.x()) > std::abs(travel.y())) return {delta.x(), 0};
    return {0, delta.y()};
}

ShapeStep ShapeEditing::dragTo(const ShapeMouse& m)
{
    TSignLayer* shape = selectedShape();
    // The selection may have changed since the press; without an editing shape, the drag does
    // nothing.
    if (!shape || !shape->Editing) return {};
    const QPoint delta = constrained(m, m.at - last_);
    // last_ advances even when the move is refused, so a refused step is not replayed later.
    last_ = m.at;
    ShapeStep s;
    if (drag_ == ShapeDrag::Move) {
        s.refresh = s.positionChanged = moveShape(*shape, delta);
    } else if (shape->Settings.Angle == 0) {
        s.refresh = moveVertex(*shape, delta);
    }
    return s;
}

ShapeStep ShapeEditing::nudge(int dx, int dy)
{
    TSignLayer* shape = selectedShape();
    // No nudges are allowed while a shape is being collected.
    if (collected_ || !shape || !shape->Editing) return {};
    ShapeStep s;
    s.refresh = s.positionChanged = moveShape(*shape, {dx, dy});
    return s;
}

bool ShapeEditing::moveShape(TSignLayer& shape, QPoint delta)
{
    const int key = shape.Settings.SelectedKey;
    const bool keyed = key >= 0 && key < int(shape.Keys.size());
    // With a valid key selected, that key's points move instead of Settings.Points.
    TArrayOfFixedPoint& points = keyed ? shape.Keys[size_t(key)].Points : shape.Settings.Points;
    if (points.empty()) return false;
    double left = pixelsFromFixed(points[0].X), right = left;
    double top = pixelsFromFixed(points[0].Y), bottom = top;
    for (const TFixedPoint& p : points) {
        left = std::min(left, pixelsFromFixed(p.X));
        right = std::max(right, pixelsFromFixed(p.X));
        top = std::min(top, pixelsFromFixed(p.Y));
        bottom = std::max(bottom, pixelsFromFixed(p.Y));
    }
    // The whole shape stops at the edge of what a vertex holds, keeping its form.
    const int dx = limitedShift(delta.x(), left, right);
    const int dy = limitedShift(delta.y(), top, bottom);
    // When the shape already sits at the edge in the direction asked, nothing changes and no
    // refresh is asked.
    if (dx == 0 && dy == 0) return false;
    for (TFixedPoint& p : points) {
        // One pixel is FixedOne in fixed units.
        p.X += dx * int32_t(FixedOne);
        p.Y += dy * int32_t(FixedOne);
    }
    // X and Y shift by the same whole pixels as the points.
    shape.Settings.X = shiftedPercent(shape.Settings.X, dx, frame_.width());
    shape.Settings.Y = shiftedPercent(shape.Settings.Y, dy, frame_.height());
    return true;
}

bool ShapeEditing::moveVertex(TSignLayer& shape, QPoint delta)
{
    TArrayOfFixedPoint& points = shape.Settings.Points;
    const int v = shape.SelectedVertex;
    // A zero delta returns false, so no refresh is asked.
    if (v < 0 || v >= int(points.size()) || delta.isNull()) return false;
    const QPointF moved = toPointF(points[size_t(v)]) + QPointF(delta);
    points[size_t(v)] = {fixedFromPixels(inVertexRange(moved.x())), fixedFromPixels(inVertexRange(moved.y()))};
    const int key = shape.Settings.SelectedKey;
    // When a key is selected and holds this vertex, the key's copy follows, so both stay equal.
    if (key >= 0 && key < int(shape.Keys.size()) && v < int(shape.Keys[size_t(key)].Points.size()))
        shape.Keys[size_t(key)].Points[size_t(v)] = points[size_t(v)];
    return true;
}

}  // namespace qv
