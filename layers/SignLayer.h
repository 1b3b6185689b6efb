// The shape layer: line segments, a smooth curve, a rectangle or an ellipse drawn over the video,
// with line and fill colours, an opacity, a rotation and keys.
#pragma once

#include "layers/Layer.h"
#include "layers/LayerPlacement.h"
#include "layers/ShapeGeometry.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <vector>

namespace qv {

enum ShapeKindValue : int32_t {
    ShapeLine = 0,
    ShapeCurve = 1,
    ShapeRectangle = 2,
    ShapeCircle = 3,
};

// Settings of a shape layer, and of each of its keys. X, Y: the top-left corner, kept by the
// editor and not drawn (the points carry the shape's place).
struct TMySign_LAYER : TLayerPlacement<int32_t> {
    int64_t AppliedAngle = 0;  // angle the stored Points of a key-less line or curve carry
    int32_t LineWidth = 0;
    TArrayOfFixedPoint Points;  // frame pixels, 16.16 fixed point
    int32_t LineColor = 0;      // 0x00BBGGRR, negative = system colour
    int32_t FillColor = 0;
    bool Arrow = false;
    int32_t ArrowSize = 0;
    bool Closed = false;
    bool Filled = false;
};

class TSignLayer : public TLayer {
public:
    explicit TSignLayer(int32_t ShapeKind);

    void Draw(QImage& Frame, bool Final, int64_t Time) override;
    RowReach rowReach(int64_t time, int width, int height) override;
    void AddKey() override;
    void FreeLayer() override;

    // True when P (frame pixels) lies within 5 pixels of the shape's outline. A filled shape is
    // hit only near its outline.
    bool HitTest(const QPointF& P) const;

    int32_t ShapeKind = ShapeLine;
    bool Drawing = false;   // still being created: a dashed border frames the picture
    bool Editing = false;   // picked in the editor: vertex handles in the editor's preview
    int32_t SelectedVertex = -1;
    TMySign_LAYER Settings;
    std::vector<TMySign_LAYER> Keys;

    static constexpr double HitTolerance = 5.0;
    static constexpr int MinArrowSize = 1;
    static constexpr int MaxArrowSize = 50;

protected:
    ~TSignLayer() override = default;

private:
    bool takeValuesFromKeys(int64_t time);
    void turnLineOrCurve();
    // The outline the pen follows, in frame pixels; empty when there is too little to draw.
    // keep: parts of curves and ellipses that cannot reach it are not flattened finely.
    std::vector<QPointF> outline(bool& closed, const QRectF* keep = nullptr) const;
    void paint(QImage& frame, bool final) const;
    void paintShape(QPainter& p) const;
    void paintCreationBorder(QPainter& p, int W, int H, int penWidth) const;
    void paintVertexHandles(QPainter& p, int halfSide) const;
    // Top and bottom of the points the outline is made from (it stays within their hull).
    void outlineRows(double& top, double& bottom) const;
};

}  // namespace qv
