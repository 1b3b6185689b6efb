// Shapes that reach far beyond the frame, or cross it many times, are drawn with their work cut
// to the frame: a frame under one segment's band is filled without laying anything, outlines of
// many points go to our own rasteriser. These tests hold the short cuts to the plain way of
// drawing the same shape.
#include "layers/CoverageRaster.h"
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

QImage black()
{
    QImage frame(W, H, QImage::Format_RGB32);
    frame.fill(Qt::black);
    return frame;
}

// The plain way: every contour of the whole line's stroke laid uncut into a mask, the colour put
// through it.
QImage plainStroke(const std::vector<QPointF>& line, int width, const QColor& colour)
{
    QPainterPathStroker stroker(QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const QPainterPath outline = stroker.createStroke(pathThrough(line, false));
    QImage frame = black();
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    for (const QPolygonF& contour : outline.toSubpathPolygons()) {
        QPainterPath piece;
        piece.setFillRule(Qt::WindingFill);
        piece.addPolygon(contour);
        p.fillPath(piece, colour);
    }
    return frame;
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
    {"a few lines crossing in the frame", 8, 0, 320, 2, 255},
    {"lines crossing in the frame, wide", 16, 0, 240, 40, 255},
};

}  // namespace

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

// A white line drawn by the shape layer on black: far and many-point lines take the cut,
// block-marking and own-rasteriser way.
QImage drawnByLayer(int32_t kind, const std::vector<QPointF>& points, int width, bool closed)
{
    TSignLayer* layer = new TSignLayer(kind);
    layer->Settings.Points.clear();
    for (const QPointF& p : points) layer->Settings.Points.push_back(toFixedPoint(p));
    layer->Settings.Opacity = 255;
    layer->Settings.LineWidth = width;
    layer->Settings.LineColor = 0xFFFFFF;
    layer->Settings.Closed = closed;
    QImage frame = black();
    layer->Draw(frame, true, 0);
    layer->FreeLayer();
    return frame;
}

// Far and many-point lines, cut to the frame and laid by our rasteriser, against the whole line
// laid uncut by QPainter.
TEST(ShapeCoverage, CutStrokesCoverWhatTheWholeLineCovers)
{
    for (const StrokeCase& c : kStrokeCases) {
        const std::vector<QPointF> line = randomPoints(c.points, c.lo, c.hi, 7);
        const QImage cut = drawnByLayer(ShapeLine, line, c.width, false);
        QPainterPathStroker stroker(QPen(Qt::white, c.width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        const QList<QPolygonF> wholeContours = stroker.createStroke(pathThrough(line, false)).toSubpathPolygons();
        expectAsCloseAsTheWholeDrawing(wholeContours, cut, plainStroke(line, c.width, Qt::white), c.name);
    }
}

// Curves winding through the frame, flattened into thousands of short segments, cover what the
// whole curve's stroke covers, square caps and joins included.
TEST(ShapeCoverage, WindingCurvesCoverWhatTheWholeCurveCovers)
{
    const struct {
        const char* name;
        int controlPoints;
        int width;
    } cases[] = {
        {"few wide", 12, 40},
        {"many narrow", 200, 6},
        {"many wide", 200, 30},
        {"many widest", 100, 300},
    };
    for (const auto& c : cases) {
        TArrayOfFixedPoint controls;
        std::vector<QPointF> clicked;
        for (const QPointF& p : randomPoints(c.controlPoints, 10, 230, 3)) {
            controls.push_back(toFixedPoint(p * (W / 240.0)));
            clicked.push_back(toPointF(controls.back()));
        }
        const std::vector<QPointF> line = curvePolyline(controls);
        ASSERT_GT(line.size(), size_t(4 * c.controlPoints)) << c.name;
        const QImage drawn = drawnByLayer(ShapeCurve, clicked, c.width, false);
        QPainterPathStroker stroker(QPen(Qt::white, c.width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        const QPainterPath whole = stroker.createStroke(pathThrough(line, false));
        QImage plain = black();
        {
            QPainter p(&plain);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(whole, Qt::white);
        }
        expectAsCloseAsTheWholeDrawing(whole.toSubpathPolygons(), drawn, plain, c.name);
    }
}

// A polygon of many points, far off or in the frame, cut to the frame and filled by our
// rasteriser, against one fill of the whole polygon.
TEST(ShapeCoverage, CutFillCoversWhatTheWholeFillCovers)
{
    const QRect frame(0, 0, W, H);
    for (const auto& [lo, hi] : {std::pair{-32767.0, 32767.0}, std::pair{-20.0, 340.0}}) {
        const std::vector<QPointF> polygon = randomPoints(1000, lo, hi, 11);
        const QPolygonF whole(QList<QPointF>(polygon.begin(), polygon.end()));
        QImage cut = black(), inOneGo = black();
        {
            QPainter p(&cut);
            const QPolygonF cutPolygon = clipPolygon(whole, QRectF(frame).adjusted(-60, -60, 60, 60));
            CoverageRaster raster(frame);
            raster.addContour(std::vector<QPointF>(cutPolygon.begin(), cutPolygon.end()));
            raster.paint(p, Qt::white);
        }
        {
            QPainter p(&inOneGo);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath area;
            area.addPolygon(whole);
            area.setFillRule(Qt::WindingFill);
            p.fillPath(area, Qt::white);
        }
        expectAsCloseAsTheWholeDrawing({whole}, cut, inOneGo, lo < -1000 ? "far" : "in the frame");
    }
}

// A small polygon that crosses itself, filled with its one-pixel outline by the shape layer
// (our rasteriser), against QPainter's fill and outline of it.
TEST(ShapeCoverage, SmallCrossingFillCoversWhatQPaintersFillCovers)
{
    for (const int points : {4, 5, 12}) {
        const std::vector<QPointF> polygon = randomPoints(points, 0, 240, 5);
        ASSERT_TRUE(chainsCross({polygon}, {true})) << points;
        TSignLayer* layer = new TSignLayer(ShapeLine);
        layer->Settings.Points.clear();
        for (const QPointF& p : polygon) layer->Settings.Points.push_back(toFixedPoint(p));
        layer->Settings.Opacity = 255;
        layer->Settings.LineWidth = 0;
        layer->Settings.LineColor = layer->Settings.FillColor = 0xFFFFFF;
        layer->Settings.Closed = layer->Settings.Filled = true;
        QImage drawn = black();
        layer->Draw(drawn, true, 0);
        layer->FreeLayer();

        QPainterPath area = pathThrough(polygon, true);
        area.setFillRule(Qt::WindingFill);
        QImage plain = black();
        {
            QPainter p(&plain);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Qt::white, 1));
            p.setBrush(Qt::white);
            p.drawPath(area);
        }
        QList<QPolygonF> contours{QPolygonF(QList<QPointF>(polygon.begin(), polygon.end()))};
        QPainterPathStroker stroker(QPen(Qt::white, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        contours += stroker.createStroke(area).toSubpathPolygons();
        expectAsCloseAsTheWholeDrawing(contours, drawn, plain, "small crossing fill");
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
