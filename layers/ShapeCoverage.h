// Short cuts for shape outlines that are huge or cross the frame many times. QPainter's rasteriser
// keeps each row's edges in a sorted list, so one fill whose rows hold hundreds of edges costs
// far more than its pixels: contours of many points go to our own (layers/CoverageRaster.h), and
// frames that one segment's band covers whole are filled without laying anything.
#pragma once

#include "layers/PolygonClip.h"

#include <QRect>
#include <cstdint>
#include <vector>

namespace qv {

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

}  // namespace qv
