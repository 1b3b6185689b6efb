// Antialiased coverage of polygons and wide lines, for outlines of many points. Each edge adds
// the signed area it bounds to the cells of the rows it crosses; a running sum along a row then
// gives the winding of every pixel, and its coverage is min(1, |sum|) (nonzero winding). The
// cost follows the rows and cells the edges cross plus the pixels painted, however many edges
// share a row, where a scanline rasteriser that keeps each row's edges sorted pays for every
// pair of them.
//
// A line is laid as its outline: the segments offset by half the pen on either side, a bevel on
// the outer side of each join, square caps. That outline sums to one quad per segment and one
// triangle per bevel, all turned the same way round, so where they overlap the sum only grows,
// and is held at full.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <cstdint>
#include <vector>

namespace qv {

class CoverageRaster {
public:
    // frame: the pixels that can be covered (device coordinates); anything outside is cut off.
    explicit CoverageRaster(const QRect& frame);

    // A closed contour (the last point joins the first), either way round; the windings of all
    // that is laid before a paint add up (a contour and its reverse cancel). Lines all wind the
    // same way.
    void addContour(const QPointF* points, size_t count);
    void addContour(const std::vector<QPointF>& points) { addContour(points.data(), points.size()); }
    // A line of the given width with bevel joins; an open line ends in square caps.
    void addLine(const std::vector<QPointF>& points, bool closed, double width);

    // Whether nothing has been laid inside the frame.
    bool empty() const { return edges_.empty(); }

    // colour put over what the painter draws on through the coverage, then everything laid is
    // cleared. On 32-bit frames without transform or clip the pixels are blended in place;
    // otherwise through a picture of the covered rows.
    void paint(QPainter& p, const QColor& colour);

private:
    // An edge inside the frame (frame-relative pixels), top end first.
    struct Edge {
        float x0, y0, x1, y1, dxdy;
        float direction;  // 1 when the edge went down, -1 up
    };
    static constexpr int kBandRows = 16;
    // Cells of a row are marked touched in runs of this many; a run nothing touched has the
    // coverage the row's sum carries into it.
    static constexpr int kRunCells = 16;

    void addEdge(QPointF a, QPointF b);
    void addEdgeInside(const QPointF& a, const QPointF& b);  // x within [0, width]
    void layEdge(const Edge& e, int bandTop, int rowFrom, int rowTo);
    void touch(int bandRow, int from, int to);
    int runsPerRow() const { return (width_ + 2 + kRunCells - 1) / kRunCells; }
    template <class PixelOut>
    void sweep(PixelOut&& out);

    QRect frame_;
    int width_ = 0, height_ = 0;
    std::vector<Edge> edges_;
    std::vector<float> band_;  // (width_ + 2) a row: edges may add to the two cells past the last
    std::vector<int> rowFrom_, rowTo_;  // cells touched in each row of the band
    std::vector<uint8_t> runsTouched_;  // per row of the band, a mark per run of cells
    std::vector<uint8_t> coverage_;     // of one row
};

}  // namespace qv
