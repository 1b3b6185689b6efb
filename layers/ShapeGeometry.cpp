/*
 * Handles shape vertices both as 16.16 fixed point and as real pixels: it converts and turns them,
 * flattens quadratic and cubic Bézier curves by halving them until they are nearly straight, and
 * tests segments for crossings and for closeness to a point. The flatteners append only each
 * piece's end point, so their caller pushes the start first. Fixed-point results are rounded and
 * held to the int32 range, and NaN becomes 0.
 */
#include "layers/ShapeGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <initializer_list>

namespace qv {

namespace {

// Subdivision stops here even when the flatness test is never met (NaN or absurd coordinates).
constexpr int MaxSubdivisionDepth = 16;

int32_t clampToInt32(double v)
{
    if (!(v == v)) return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    return int32_t(std::clamp(v, lo, hi));
}

double manhattan(const QPointF& p) { return std::abs(p.x()) + std::abs(p.y()); }

QPointF mid(const QPointF& a, const QPointF& b) { return (a + b) / 2.0; }

// Whether the box round some control points misses keep (a curve stays inside that box).
bool missesKeep(const QRectF* keep, std::initializer_list<QPointF> points)
{
    if (!keep) return false;
    double left = points.begin()->x(), right = left, top = points.begin()->y(), bottom = top;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return right < keep->left() || left > keep->right() || bottom < keep->top() ||
           top > keep->bottom();
}

void flattenQuadratic(const QPointF& a, const QPointF& b, const QPointF& c, int depth,
                      std::vector<QPointF>& out, const QRectF* keep)
{
    // a + c - 2b is twice the gap between the control point and the midpoint of the chord; once
    // its coordinates sum to under one pixel, the chord stands in for the curve. Otherwise halving
    // at t = 0.5 gives two halves that meet at m.
    if (depth >= MaxSubdivisionDepth || manhattan(a + c - 2.0 * b) < 1.0 || missesKeep(keep, {a, b, c})) {
        out.push_back(c);
        return;
    }
    const QPointF ab = mid(a, b), bc = mid(b, c), m = mid(ab, bc);
    flattenQuadratic(a, ab, m, depth + 1, out, keep);
    flattenQuadratic(m, bc, c, depth + 1, out, keep);
}

void flattenCubic(const QPointF& p0, const QPointF& p1, const QPointF& p2, const QPointF& p3,
                  int depth, std::vector<QPointF>& out, const QRectF* keep)
{
    // The two second differences of the control polygon; both are zero when the control points lie
    // evenly spaced on a line.
    const double bend = manhattan(p0 - 2.0 * p1 + p2) + manhattan(p1 - 2.0 * p2 + p3);
    if (depth >= MaxSubdivisionDepth || bend < 1.0 || missesKeep(keep, {p0, p1, p2, p3})) {
        out.push_back(p3);
        return;
    }
    const QPointF a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3);
    const QPointF ab = mid(a, b), bc = mid(b, c), m = mid(ab, bc);
    flattenCubic(p0, a, ab, m, depth + 1, out, keep);
    flattenCubic(m, bc, c, p3, depth + 1, out, keep);
}

bool segmentHit(const QPointF& a, const QPointF& b, const QPointF& p, double tol)
{
    // The box around the segment includes its edge, so that a point exactly tol pixels from a
    // level or upright side hits it as the distance rule says.
    if (!(std::min(a.x(), b.x()) - tol <= p.x() && p.x() <= std::max(a.x(), b.x()) + tol))
        return false;
    if (!(std::min(a.y(), b.y()) - tol <= p.y() && p.y() <= std::max(a.y(), b.y()) + tol))
        return false;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double length = std::sqrt(dx * dx + dy * dy);
    // A segment whose ends coincide has no line through it: measure to the point instead.
    if (length == 0.0) return std::hypot(p.x() - a.x(), p.y() - a.y()) <= tol;
    // cross / length is the distance from p to the segment's line, and within the widened box it
    // decides alone, so just past an end point a point can hit by its distance to the line.
    const double cross = (p.x() - a.x()) * dy - (p.y() - a.y()) * dx;
    return std::abs(cross) / length <= tol;
}

}  // namespace

// Example: 1.5 pixels gives 98304.
int32_t fixedFromPixels(double pixels) { return clampToInt32(std::nearbyint(pixels * FixedOne)); }

TFixedPoint turnPoint(const TFixedPoint& p, double angle, const TFixedPoint& origin)
{
    const double theta = angle * std::numbers::pi / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    // The differences are taken in double so that subtracting two int32 values cannot overflow.
    // Example: angle 90 with p one pixel right of origin, dx = 65536 and dy = 0, gives (0,
    // -65536), one pixel up on a frame whose y points down.
    const double dx = double(p.X) - origin.X, dy = double(p.Y) - origin.Y;
    return {clampToInt32(std::nearbyint(dx * c + dy * s + origin.X)),
            clampToInt32(std::nearbyint(dy * c - dx * s + origin.Y))};
}

void turnPoints(TArrayOfFixedPoint& points, double angle, const TFixedPoint& origin)
{
    for (TFixedPoint& p : points) p = turnPoint(p, angle, origin);
}

QPointF turnPointF(const QPointF& p, double angle, const QPointF& origin)
{
    const double theta = angle * std::numbers::pi / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    const double dx = p.x() - origin.x(), dy = p.y() - origin.y();
    return {dx * c + dy * s + origin.x(), dy * c - dx * s + origin.y()};
}

void turnPointsF(std::vector<QPointF>& points, double angle, const QPointF& origin)
{
    for (QPointF& p : points) p = turnPointF(p, angle, origin);
}

std::vector<QPointF> curvePolyline(const TArrayOfFixedPoint& points, const QRectF* keep)
{
    std::vector<QPointF> out;
    const size_t n = points.size();
    if (n < 3) return out;
    out.push_back(toPointF(points[0]));
    // Example with points P0..P3: the first piece runs from P0 to mid(P1, P2) with control P1, the
    // second from there to P3 with control P2, so the curve passes only through the first and last
    // points.
    QPointF start = out.front();
    for (size_t k = 1; k + 1 < n; ++k) {
        const QPointF control = toPointF(points[k]);
        const QPointF end = (k == n - 2) ? toPointF(points[n - 1])
                                         : mid(control, toPointF(points[k + 1]));
        flattenQuadratic(start, control, end, 0, out, keep);
        start = end;
    }
    return out;
}

std::vector<QPointF> ellipsePolyline(double left, double top, double right, double bottom,
                                     const QRectF* keep)
{
    // 0.2761424 of the side is half of the usual 0.5523 of the radius.
    constexpr double Kappa = 0.2761424;
    // The arcs run east, south, west, north and back to east, so east is both the first point and
    // the last.
    const double cx = left + (right - left) / 2.0, cy = top + (bottom - top) / 2.0;
    const double ox = Kappa * (right - left), oy = Kappa * (bottom - top);
    const QPointF east(right, cy), south(cx, bottom), west(left, cy), north(cx, top);
    std::vector<QPointF> out{east};
    flattenCubic(east, {right, cy + oy}, {cx + ox, bottom}, south, 0, out, keep);
    flattenCubic(south, {cx - ox, bottom}, {left, cy + oy}, west, 0, out, keep);
    flattenCubic(west, {left, cy - oy}, {cx - ox, top}, north, 0, out, keep);
    flattenCubic(north, {cx + ox, top}, {right, cy - oy}, east, 0, out, keep);
    return out;
}

std::vector<QPointF> rectanglePolyline(double left, double top, double right, double bottom)
{
    return {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
}

namespace {

struct Segment {
    QPointF a, b;
};

// The sign of the turn from a→b to a→c: 1 left, -1 right, 0 on the line.
int turnSign(const QPointF& a, const QPointF& b, const QPointF& c)
{
    const double cross = (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
    return (cross > 0) - (cross < 0);
}

bool segmentsCross(const Segment& s, const Segment& t)
{
    // Both products must be strictly negative, so each segment's ends lie strictly on opposite
    // sides of the other's line; a shared end point or a common line gives a zero and no crossing.
    return turnSign(s.a, s.b, t.a) * turnSign(s.a, s.b, t.b) < 0 &&
           turnSign(t.a, t.b, s.a) * turnSign(t.a, t.b, s.b) < 0;
}

}  // namespace

bool chainsCross(const std::vector<std::vector<QPointF>>& chains, const std::vector<bool>& closed)
{
    std::vector<Segment> segments;
    for (size_t c = 0; c < chains.size(); ++c) {
        const std::vector<QPointF>& chain = chains[c];
        // A chain with no entry in closed counts as open; the closing segment needs at least three
        // points, since with two it would repeat the only segment.
        for (size_t i = 0; i + 1 < chain.size(); ++i) segments.push_back({chain[i], chain[i + 1]});
        if (c < closed.size() && closed[c] && chain.size() > 2) segments.push_back({chain.back(), chain.front()});
    }
    // Every pair is tested, so the cost grows with the square of the segment count; neighbouring
    // segments share an end point whose turn sign is exactly zero, so they never count.
    for (size_t i = 0; i < segments.size(); ++i)
        for (size_t j = i + 1; j < segments.size(); ++j)
            if (segmentsCross(segments[i], segments[j])) return true;
    return false;
}

bool chainHit(const std::vector<QPointF>& chain, const QPointF& p, double tolerance)
{
    // Only consecutive points are joined, so a closed chain's closing side is tested only if its
    // first point is repeated at the end.
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        if (segmentHit(chain[i], chain[i + 1], p, tolerance)) return true;
    return false;
}

}  // namespace qv
