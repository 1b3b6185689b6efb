#include "layers/ShapeCoverage.h"

#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

QRectF grownForCut(const QRect& rect) { return QRectF(rect).adjusted(-2, -2, 2, 2); }

// The contours that meet rect grown by 2, each cut to it; pieces left with no area are dropped.
QList<QPolygonF> cutForRect(const QList<QPolygonF>& contours, const QRect& rect)
{
    const QRectF cut = grownForCut(rect);
    QList<QPolygonF> pieces;
    for (const QPolygonF& contour : contours) {
        if (!contour.boundingRect().intersects(cut)) continue;
        QPolygonF piece = clipPolygonToBlock(contour, cut);
        if (piece.size() >= 3) pieces.append(std::move(piece));
    }
    return pieces;
}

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
    for (const QRect& half : halves) layParts(cutForRect(parts, half), half, skip, lay);
}

// Calls lay(rect, part) over rects of the frame (unions of blocks) that the contours reach, part
// being the contours cut to rect grown by 2 pixels, which keeps every winding number inside
// rect. Rects whose blocks are all marked in skip are passed over.
void forPartsOf(const QList<QPolygonF>& contours, const QRect& frame, const FrameBlocks* skip,
                const std::function<void(const QRect&, const QPainterPath&)>& lay)
{
    layParts(cutForRect(contours, frame), frame, skip, lay);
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

// A mask of the frame's size, full in the blocks marked in known. A 32-bit mask: the rasteriser
// fills it natively, where an 8-bit one goes through conversions; the coverage it holds is the
// same.
QImage coverageMask(const QRect& frame, const FrameBlocks& known)
{
    QImage coverage(frame.size(), QImage::Format_ARGB32_Premultiplied);
    coverage.fill(0);
    for (int row = 0; row < known.rows(); ++row)
        for (int column = 0; column < known.columns(); ++column) {
            if (!known.marked(column, row)) continue;
            const QRect block = known.block(column, row).translated(-frame.topLeft());
            for (int y = block.top(); y <= block.bottom(); ++y)
                std::memset(coverage.scanLine(y) + block.left() * 4, 0xff, size_t(block.width()) * 4);
        }
    return coverage;
}

// Small squares of a coverage mask, each marked once all its pixels are full. Looking again
// only where something was laid since the last look keeps the looking cheap.
class FullCells {
public:
    static constexpr int Side = 16;

    explicit FullCells(const QImage& coverage)
        : coverage_(coverage), columns_((coverage.width() + Side - 1) / Side),
          rows_((coverage.height() + Side - 1) / Side), full_(size_t(columns_) * size_t(rows_), 0)
    {
        dirty_ = coverage.rect();
        look();
    }

    // Whether every cell within distance of the segment from a to b (in mask pixels) is full.
    bool allFullAround(const QPointF& a, const QPointF& b, double distance) const
    {
        const QRect r = QRectF(a, b).normalized().adjusted(-distance, -distance, distance, distance)
                            .toAlignedRect().intersected(coverage_.rect());
        if (r.isEmpty()) return true;
        // A cell meets the band when its centre is within distance and half a diagonal of the segment.
        const double reach = distance + Side * 0.7072;
        const QPointF d = b - a;
        const double lengthSquared = QPointF::dotProduct(d, d);
        for (int row = r.top() / Side; row <= r.bottom() / Side; ++row)
            for (int column = r.left() / Side; column <= r.right() / Side; ++column) {
                if (full_[index(column, row)]) continue;
                const QPointF centre((column + 0.5) * Side, (row + 0.5) * Side);
                const double t = lengthSquared > 0 ? std::clamp(QPointF::dotProduct(centre - a, d) / lengthSquared, 0.0, 1.0) : 0.0;
                const QPointF nearest = a + t * d;
                const QPointF off = centre - nearest;
                if (QPointF::dotProduct(off, off) <= reach * reach) return false;
            }
        return true;
    }

    void laidIn(const QRectF& rect) { dirty_ |= rect.toAlignedRect().intersected(coverage_.rect()); }

    // Marks the cells that have become full where something was laid.
    void look()
    {
        const QRect r = dirty_;
        dirty_ = QRect();
        if (r.isEmpty()) return;
        for (int row = r.top() / Side; row <= r.bottom() / Side; ++row)
            for (int column = r.left() / Side; column <= r.right() / Side; ++column) {
                uint8_t& full = full_[index(column, row)];
                if (!full && cellFull(column, row)) {
                    full = 1;
                    ++fullCount_;
                }
            }
    }

    bool everyCellFull() const { return fullCount_ == full_.size(); }

private:
    size_t index(int column, int row) const { return size_t(row) * size_t(columns_) + size_t(column); }

    bool cellFull(int column, int row) const
    {
        const int x0 = column * Side, x1 = std::min(coverage_.width(), x0 + Side);
        const int y0 = row * Side, y1 = std::min(coverage_.height(), y0 + Side);
        for (int y = y0; y < y1; ++y) {
            const uint32_t* line = reinterpret_cast<const uint32_t*>(coverage_.constScanLine(y));
            for (int x = x0; x < x1; ++x)
                if (line[x] != 0xffffffffu) return false;
        }
        return true;
    }

    const QImage& coverage_;
    int columns_, rows_;
    std::vector<uint8_t> full_;
    size_t fullCount_ = 0;
    QRect dirty_;
};

// Segments longer than this are laid in parts of about this length, so that the parts lying
// where the mask is already full can be passed over.
constexpr double kLongestLaidPart = 48.0;

// The piece with points added along its long segments (on the segments: the line's shape, and
// so its stroke, stays the same).
PolylinePiece inShortParts(const PolylinePiece& piece)
{
    PolylinePiece parts;
    parts.closed = piece.closed;
    const size_t n = piece.points.size();
    if (n == 0) return parts;
    auto addPartsTo = [&](const QPointF& a, const QPointF& b) {
        const QPointF d = b - a;
        const double length = std::hypot(d.x(), d.y());
        const int count = length > kLongestLaidPart ? int(std::ceil(length / kLongestLaidPart)) : 1;
        for (int i = 1; i < count; ++i) parts.points.push_back(a + d * (double(i) / count));
    };
    parts.points.push_back(piece.points[0]);
    for (size_t i = 1; i < n; ++i) {
        addPartsTo(piece.points[i - 1], piece.points[i]);
        parts.points.push_back(piece.points[i]);
    }
    if (piece.closed && n > 2) addPartsTo(piece.points[n - 1], piece.points[0]);
    return parts;
}

// The segments of one piece in drawing order, as pairs of point indices; a closed piece's last
// segment comes back to its first point.
std::vector<std::pair<size_t, size_t>> segmentsOf(const PolylinePiece& piece)
{
    std::vector<std::pair<size_t, size_t>> segments;
    const size_t n = piece.points.size();
    for (size_t i = 0; i + 1 < n; ++i) segments.emplace_back(i, i + 1);
    if (piece.closed && n > 2) segments.emplace_back(n - 1, 0);
    return segments;
}

// Segments stroked together at most.
constexpr size_t kSegmentsPerStretch = 32;
// Stretches laid between two looks at which cells have become full.
constexpr size_t kStretchesBetweenLooks = 4;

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
    QImage coverage = coverageMask(frame, known);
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

void strokeInStretches(QPainter& p, const std::vector<PolylinePiece>& pieces, const QPen& pen,
                       const QRect& frame, const FrameBlocks& known)
{
    const QColor colour = pen.color();
    if (known.allMarked()) {
        p.fillRect(frame, colour);
        return;
    }
    QImage coverage = coverageMask(frame, known);
    FullCells cells(coverage);
    const double half = pen.widthF() / 2.0;
    // How far the stroke reaches from a segment: half the pen across, a square cap's corner
    // half the pen beyond the end; a pixel more for the antialiasing.
    const double reach = half * std::sqrt(2.0) + 2.0;
    QPen stretchPen(pen);
    stretchPen.setColor(Qt::white);
    stretchPen.setCapStyle(Qt::FlatCap);
    QPainterPathStroker stroker(stretchPen);
    {
        QPainter mask(&coverage);
        mask.setRenderHint(QPainter::Antialiasing);
        mask.setPen(Qt::NoPen);
        mask.setBrush(Qt::white);
        mask.translate(-frame.topLeft());
        const QPointF origin = frame.topLeft();
        size_t laidStretches = 0;
        // Square caps become flat ones at ends moved out by half the pen.
        const bool squareCaps = pen.capStyle() == Qt::SquareCap;
        auto lay = [&](std::vector<QPointF>& stretch, bool capFirst, bool capLast) {
            if (stretch.size() < 2) return;
            auto extend = [&](QPointF& end, const QPointF& before) {
                const QPointF d = end - before;
                const double length = std::hypot(d.x(), d.y());
                if (length > 0) end += d * (half / length);
            };
            if (squareCaps && capFirst) extend(stretch.front(), stretch[1]);
            if (squareCaps && capLast) extend(stretch.back(), stretch[stretch.size() - 2]);
            QPainterPath line;
            line.moveTo(stretch.front());
            for (size_t i = 1; i < stretch.size(); ++i) line.lineTo(stretch[i]);
            QPainterPath outline = stroker.createStroke(line);
            outline.setFillRule(Qt::WindingFill);
            mask.drawPath(outline);
            cells.laidIn(outline.boundingRect().translated(-origin).adjusted(-1, -1, 1, 1));
            if (++laidStretches % kStretchesBetweenLooks == 0) cells.look();
        };
        for (const PolylinePiece& whole : pieces) {
            const PolylinePiece piece = inShortParts(whole);
            const std::vector<std::pair<size_t, size_t>> segments = segmentsOf(piece);
            std::vector<QPointF> stretch;
            bool stretchCapped = false;
            size_t inStretch = 0;
            for (size_t k = 0; k < segments.size(); ++k) {
                if (cells.everyCellFull()) break;
                const QPointF a = piece.points[segments[k].first], b = piece.points[segments[k].second];
                const bool firstOfOpen = !piece.closed && k == 0;
                const bool lastOfOpen = !piece.closed && k + 1 == segments.size();
                if (cells.allFullAround(a - origin, b - origin, reach)) {
                    // Its band, its joins and caps lie where the mask is full already.
                    lay(stretch, stretchCapped, false);
                    stretch.clear();
                    inStretch = 0;
                    continue;
                }
                if (stretch.empty()) {
                    stretch.push_back(a);
                    stretchCapped = firstOfOpen;
                }
                stretch.push_back(b);
                ++inStretch;
                if (inStretch == kSegmentsPerStretch && !lastOfOpen) {
                    lay(stretch, stretchCapped, false);
                    // The next stretch starts with this one's last segment: the join at its
                    // end is laid there, and the seam lies inside the line.
                    stretch = {a, b};
                    stretchCapped = false;
                    inStretch = 1;
                }
            }
            // A closed piece's last stretch runs on over the first segment for the join there.
            if (piece.closed && !stretch.empty() && segments.size() > 1) stretch.push_back(piece.points[segments[0].second]);
            lay(stretch, stretchCapped, !piece.closed && !stretch.empty());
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
