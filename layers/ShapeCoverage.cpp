/*
 * Splits a frame into square blocks with one mark each and marks the blocks that a thick pen is
 * sure to cover completely, so that allMarked tells whether one stroke alone paints the whole
 * frame. Each segment is tested on its own against a band shrunk by a pixel on every side. A block
 * is marked when all four of its corners lie inside that band, which is enough because the band is
 * a convex rectangle.
 */
#include "layers/ShapeCoverage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

FrameBlocks::FrameBlocks(const QRect& frame)
    : frame_(frame),
      columns_(std::max(0, (frame.width() + kCoverageBlock - 1) / kCoverageBlock)),
      rows_(std::max(0, (frame.height() + kCoverageBlock - 1) / kCoverageBlock)),
      marks_(size_t(columns_) * size_t(rows_), 0)
{
}

QRect FrameBlocks::block(int column, int row) const
{
    const QRect square(frame_.left() + column * kCoverageBlock, frame_.top() + row * kCoverageBlock,
                       kCoverageBlock, kCoverageBlock);
    return square.intersected(frame_);
}

bool FrameBlocks::allMarked() const
{
    return std::all_of(marks_.begin(), marks_.end(), [](uint8_t m) { return m != 0; });
}

void markBlocksUnderSegments(FrameBlocks& blocks, const std::vector<PolylinePiece>& pieces,
                             double penWidth)
{
    // A pixel to spare on every side, so that rounding in the rasteriser cannot matter.
    const double half = penWidth / 2.0 - 1.0;
    // A pen of 2 pixels or less leaves half ≤ 0 and marks nothing; a pen of 10 leaves half = 4.
    if (!(half > 0) || blocks.columns() == 0 || blocks.rows() == 0) return;
    const QRect frame(blocks.block(0, 0).topLeft(), blocks.block(blocks.columns() - 1, blocks.rows() - 1).bottomRight());
    auto markUnder = [&](const QPointF& a, const QPointF& b) {
        const QPointF d = b - a;
        const double length = std::hypot(d.x(), d.y());
        // A segment of 2 pixels or less has no room once a pixel is spared at each end.
        if (!(length > 2.0)) return;
        const QPointF along = d / length, across(-along.y(), along.x());
        const QPolygonF band({a + half * across, b + half * across, b - half * across, a - half * across});
        const QRect reach = band.boundingRect().toAlignedRect().intersected(frame);
        if (reach.isEmpty()) return;
        // Only blocks overlapping the band's bounding box are tested.
        const int c0 = (reach.left() - frame.left()) / kCoverageBlock, c1 = (reach.right() - frame.left()) / kCoverageBlock;
        const int r0 = (reach.top() - frame.top()) / kCoverageBlock, r1 = (reach.bottom() - frame.top()) / kCoverageBlock;
        auto inside = [&](double x, double y) {
            // s is the distance along the segment from a and t the distance across it, both in
            // pixels because along and across have unit length.
            const double s = (x - a.x()) * along.x() + (y - a.y()) * along.y();
            const double t = (x - a.x()) * across.x() + (y - a.y()) * across.y();
            return s >= 1.0 && s <= length - 1.0 && std::abs(t) <= half;
        };
        for (int row = r0; row <= r1; ++row)
            for (int column = c0; column <= c1; ++column) {
                if (blocks.marked(column, row)) continue;
                const QRect r = blocks.block(column, row);
                // QRect's right and bottom are the last pixels inside, so the far corners lie one
                // past them.
                const double left = r.left(), top = r.top(), right = r.right() + 1.0, bottom = r.bottom() + 1.0;
                if (inside(left, top) && inside(right, top) && inside(left, bottom) && inside(right, bottom))
                    blocks.mark(column, row);
            }
    };
    for (const PolylinePiece& piece : pieces) {
        for (size_t i = 0; i + 1 < piece.points.size(); ++i) markUnder(piece.points[i], piece.points[i + 1]);
        if (piece.closed && piece.points.size() > 2) markUnder(piece.points.back(), piece.points.front());
    }
}

}  // namespace qv
