// The rows a shape layer's draw can change at a time: the rows of the points its outline is made
// from, widened by the pen and the arrow head.
#include "layers/SignLayer.h"

#include <algorithm>
#include <cmath>

namespace qv {

RowReach TSignLayer::rowReach(int64_t time, int width, int height)
{
    if (width <= 0 || height <= 0) return RowReach::none();
    // The border of a shape being made runs round the whole frame.
    if (Drawing) return RowReach::everyRow();
    const KeySpan span = locateKeys(int(Keys.size()), time, [&](int i) { return Keys[size_t(i)].KeyTime; });
    if (span.phase == KeySpan::BeforeFirst) return RowReach::none();
    // Keys out of order leave the points and angle of whichever draw came last.
    if (span.phase == KeySpan::Undecided) return RowReach::everyRow();
    const RecordKept kept(Settings);
    if (!takeValuesFromKeys(time) || Settings.Opacity <= 0) return RowReach::none();
    if (ShapeKind == ShapeLine || ShapeKind == ShapeCurve) turnLineOrCurve();
    if (Settings.Points.empty()) return RowReach::none();
    double top = 0, bottom = 0;
    outlineRows(top, bottom);
    // A square cap reaches √2 half pen widths from an end, a bevel join less; the arrow head's
    // barbs lie √1.25 of its size from the tip; antialiasing a pixel more.
    const int arrow = Settings.Arrow ? std::clamp(int(Settings.ArrowSize), MinArrowSize, MaxArrowSize) : 0;
    const double margin = std::max(0, int(Settings.LineWidth)) + 1.2 * arrow + 3;
    return RowReach::between(top - margin, bottom + margin);
}

void TSignLayer::outlineRows(double& top, double& bottom) const
{
    const TMySign_LAYER& s = Settings;
    std::vector<QPointF> points;
    if ((ShapeKind == ShapeRectangle || ShapeKind == ShapeCircle) && s.Points.size() >= 2) {
        // The ellipse lies within its rectangle; both turn about the rectangle's centre.
        const QPointF a = toPointF(s.Points[0]), b = toPointF(s.Points[1]);
        const QPointF centre(a.x() + (b.x() - a.x()) / 2.0, a.y() + (b.y() - a.y()) / 2.0);
        points = {a, QPointF(b.x(), a.y()), b, QPointF(a.x(), b.y())};
        turnPointsF(points, double(s.Angle), centre);
    } else {
        for (const TFixedPoint& p : s.Points) points.push_back(toPointF(p));
    }
    const auto [low, high] = std::minmax_element(points.begin(), points.end(),
                                                 [](const QPointF& p, const QPointF& q) { return p.y() < q.y(); });
    top = low->y();
    bottom = high->y();
}

}  // namespace qv
