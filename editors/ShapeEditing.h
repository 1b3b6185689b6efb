// What the shape editor's preview does with the mouse, without widgets: collecting the points of
// a new shape, picking shapes, moving them and dragging their vertices. Mouse points come in as
// frame pixels; the layers change in place and each step says what the window must do about it.
//
// Usage (the window):
//   TSignLayer* shape = editing.newShape(style);   // marks cleared, Drawing set
//   addLayer(shape); editing.beginCollecting(shape);
//   ShapeStep s = editing.press({framePoint, Qt::LeftButton, modifiers});
//   if (s.refresh) refreshPreview(); if (s.finished) releaseGrab(); ...
#pragma once

#include "layers/LayerList.h"
#include "layers/SignLayer.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <cstdint>

namespace qv {

// The editor's controls as Add reads them.
struct ShapeStyle {
    int32_t ShapeKind = ShapeLine;
    int32_t LineColor = 0x0000FF;  // red (0x00BBGGRR)
    double LineWidth = 2;
    bool Arrow = false;
    double ArrowSize = 8;
    bool Closed = false;
    bool Filled = false;
    int32_t FillColor = 0x00FFFF;  // yellow
};

enum class PreviewCursor { Normal, Cross, SizeAll, Hand };

struct ShapeMouse {
    QPoint at;  // frame pixels, rounded
    Qt::MouseButton button = Qt::NoButton;
    Qt::KeyboardModifiers modifiers;
};

// What a step asks of the window.
struct ShapeStep {
    bool refresh = false;          // draw the preview again
    bool finished = false;         // the new shape is done: free the pointer, normal cursor
    int removed = -1;              // the new shape had too few points: its list entry is gone
    int picked = -1;               // a shape picked with the mouse: select this list entry
    bool positionChanged = false;  // X, Y of the selected shape changed (sign_x, sign_y)
    bool showHints = false;        // paint the two drawing hints over the preview now
    bool budgetSpent = false;      // the shapes hold the points a template takes: tell the user
};

enum class ShapeDrag { None, Move, Vertex };

class ShapeEditing {
public:
    explicit ShapeEditing(LayerList& layers) : layers_(layers) {}

    void setFrameSize(QSize size) { frame_ = size; }
    void setFreezeOthers(bool on) { freezeOthers_ = on; }

    // A new layer with the style's values; every shape loses its editing marks and the new one
    // is Drawing. The caller puts it on top of the list, then calls beginCollecting.
    TSignLayer* newShape(const ShapeStyle& style);
    // Whether a shape of the style, with the fewest points its kind needs, still fits in the
    // template's budget of shape points beside the shapes there are.
    bool roomForNewShape(const ShapeStyle& style) const;
    // Whether the selected shape may take this line width within the budget.
    bool roomForLineWidth(int width) const;
    // What the user is told when the budget stops a shape.
    static QString budgetMessage();
    void beginCollecting(TSignLayer* shape);

    ShapeStep press(const ShapeMouse& m);
    ShapeStep move(const ShapeMouse& m);
    ShapeStep release(const ShapeMouse& m);
    // Ends the shape being collected as a right click does: the following point dropped, too
    // short a shape freed. Nothing when no shape is being collected.
    ShapeStep finish();
    // Moves the selected, picked shape by whole frame pixels (keyboard).
    ShapeStep nudge(int dx, int dy);

    // The layer list drew index as selected and focused: only that shape shows its handles,
    // unless it is still being drawn.
    void listPicked(int index);
    // Every shape loses Editing and SelectedVertex.
    void clearMarks();

    bool collecting() const { return collected_ != nullptr; }
    bool creating() const { return creating_; }
    ShapeDrag drag() const { return drag_; }
    PreviewCursor cursor() const { return cursor_; }
    // The selected layer when it is a shape, else nullptr.
    TSignLayer* selectedShape() const;

    // The hints are painted once per program run.
    static bool hintsShown();
    static void forgetHintsShown();  // for tests that check the first showing

private:
    ShapeStep collectPress(const ShapeMouse& m);
    ShapeStep pickOrGrab(const ShapeMouse& m);
    ShapeStep dragTo(const ShapeMouse& m);
    void hover(QPoint at);
    bool eligible(int index) const;
    int firstHit(QPoint at) const;
    int vertexNear(const TSignLayer& shape, QPoint at, int halfSide) const;
    QPoint constrained(const ShapeMouse& m, QPoint delta);
    bool moveShape(TSignLayer& shape, QPoint delta);
    bool moveVertex(TSignLayer& shape, QPoint delta);
    int collectedIndex() const;
    // The weighted points of every shape but except (limits::weightedShapePoints).
    int64_t weightOfShapesBut(const TSignLayer* except) const;
    void stopCollecting();

    LayerList& layers_;
    QSize frame_{1, 1};
    bool freezeOthers_ = false;
    TSignLayer* collected_ = nullptr;
    bool creating_ = false;
    ShapeDrag drag_ = ShapeDrag::None;
    PreviewCursor cursor_ = PreviewCursor::Normal;
    QPoint last_;
    bool shiftStarted_ = false;
    QPoint shiftStart_;
};

}  // namespace qv
