// Shapes that reach far beyond the frame, or cross it many times, are drawn with their work cut
// to the frame: whole blocks under one segment's band are taken as covered without being laid,
// many-point outlines are laid a block at a time. These tests hold the short cuts to the plain
// way of drawing the same shape.
#include "layers/PolygonClip.h"
#include "layers/ShapeCoverage.h"
#include "layers/ShapeGeometry.h"
#include "layers/SignLayer.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <gtest/gtest.h>

#include <random>

namespace {

using namespace qv;

constexpr int W = 320, H = 240;
const QColor kBackground(90, 110, 130);

std::vector<QPointF> randomPoints(int count, double lo, double hi, unsigned seed)
{
    std::mt19937 rnd(seed);
    std::uniform_real_distribution<double> at(lo, hi);
    std::vector<QPointF> points;
    for (int i = 0; i < count; ++i) points.emplace_back(std::round(at(rnd)), std::round(at(rnd)));
    return points;
}

QImage background()
{
    QImage frame(W, H, QImage::Format_RGB32);
    frame.fill(kBackground);
    return frame;
}

QPainterPath pathThrough(const std::vector<QPointF>& points, bool closed)
{
    QPainterPath path;
    path.moveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    if (closed) path.closeSubpath();
    return path;
}

// The stroke of a polyline cut to a rect, as the shape layer makes it.
struct CutStroke {
    std::vector<PolylinePiece> pieces;
    QPainterPath outline;
};

CutStroke cutStroke(const std::vector<QPointF>& line, int width, const QRectF& keep)
{
    CutStroke s;
    s.pieces = clipPolyline(line, false, keep);
    QPainterPath stroke;
    for (const PolylinePiece& piece : s.pieces) stroke.addPath(pathThrough(piece.points, piece.closed));
    QPainterPathStroker stroker(QPen(Qt::red, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    s.outline = stroker.createStroke(stroke);
    return s;
}

// The plain way: every contour of the whole line's stroke laid uncut into a mask, the colour put
// through it.
QImage plainStroke(const std::vector<QPointF>& line, int width, const QColor& colour)
{
    QPainterPathStroker stroker(QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const QPainterPath outline = stroker.createStroke(pathThrough(line, false));
    QImage coverage(W, H, QImage::Format_ARGB32_Premultiplied);
    coverage.fill(0);
    {
        QPainter mask(&coverage);
        mask.setRenderHint(QPainter::Antialiasing);
        mask.setPen(Qt::NoPen);
        for (const QPolygonF& contour : outline.toSubpathPolygons()) {
            QPainterPath piece;
            piece.setFillRule(Qt::WindingFill);
            piece.addPolygon(contour);
            mask.fillPath(piece, Qt::white);
        }
    }
    QImage frame = background();
    QPainter p(&frame);
    paintThroughCoverage(p, coverage, colour, frame.rect());
    return frame;
}

int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            largest = std::max(largest, d);
        }
    return largest;
}

bool anyMarked(const FrameBlocks& blocks)
{
    for (int row = 0; row < blocks.rows(); ++row)
        for (int column = 0; column < blocks.columns(); ++column)
            if (blocks.marked(column, row)) return true;
    return false;
}

struct StrokeCase {
    const char* name;
    int points;
    double lo, hi;  // where the points lie
    int width;
    int alpha;
};

const StrokeCase kStrokeCases[] = {
    {"far wide lines, covering", 150, -32767, 32767, 1000, 255},
    {"far lines of width 100", 150, -32767, 32767, 100, 200},
    {"far lines of width 20", 150, -4000, 4000, 20, 255},
    {"lines in the frame, wide", 300, 0, 320, 120, 255},
    {"lines in the frame, thin", 300, 0, 320, 3, 128},
};

}  // namespace

// Blocks under one segment's band are full in the mask however it is laid: marking them first
// changes no byte of what is drawn, whether some blocks are left to lay or none.
TEST(ShapeCoverage, BlocksUnderOneSegmentAreTakenAsCoveredWithoutChangingAPixel)
{
    const QRect frame(0, 0, W, H);
    int wholeFrames = 0, partial = 0;
    for (const StrokeCase& c : kStrokeCases) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            const std::vector<QPointF> line = randomPoints(c.points, c.lo, c.hi, seed);
            const CutStroke s = cutStroke(line, c.width, QRectF(frame).adjusted(-1100, -1100, 1100, 1100));
            QColor colour(220, 30, 40, c.alpha);
            FrameBlocks known(frame);
            markBlocksUnderSegments(known, s.pieces, c.width);
            wholeFrames += known.allMarked();
            partial += !known.allMarked() && anyMarked(known);

            QImage shortCut = background(), laidAll = background();
            {
                QPainter p(&shortCut);
                coverInPieces(p, s.outline, colour, frame, known);
            }
            {
                QPainter p(&laidAll);
                coverInPieces(p, s.outline, colour, frame, FrameBlocks(frame));
            }
            EXPECT_EQ(largestDifference(shortCut, laidAll), 0) << c.name << " seed " << seed;
        }
    }
    // Both short cuts were taken: a frame wholly under bands, and frames partly so.
    EXPECT_GT(wholeFrames, 0);
    EXPECT_GT(partial, 0);
}

// A block is marked only when it lies, with a pixel to spare, inside one segment's band.
TEST(ShapeCoverage, NarrowBandsMarkNoBlock)
{
    FrameBlocks blocks(QRect(0, 0, W, H));
    // A band 60 wide about y = 100 holds no whole row of 64-pixel blocks.
    markBlocksUnderSegments(blocks, {PolylinePiece{{QPointF(-500, 100), QPointF(900, 100)}, false}}, 60);
    EXPECT_FALSE(anyMarked(blocks));
    markBlocksUnderSegments(blocks, {PolylinePiece{{QPointF(130, 70), QPointF(131, 70)}, false}}, 1000);
    EXPECT_FALSE(anyMarked(blocks));
    // 200 wide: y 0..200 less a pixel each side holds rows 64..127 but not 192..239.
    markBlocksUnderSegments(blocks, {PolylinePiece{{QPointF(-500, 100), QPointF(900, 100)}, false}}, 200);
    EXPECT_TRUE(blocks.marked(2, 1));
    EXPECT_FALSE(blocks.marked(2, 0));  // 0 is within the spare pixel of the band's edge
    EXPECT_FALSE(blocks.marked(2, 3));
}

// How much of each pixel the contours cover (each laid of its own accord, winding rule), to a
// quarter of a pixel: 16 samples a pixel, without antialiasing.
std::vector<int> sampledCoverage(const QList<QPolygonF>& contours)
{
    constexpr int k = 4;
    QImage fine(W * k, H * k, QImage::Format_ARGB32_Premultiplied);
    fine.fill(0);
    {
        QPainter p(&fine);
        p.scale(k, k);
        for (const QPolygonF& contour : contours) {
            QPainterPath piece;
            piece.setFillRule(Qt::WindingFill);
            piece.addPolygon(contour);
            p.fillPath(piece, Qt::white);
        }
    }
    std::vector<int> coverage(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int in = 0;
            for (int j = 0; j < k; ++j) {
                const QRgb* row = reinterpret_cast<const QRgb*>(fine.constScanLine(y * k + j)) + x * k;
                for (int i = 0; i < k; ++i) in += qAlpha(row[i]) != 0;
            }
            coverage[size_t(y) * W + size_t(x)] = in * 255 / (k * k);
        }
    return coverage;
}

// How far a white-on-black drawing's coverage is from the sampled one, summed over the pixels.
int64_t distanceFrom(const std::vector<int>& sampled, const QImage& drawn)
{
    int64_t sum = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) sum += std::abs(qRed(drawn.pixel(x, y)) - sampled[size_t(y) * W + size_t(x)]);
    return sum;
}

QImage black()
{
    QImage frame(W, H, QImage::Format_RGB32);
    frame.fill(Qt::black);
    return frame;
}

// Where outlines cross themselves, antialiased coverage depends on how the rasteriser meets the
// edges, so the cut drawing is held to the sampled coverage of the whole, uncut line: no
// further from it than laying the whole line in one go is.
void expectAsCloseAsTheWholeDrawing(const QList<QPolygonF>& wholeContours, const QImage& cut,
                                    const QImage& whole, const char* name)
{
    const std::vector<int> sampled = sampledCoverage(wholeContours);
    const int64_t cutDistance = distanceFrom(sampled, cut), wholeDistance = distanceFrom(sampled, whole);
    EXPECT_LE(cutDistance, wholeDistance + wholeDistance / 50 + W * H / 10) << name;
}

// The cut, block-wise drawing of far and many-point lines against the whole line laid uncut.
TEST(ShapeCoverage, CutStrokesCoverWhatTheWholeLineCovers)
{
    const QRect frame(0, 0, W, H);
    for (const StrokeCase& c : kStrokeCases) {
        const std::vector<QPointF> line = randomPoints(c.points, c.lo, c.hi, 7);
        const double margin = c.width + TSignLayer::MaxArrowSize + 4.0;
        const CutStroke s = cutStroke(line, c.width, QRectF(frame).adjusted(-margin, -margin, margin, margin));
        FrameBlocks known(frame);
        markBlocksUnderSegments(known, s.pieces, c.width);
        QImage cut = black();
        {
            QPainter p(&cut);
            coverInPieces(p, s.outline, Qt::white, frame, known);
        }
        QPainterPathStroker stroker(QPen(Qt::white, c.width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        const QList<QPolygonF> wholeContours = stroker.createStroke(pathThrough(line, false)).toSubpathPolygons();
        const QImage plain = plainStroke(line, c.width, Qt::white);
        expectAsCloseAsTheWholeDrawing(wholeContours, cut, plain, c.name);
        QImage stretched = black();
        {
            QPainter p(&stretched);
            strokeInStretches(p, s.pieces, QPen(Qt::white, c.width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin),
                              frame, known);
        }
        expectAsCloseAsTheWholeDrawing(wholeContours, stretched, plain, c.name);
    }
}

// Curves winding through the frame, flattened into thousands of short segments: laid a stretch
// at a time, with what is already full passed over, they cover what the whole curve covers, its
// square caps and the joins between stretches included.
TEST(ShapeCoverage, WindingCurvesLaidInStretchesCoverWhatTheWholeCurveCovers)
{
    const QRect frame(0, 0, W, H);
    const struct {
        const char* name;
        int controlPoints;
        int width;
        bool closed;
    } cases[] = {
        {"few wide", 12, 40, false},
        {"many narrow", 200, 6, false},
        {"many wide", 200, 30, false},
        {"closed", 60, 9, true},
    };
    for (const auto& c : cases) {
        TArrayOfFixedPoint controls;
        for (const QPointF& p : randomPoints(c.controlPoints, 10, 230, 3)) controls.push_back(toFixedPoint(p * (W / 240.0)));
        const std::vector<QPointF> line = curvePolyline(controls);
        ASSERT_GT(line.size(), size_t(4 * c.controlPoints)) << c.name;
        const QPen pen(Qt::white, c.width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        QImage stretched = black();
        {
            QPainter p(&stretched);
            strokeInStretches(p, {PolylinePiece{line, c.closed}}, pen, frame, FrameBlocks(frame));
        }
        QPainterPathStroker stroker(pen);
        const QPainterPath whole = stroker.createStroke(pathThrough(line, c.closed));
        QImage plain = black();
        {
            QPainter p(&plain);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(whole, Qt::white);
        }
        expectAsCloseAsTheWholeDrawing(whole.toSubpathPolygons(), stretched, plain, c.name);
    }
}

// A polygon of many points, far off or in the frame, filled a block at a time, against one fill
// of the whole polygon.
TEST(ShapeCoverage, BlockFillCoversWhatTheWholeFillCovers)
{
    const QRect frame(0, 0, W, H);
    for (const auto& [lo, hi] : {std::pair{-32767.0, 32767.0}, std::pair{-20.0, 340.0}}) {
        const std::vector<QPointF> polygon = randomPoints(1000, lo, hi, 11);
        const QPolygonF whole(QList<QPointF>(polygon.begin(), polygon.end()));
        QImage blocks = black(), inOneGo = black();
        {
            QPainter p(&blocks);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath cutArea;
            cutArea.addPolygon(clipPolygon(whole, QRectF(frame).adjusted(-60, -60, 60, 60)));
            cutArea.setFillRule(Qt::WindingFill);
            fillInBlocks(p, cutArea, Qt::white, frame);
        }
        {
            QPainter p(&inOneGo);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath area;
            area.addPolygon(whole);
            area.setFillRule(Qt::WindingFill);
            p.fillPath(area, Qt::white);
        }
        expectAsCloseAsTheWholeDrawing({whole}, blocks, inOneGo, lo < -1000 ? "far" : "in the frame");
    }
}

// A filled far polygon under an opaque line that covers the whole frame: the fill cannot show,
// and is not drawn; under a line that lets it through, it is.
TEST(ShapeCoverage, FillHiddenUnderAnOpaqueCoveringLineIsLeftOut)
{
    std::vector<TFixedPoint> far;
    for (const QPointF& p : randomPoints(300, -32767, 32767, 3)) far.push_back(toFixedPoint(p));
    auto drawn = [&](int opacity, bool filled) {
        TSignLayer* layer = new TSignLayer(ShapeLine);
        layer->Settings.Points = far;
        layer->Settings.Opacity = opacity;
        layer->Settings.LineWidth = 1000;
        layer->Settings.LineColor = 0x0000FF;
        layer->Settings.FillColor = 0x00FF00;
        layer->Settings.Closed = true;
        layer->Settings.Filled = filled;
        QImage frame = background();
        layer->Draw(frame, true, 0);
        layer->FreeLayer();
        return frame;
    };
    const QImage opaque = drawn(255, true);
    EXPECT_EQ(opaque, drawn(255, false));
    EXPECT_EQ(opaque.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_NE(drawn(254, true), drawn(254, false));
}
