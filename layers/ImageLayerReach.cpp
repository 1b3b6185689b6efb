// The rows an image layer's draw can change at a time: the drawn picture's rows, turned with it;
// every row when tiled or animated.
#include "layers/ImageLayer.h"

#include <algorithm>
#include <cmath>

namespace qv {

RowReach TImageLayer::rowReach(int64_t time, int width, int height)
{
    if (width <= 0 || height <= 0) return RowReach::none();
    const KeySpan span = locateKeys(int(Keys.size()), time, [&](int i) { return Keys[size_t(i)].KeyTime; });
    if (span.phase == KeySpan::BeforeFirst) return RowReach::none();
    // Keys out of order leave the placement of whichever draw came last.
    if (span.phase == KeySpan::Undecided) return RowReach::everyRow();
    const RecordKept kept(Settings);
    if (!takeValuesFromKeys(time) || Settings.Opacity <= 0) return RowReach::none();
    // An animation's frames may differ in size, and past its last one the frame shown is the
    // one the draws before left.
    if (Settings.Tile || Animated) return RowReach::everyRow();
    const int w = Picture.width, h = Picture.height;
    if (w <= 0 || h <= 0 || Mask.width != w || Mask.height != h) return RowReach::none();
    int w2 = w, h2 = h;
    drawnSize(width, w2, h2);
    const QPoint at = topLeftOn(width, height);
    const int x = at.x(), y = at.y();
    const QRect part = reachablePart(width, height, x, y, w2, h2);
    if (part.isEmpty()) return RowReach::none();
    if (Settings.Angle == 0) return RowReach::between(double(y) + part.top(), double(y) + part.top() + part.height() - 1);
    return turnedReach(x, y, QSize(w2, h2));
}

RowReach TImageLayer::turnedReach(int x, int y, const QSize& drawn) const
{
    // The turned blit reaches frame row v of a picture placed with its top-left corner at
    // (X, Y) when v + 0.5 − Y = −sin × px + cos × py for a point (px, py) of the picture's
    // area; a part of it is placed to the nearest pixel of where it lies in the whole.
    const QPoint corner = turnedCorner(x, y, drawn);
    const double t = double(Settings.Angle) * M_PI / 180.0, c = std::cos(t), s = std::sin(t);
    double low = 0, high = 0;
    for (const QPointF p : {QPointF(drawn.width(), 0), QPointF(0, drawn.height()),
                            QPointF(drawn.width(), drawn.height())}) {
        const double dv = -s * p.x() + c * p.y();
        low = std::min(low, dv);
        high = std::max(high, dv);
    }
    return RowReach::between(corner.y() + low - 2, corner.y() + high + 2);
}

}  // namespace qv
