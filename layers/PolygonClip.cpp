/*
 * Cuts geometry down to a rectangle in three ways: polygons one side at a time in the
 * Sutherland–Hodgman manner, where each pass over a side feeds the next; polylines segment by
 * segment with Liang–Barsky parameters, splitting into a new piece wherever the line leaves; and
 * fill paths contour by contour after flattening. clipPolyline and clippedFillPath first test
 * whether their input already lies inside and, if so, return it untouched. Points on the
 * rectangle's edges count as inside everywhere.
 */
#include "layers/PolygonClip.h"

#include <algorithm>

namespace qv {

namespace {

enum Side { Left, Top, Right, Bottom };

bool inside(const QPointF& p, Side side, const QRectF& r)
{
    switch (side) {
    // Each test includes the edge itself, matching allInside and segmentInside.
    case Left: return p.x() >= r.left();
    case Top: return p.y() >= r.top();
    case Right: return p.x() <= r.right();
    case Bottom: return p.y() <= r.bottom();
    }
    return true;
}

QPointF crossing(const QPointF& a, const QPointF& b, Side side, const QRectF& r)
{
    // Callers pass only an edge with one end inside this side and the other outside, so the two
    // ends lie on opposite sides of the edge's line and the divisor below is not zero.
    const bool vertical = side == Left || side == Right;
    const double edge = side == Left ? r.left() : side == Right ? r.right()
                      : side == Top  ? r.top()  : r.bottom();
    if (vertical) {
        const double t = (edge - a.x()) / (b.x() - a.x());
        return {edge, a.y() + (b.y() - a.y()) * t};
    }
    const double t = (edge - a.y()) / (b.y() - a.y());
    return {a.x() + (b.x() - a.x()) * t, edge};
}

// Liang–Barsky: the part of segment a→b inside r, as parameters t0 ≤ t1; false when none.
bool segmentInside(const QPointF& a, const QPointF& b, const QRectF& r, double& t0, double& t1)
{
    t0 = 0;
    t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    // Where p[i] < 0 the segment enters across side i, raising t0; where p[i] > 0 it leaves,
    // lowering t1; where p[i] == 0 it runs parallel and lies inside only if q[i] ≥ 0. Example:
    // a=(-10,5), b=(10,5) in [0,20]×[0,10]: side 0 gives t0 = 0.5, side 1 gives 1.5 so t1 stays 1,
    // and the part kept runs from (0,5) to (10,5).
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

}  // namespace

bool allInside(const std::vector<QPointF>& points, const QRectF& rect)
{
    return std::all_of(points.begin(), points.end(), [&](const QPointF& p) {
        return p.x() >= rect.left() && p.x() <= rect.right() && p.y() >= rect.top() &&
               p.y() <= rect.bottom();
    });
}

QPolygonF clipPolygon(const QPolygonF& polygon, const QRectF& rect)
{
    QPolygonF out = polygon;
    // Each pass cuts the previous pass's output against one side; once a pass leaves nothing, the
    // later sides have nothing to cut.
    for (Side side : {Left, Top, Right, Bottom}) {
        if (out.isEmpty()) break;
        const QPolygonF in = out;
        out.clear();
        // Starting from the last point makes the first edge the closing one, so the polygon is
        // treated as closed whether or not its first point is repeated.
        QPointF previous = in.back();
        for (const QPointF& current : in) {
            const bool currentIn = inside(current, side, rect), previousIn = inside(previous, side, rect);
            if (currentIn) {
                if (!previousIn) out << crossing(previous, current, side, rect);
                out << current;
            } else if (previousIn) {
                out << crossing(previous, current, side, rect);
            }
            previous = current;
        }
    }
    return out;
}

std::vector<PolylinePiece> clipPolyline(const std::vector<QPointF>& line, bool closed,
                                        const QRectF& rect)
{
    // An empty line passes this test and comes back as one empty piece.
    if (allInside(line, rect)) return {PolylinePiece{line, closed}};
    std::vector<QPointF> chain = line;
    // Repeating the first point supplies the closing segment; pieces cut from a closed line come
    // back open.
    if (closed && !line.empty()) chain.push_back(line.front());
    std::vector<PolylinePiece> pieces;
    PolylinePiece piece;
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        double t0 = 0, t1 = 0;
        const QPointF a = chain[i], b = chain[i + 1];
        if (!segmentInside(a, b, rect, t0, t1)) {
            if (!piece.points.empty()) pieces.push_back(std::move(piece));
            piece = {};
            continue;
        }
        const QPointF from = t0 > 0 ? a + (b - a) * t0 : a;
        const QPointF to = t1 < 1 ? a + (b - a) * t1 : b;
        if (piece.points.empty()) piece.points.push_back(from);
        piece.points.push_back(to);
        // The segment leaves rect before reaching b, so the piece ends at the exit point and a
        // segment that re-enters starts a new one.
        if (t1 < 1) {
            pieces.push_back(std::move(piece));
            piece = {};
        }
    }
    if (!piece.points.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

QPainterPath clippedFillPath(const QPainterPath& path, const QRectF& rect)
{
    // controlPointRect bounds every curve of the path, so its containment proves the whole path
    // lies inside.
    if (rect.contains(path.controlPointRect())) return path;
    QPainterPath out;
    for (const QPolygonF& contour : path.toSubpathPolygons()) {
        // A contour whose box misses rect cannot wind round any point of it.
        if (!contour.boundingRect().intersects(rect)) continue;
        const QPolygonF cut = clipPolygon(contour, rect);
        // A cut of fewer than three points encloses no area and is dropped.
        if (cut.size() >= 3) out.addPolygon(cut);
    }
    out.setFillRule(path.fillRule());  // the cut keeps every winding number, so either rule holds
    return out;
}

}  // namespace qv
