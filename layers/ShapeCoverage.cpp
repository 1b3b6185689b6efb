#include "layers/ShapeCoverage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

QRectF grownForCut(const QRect& rect) { return QRectF(rect).adjusted(-2, -2, 2, 2); }

// A rect whose parts hold no more points than this is laid in one go: few edges cross its rows.
constexpr qsizetype kPointsLaidWhole = 24;

QPainterPath windingPath(const QList<QPolygonF>& parts)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const QPolygonF& part : parts) path.addPolygon(part);
    return path;
}

qsizetype pointsIn(const QList<QPolygonF>& parts)
{
    qsizetype n = 0;
    for (const QPolygonF& part : parts) n += part.size();
    return n;
}

// parts: the contours already cut to rect grown by 2. Halves rect along its longer side, at a
// block boundary, until the parts are small enough to fill whole or rect is one block.
void layParts(const QList<QPolygonF>& parts, const QRect& rect, const FrameBlocks* skip,
              const std::function<void(const QRect&, const QPainterPath&)>& lay)
{
    if (parts.isEmpty() || (skip && skip->allMarkedIn(rect))) return;
    const int blocksAcross = (rect.width() + kCoverageBlock - 1) / kCoverageBlock;
    const int blocksDown = (rect.height() + kCoverageBlock - 1) / kCoverageBlock;
    if ((blocksAcross <= 1 && blocksDown <= 1) || pointsIn(parts) <= kPointsLaidWhole) {
        lay(rect, windingPath(parts));
        return;
    }
    QRect halves[2];
    if (blocksAcross >= blocksDown) {
        const int split = rect.left() + kCoverageBlock * (blocksAcross / 2);
        halves[0] = QRect(QPoint(rect.left(), rect.top()), QPoint(split - 1, rect.bottom()));
        halves[1] = QRect(QPoint(split, rect.top()), rect.bottomRight());
    } else {
        const int split = rect.top() + kCoverageBlock * (blocksDown / 2);
        halves[0] = QRect(rect.topLeft(), QPoint(rect.right(), split - 1));
        halves[1] = QRect(QPoint(rect.left(), split), rect.bottomRight());
    }
    for (const QRect& half : halves) {
        const QRectF cut = grownForCut(half);
        QList<QPolygonF> cutParts;
        for (const QPolygonF& part : parts) {
            if (!part.boundingRect().intersects(cut)) continue;
            QPolygonF piece = clipPolygonToBlock(part, cut);
            if (piece.size() >= 3) cutParts.append(std::move(piece));
        }
        layParts(cutParts, half, skip, lay);
    }
}

// Calls lay(rect, part) over rects of the frame (unions of blocks) that the contours reach, part
// being the contours cut to rect grown by 2 pixels, which keeps every winding number inside
// rect. Rects whose blocks are all marked in skip are passed over.
void forPartsOf(const QList<QPolygonF>& contours, const QRect& frame, const FrameBlocks* skip,
                const std::function<void(const QRect&, const QPainterPath&)>& lay)
{
    const QRectF cut = grownForCut(frame);
    QList<QPolygonF> parts;
    for (const QPolygonF& contour : contours) {
        if (!contour.boundingRect().intersects(cut)) continue;
        QPolygonF piece = clipPolygonToBlock(contour, cut);
        if (piece.size() >= 3) parts.append(std::move(piece));
    }
    layParts(parts, frame, skip, lay);
}

// Whether every pixel of the mask is fully covered; stops at the first that is not.
bool fullyCovered(const QImage& coverage)
{
    for (int y = 0; y < coverage.height(); ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(coverage.constScanLine(y));
        if (std::find_if(row, row + coverage.width(), [](uint32_t a) { return a != 0xffffffffu; }) != row + coverage.width())
            return false;
    }
    return true;
}

// Wide lines that cross the frame again and again cover all of it after a few dozen pieces;
// the mask is looked at every so many pieces and the rest are not laid once it is full.
constexpr size_t kPiecesBetweenCoverageChecks = 8;

}  // namespace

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

bool FrameBlocks::allMarkedIn(const QRect& rect) const
{
    const QRect r = rect.intersected(frame_);
    if (r.isEmpty()) return true;
    const int c0 = (r.left() - frame_.left()) / kCoverageBlock, c1 = (r.right() - frame_.left()) / kCoverageBlock;
    const int r0 = (r.top() - frame_.top()) / kCoverageBlock, r1 = (r.bottom() - frame_.top()) / kCoverageBlock;
    for (int row = r0; row <= r1; ++row)
        for (int column = c0; column <= c1; ++column)
            if (!marked(column, row)) return false;
    return true;
}

void markBlocksUnderSegments(FrameBlocks& blocks, const std::vector<PolylinePiece>& pieces,
                             double penWidth)
{
    // A pixel to spare on every side, so that rounding in the rasteriser cannot matter.
    const double half = penWidth / 2.0 - 1.0;
    if (!(half > 0) || blocks.columns() == 0 || blocks.rows() == 0) return;
    const QRect frame(blocks.block(0, 0).topLeft(), blocks.block(blocks.columns() - 1, blocks.rows() - 1).bottomRight());
    auto markUnder = [&](const QPointF& a, const QPointF& b) {
        const QPointF d = b - a;
        const double length = std::hypot(d.x(), d.y());
        if (!(length > 2.0)) return;
        const QPointF along = d / length, across(-along.y(), along.x());
        const QPolygonF band({a + half * across, b + half * across, b - half * across, a - half * across});
        const QRect reach = band.boundingRect().toAlignedRect().intersected(frame);
        if (reach.isEmpty()) return;
        const int c0 = (reach.left() - frame.left()) / kCoverageBlock, c1 = (reach.right() - frame.left()) / kCoverageBlock;
        const int r0 = (reach.top() - frame.top()) / kCoverageBlock, r1 = (reach.bottom() - frame.top()) / kCoverageBlock;
        auto inside = [&](double x, double y) {
            const double s = (x - a.x()) * along.x() + (y - a.y()) * along.y();
            const double t = (x - a.x()) * across.x() + (y - a.y()) * across.y();
            return s >= 1.0 && s <= length - 1.0 && std::abs(t) <= half;
        };
        for (int row = r0; row <= r1; ++row)
            for (int column = c0; column <= c1; ++column) {
                if (blocks.marked(column, row)) continue;
                const QRect r = blocks.block(column, row);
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

void fillInBlocks(QPainter& p, const QPainterPath& area, const QColor& colour, const QRect& frame)
{
    p.save();
    p.setPen(Qt::NoPen);
    forPartsOf(area.toSubpathPolygons(), frame, nullptr, [&](const QRect& rect, const QPainterPath& part) {
        p.setClipRect(rect);
        p.fillPath(part, colour);
    });
    p.restore();
}

void coverInPieces(QPainter& p, const QPainterPath& outline, const QColor& colour,
                   const QRect& frame, const FrameBlocks& known)
{
    if (known.allMarked()) {
        // The same bytes as the colour through a full mask, without the mask.
        p.fillRect(frame, colour);
        return;
    }
    // A 32-bit mask: the rasteriser fills it natively, where an 8-bit one goes through
    // conversions; the coverage it holds is the same.
    QImage coverage(frame.size(), QImage::Format_ARGB32_Premultiplied);
    coverage.fill(0);
    for (int row = 0; row < known.rows(); ++row)
        for (int column = 0; column < known.columns(); ++column) {
            if (!known.marked(column, row)) continue;
            const QRect block = known.block(column, row).translated(-frame.topLeft());
            for (int y = block.top(); y <= block.bottom(); ++y)
                std::memset(coverage.scanLine(y) + block.left() * 4, 0xff, size_t(block.width()) * 4);
        }
    {
        QPainter mask(&coverage);
        mask.setRenderHint(QPainter::Antialiasing);
        mask.setPen(Qt::NoPen);
        mask.setBrush(Qt::white);
        mask.translate(-frame.topLeft());
        const QRectF cut = grownForCut(frame);
        size_t laid = 0;
        for (const QPolygonF& contour : outline.toSubpathPolygons()) {
            if (!contour.boundingRect().intersects(QRectF(frame))) continue;
            if (contour.size() <= kPointsFilledWhole) {
                QPainterPath piece;
                piece.setFillRule(Qt::WindingFill);
                piece.addPolygon(clipPolygon(contour, cut));
                mask.drawPath(piece);
            } else {
                forPartsOf({contour}, frame, &known, [&](const QRect& rect, const QPainterPath& part) {
                    mask.setClipRect(rect);
                    mask.drawPath(part);
                });
                mask.setClipping(false);
            }
            if (++laid % kPiecesBetweenCoverageChecks == 0 && fullyCovered(coverage)) break;
        }
    }
    paintThroughCoverage(p, coverage, colour, frame);
}

void paintThroughCoverage(QPainter& p, const QImage& coverage, const QColor& colour, const QRect& frame)
{
    QImage coloured(frame.size(), QImage::Format_ARGB32_Premultiplied);
    coloured.fill(colour);
    {
        QPainter through(&coloured);
        through.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        through.drawImage(0, 0, coverage);
    }
    p.drawImage(frame.topLeft(), coloured);
}

}  // namespace qv
