// Filling and stroking shape outlines that are huge or cross the frame many times, at a cost that
// follows what the frame shows. The rasteriser keeps each row's edges in a sorted list, so one
// fill whose rows hold hundreds of edges costs far more than its pixels: such outlines are cut
// into blocks of the frame, each filled with only the edges that pass through it.
#pragma once

#include "layers/PolygonClip.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRect>
#include <cstdint>
#include <functional>
#include <vector>

namespace qv {

// Contours of up to this many points are filled whole, as always; larger ones a block at a time.
constexpr qsizetype kPointsFilledWhole = 256;
// Side of the smallest block, in pixels.
constexpr int kCoverageBlock = 64;

// The frame's blocks, row by row, each kCoverageBlock square (those on the right and bottom
// edges cut to the frame), with a mark per block.
class FrameBlocks {
public:
    explicit FrameBlocks(const QRect& frame);
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    QRect block(int column, int row) const;
    bool marked(int column, int row) const { return marks_[index(column, row)] != 0; }
    void mark(int column, int row) { marks_[index(column, row)] = 1; }
    bool allMarked() const;
    // Whether every block that rect meets is marked.
    bool allMarkedIn(const QRect& rect) const;

private:
    size_t index(int column, int row) const { return size_t(row) * size_t(columns_) + size_t(column); }
    QRect frame_;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<uint8_t> marks_;
};

// Marks the blocks that lie, with a pixel to spare, inside the band a pen of penWidth sweeps
// along one segment of the pieces (caps and joins left out): every pixel of such a block is
// fully inside the stroke.
void markBlocksUnderSegments(FrameBlocks& blocks, const std::vector<PolylinePiece>& pieces,
                             double penWidth);

// Fills area (winding rule) with colour on the painter's frame, contours of many points a
// block at a time.
void fillInBlocks(QPainter& p, const QPainterPath& area, const QColor& colour, const QRect& frame);

// Strokes whose outline is one contour per piece of line cross themselves thousands of times
// when filled together. Each contour is laid into a coverage mask of its own accord (where
// contours overlap the mask is simply full), and colour goes on once through the mask. Blocks
// marked in known are taken as fully covered without laying anything there.
void coverInPieces(QPainter& p, const QPainterPath& outline, const QColor& colour,
                   const QRect& frame, const FrameBlocks& known);

// Lines of many segments (curves winding through the frame, long lines crossing it again and
// again), laid a stretch of a few segments at a time: as one stroke outline such a line holds
// hundreds of edges on every row and costs far more than its pixels. Long segments are laid in
// parts of a few dozen pixels. Each stretch is stroked on its own into a coverage mask
// (stretches share a segment, so that their seams lie inside the line and the joins between
// them are laid); segments whose reach lies wholly where the mask is already full are not laid
// at all. The pen's caps are laid only at the ends of the pieces. Blocks marked in known start
// full.
void strokeInStretches(QPainter& p, const std::vector<PolylinePiece>& pieces, const QPen& pen,
                       const QRect& frame, const FrameBlocks& known);

// colour put onto the painter's frame through a coverage mask of the frame's size (its alpha).
void paintThroughCoverage(QPainter& p, const QImage& coverage, const QColor& colour, const QRect& frame);

}  // namespace qv
