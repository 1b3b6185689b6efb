// Geometry of the shape layer: 16.16 fixed-point vertices, turning, the flattened curve and
// ellipse outlines, and the distance test used to pick shapes with the mouse.
#pragma once

#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <vector>

namespace qv {

// A vertex in frame pixels, each coordinate 16.16 fixed point.
struct TFixedPoint {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TFixedPoint&, const TFixedPoint&) = default;
};
using TArrayOfFixedPoint = std::vector<TFixedPoint>;

constexpr double FixedOne = 65536.0;

int32_t fixedFromPixels(double pixels);
inline double pixelsFromFixed(int32_t fixed) { return fixed / FixedOne; }
inline QPointF toPointF(const TFixedPoint& p)
{
    return {pixelsFromFixed(p.X), pixelsFromFixed(p.Y)};
}
inline TFixedPoint toFixedPoint(const QPointF& p)
{
    return {fixedFromPixels(p.x()), fixedFromPixels(p.y())};
}

// Turns p about origin by angle degrees, counter-clockwise as seen on the frame (y points down),
// rounding to whole fixed-point units.
TFixedPoint turnPoint(const TFixedPoint& p, double angle, const TFixedPoint& origin);
void turnPoints(TArrayOfFixedPoint& points, double angle, const TFixedPoint& origin);
// The same turn on real pixel coordinates, without rounding.
QPointF turnPointF(const QPointF& p, double angle, const QPointF& origin);
void turnPointsF(std::vector<QPointF>& points, double angle, const QPointF& origin);

// The smooth curve through a chain of clicked points as a polyline in pixels: quadratic Bézier
// segments with the inner points as control points, joined at the midpoints between them.
// Fewer than three points give no curve (an empty polyline).
// keep: pieces of the curve that cannot come into this rectangle are not flattened (their end
// points join straight), so far-off parts cost nothing.
std::vector<QPointF> curvePolyline(const TArrayOfFixedPoint& points, const QRectF* keep = nullptr);

// The ellipse inscribed in the rectangle as a closed polyline in pixels (first point repeated
// at the end), built from four cubic arcs.
std::vector<QPointF> ellipsePolyline(double left, double top, double right, double bottom,
                                     const QRectF* keep = nullptr);

// The four corners of the rectangle, in drawing order, and the first again at the end.
std::vector<QPointF> rectanglePolyline(double left, double top, double right, double bottom);

// True when two segments of the chains (a closed chain also from its last point to its first)
// cross each other. Segments that only touch, at an end or along a common line, do not count.
bool chainsCross(const std::vector<std::vector<QPointF>>& chains, const std::vector<bool>& closed);

// True when p lies within tolerance pixels of one segment of the chain.
bool chainHit(const std::vector<QPointF>& chain, const QPointF& p, double tolerance);

}  // namespace qv
