// Cutting geometry that reaches far beyond the frame down to a rectangle around it, so that
// drawing costs what the frame shows rather than what the coordinates span, and coordinates
// stay inside what the rasteriser takes without clipping paths itself (which is slow).
#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <vector>

namespace qv {

// The polygon cut to rect, one side after the other. Inside rect every point keeps its winding
// number, so a fill of the cut polygon covers the same pixels there with either fill rule.
QPolygonF clipPolygon(const QPolygonF& polygon, const QRectF& rect);

// The parts of a polyline (closed: its last point joins the first) that lie inside rect, as
// open pieces in order. A polyline wholly inside comes back as it was, still closed.
struct PolylinePiece {
    std::vector<QPointF> points;
    bool closed = false;
};
std::vector<PolylinePiece> clipPolyline(const std::vector<QPointF>& line, bool closed,
                                        const QRectF& rect);

// A path to be filled, cut to rect: contours that miss rect are left out, the
// others flattened and cut. Paths already inside rect come back unchanged.
QPainterPath clippedFillPath(const QPainterPath& path, const QRectF& rect);

bool allInside(const std::vector<QPointF>& points, const QRectF& rect);

}  // namespace qv
