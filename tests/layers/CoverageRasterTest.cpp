// Our coverage rasteriser against QPainter's: where both compute the covered area of each pixel
// (simple outlines, lines without overlaps) they agree to a level or two; where outlines cross
// themselves they are held to a finely sampled coverage.
#include "layers/CoverageRaster.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>

namespace {

using namespace qv;

constexpr int W = 200, H = 150;

QImage filled(const QColor& colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage frame(W, H, format);
    frame.fill(colour);
    return frame;
}

std::vector<QPointF> regularPolygon(QPointF centre, double radius, int corners, int step = 1)
{
    std::vector<QPointF> points;
    for (int i = 0; i < corners; ++i) {
        const double angle = 2 * std::numbers::pi * (i * step % corners) / corners + 0.1;
        points.push_back(centre + radius * QPointF(std::cos(angle), std::sin(angle)));
    }
    return points;
}

std::vector<QPointF> randomPoints(int count, double lo, double hi, unsigned seed)
{
    std::mt19937 rnd(seed);
    std::uniform_real_distribution<double> at(lo, hi);
    std::vector<QPointF> points;
    for (int i = 0; i < count; ++i) points.emplace_back(at(rnd), at(rnd) * H / W);
    return points;
}

QPainterPath contourPath(const std::vector<QPointF>& points, bool closed = true)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    if (closed) path.closeSubpath();
    return path;
}

QImage byQPainter(const QPainterPath& area, const QColor& colour, const QImage& under)
{
    QImage frame = under;
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(area, colour);
    return frame;
}

QImage byRaster(const std::function<void(CoverageRaster&)>& lay, const QColor& colour, const QImage& under)
{
    QImage frame = under;
    QPainter p(&frame);
    CoverageRaster raster(frame.rect());
    lay(raster);
    raster.paint(p, colour);
    return frame;
}

struct Difference {
    int largest = 0;
    int64_t sum = 0;          // of the channel differences, signed: more coverage is positive
    int over8 = 0;            // pixels that differ by more than 8 levels
};

Difference difference(const QImage& a, const QImage& b)
{
    Difference d;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            int largest = 0;
            for (int c : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                largest = std::max(largest, std::abs(c));
                d.sum += c;
            }
            d.largest = std::max(d.largest, largest);
            d.over8 += largest > 8;
        }
    return d;
}

int64_t coveredLevels(const QImage& whiteOnBlack)
{
    int64_t sum = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) sum += qRed(whiteOnBlack.pixel(x, y));
    return sum;
}

// Roughly how many pixels of the frame the outline's edges pass through (each edge sampled).
int64_t perimeterInFrame(const std::vector<QPointF>& points)
{
    const QRectF frame(0, 0, W, H);
    double length = 0;
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const QLineF edge(points[j], points[i]);
        int inside = 0;
        for (int k = 0; k < 100; ++k) inside += frame.contains(edge.pointAt((k + 0.5) / 100));
        length += edge.length() * inside / 100;
    }
    return int64_t(std::ceil(length));
}

}  // namespace

// Outlines that do not cross themselves: every pixel's covered area is the same sum of trapezoids
// for both rasterisers, on edges at any slope, partly outside the frame or not.
TEST(CoverageRaster, SimpleOutlinesCoverWhatQPainterCovers)
{
    const struct {
        const char* name;
        std::vector<QPointF> points;
    } cases[] = {
        {"rectangle between pixels", {{10.3, 12.7}, {150.6, 12.7}, {150.6, 90.2}, {10.3, 90.2}}},
        {"triangle", {{20.5, 140.1}, {180.2, 20.9}, {100.0, 5.5}}},
        {"thin sliver", {{5, 5}, {195, 60}, {195, 61.3}}},
        {"circle of 300 points", regularPolygon({100, 75}, 60.3, 300)},
        {"beyond every side", {{-400, -30}, {700, 40}, {90, 500}}},
        {"concave star", [] {
             std::vector<QPointF> star;
             for (int i = 0; i < 14; ++i) {
                 const double a = i * std::numbers::pi / 7, r = i % 2 ? 25.0 : 70.0;
                 star.push_back(QPointF(100, 75) + r * QPointF(std::cos(a), std::sin(a)));
             }
             return star;
         }()},
    };
    for (const auto& c : cases) {
        for (const QColor& colour : {QColor(Qt::white), QColor(250, 120, 10, 160)}) {
            const QImage under = filled(colour.alpha() == 255 ? QColor(Qt::black) : QColor(30, 60, 90));
            const QImage ours = byRaster([&](CoverageRaster& r) { r.addContour(c.points); }, colour, under);
            const QImage theirs = byQPainter(contourPath(c.points), colour, under);
            const Difference d = difference(ours, theirs);
            EXPECT_LE(d.largest, 4) << c.name << " alpha " << colour.alpha();
            // The covered area itself, white on black, to a level or two a pixel of the edge.
            if (colour.alpha() == 255) {
                EXPECT_LE(std::abs(d.sum) / 3, 2 * perimeterInFrame(c.points)) << c.name;
            }
        }
    }
}

// Wide lines without joins that overlap: a straight line with its square caps, a polyline with
// bevel joins, a closed square. The pixels agree but for a few where the inner sides of a join
// overlap.
TEST(CoverageRaster, LinesCoverWhatQPaintersStrokeCovers)
{
    const struct {
        const char* name;
        std::vector<QPointF> points;
        bool closed;
        double width;
    } cases[] = {
        {"slanted, square caps", {{30.2, 40.6}, {170.4, 110.1}}, false, 17},
        {"zig-zag with bevels", {{20, 120}, {60, 30.5}, {110, 120}, {160.5, 35}, {185, 100}}, false, 12},
        {"closed square", {{40.5, 30.5}, {160.5, 30.5}, {160.5, 120.5}, {40.5, 120.5}}, true, 9},
        {"one pixel, many points", regularPolygon({100, 75}, 50.2, 257), true, 1},
        {"reaching out of the frame", {{-50, 20}, {100, 140}, {260, 10}}, false, 40},
        {"short steps turning hard under a wide pen",
         {{60, 60}, {66, 60}, {66, 66}, {72, 66}, {72, 60}, {78, 62}, {80, 90}, {140, 90}}, false, 40},
    };
    for (const auto& c : cases) {
        const QImage under = filled(Qt::black);
        const QImage ours = byRaster([&](CoverageRaster& r) { r.addLine(c.points, c.closed, c.width); },
                                     Qt::white, under);
        QPainterPathStroker stroker(QPen(Qt::white, c.width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        const QImage theirs = byQPainter(stroker.createStroke(contourPath(c.points, c.closed)), Qt::white, under);
        const Difference d = difference(ours, theirs);
        EXPECT_LE(d.over8, 6) << c.name;
        const int64_t area = coveredLevels(theirs);
        EXPECT_NEAR(double(coveredLevels(ours)), double(area), area * 0.01 + 255) << c.name;
    }
}

namespace {

// How much of each pixel the contours cover under the nonzero rule, to a sixteenth: 16 samples a
// pixel, without antialiasing.
std::vector<int> sampledCoverage(const QPainterPath& area)
{
    constexpr int k = 4;
    QImage fine(W * k, H * k, QImage::Format_RGB32);
    fine.fill(Qt::black);
    {
        QPainter p(&fine);
        p.scale(k, k);
        p.fillPath(area, Qt::white);
    }
    std::vector<int> coverage(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int in = 0;
            for (int j = 0; j < k; ++j)
                for (int i = 0; i < k; ++i) in += qRed(fine.pixel(x * k + i, y * k + j)) != 0;
            coverage[size_t(y) * W + size_t(x)] = in * 255 / (k * k);
        }
    return coverage;
}

int64_t distanceFrom(const std::vector<int>& sampled, const QImage& drawn)
{
    int64_t sum = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) sum += std::abs(qRed(drawn.pixel(x, y)) - sampled[size_t(y) * W + size_t(x)]);
    return sum;
}

}  // namespace

// Self-crossing outlines: a pentagram winds twice round its centre, a figure of eight once each
// way, a polygon of many random points all of these. Nonzero winding fills each, and the result
// is no further from the sampled coverage than QPainter's own fill.
TEST(CoverageRaster, SelfCrossingOutlinesFollowTheNonzeroRule)
{
    const struct {
        const char* name;
        std::vector<QPointF> points;
    } cases[] = {
        {"pentagram", regularPolygon({100, 75}, 70, 5, 2)},
        {"figure of eight", {{20, 20}, {180, 130}, {180, 20}, {20, 130}}},
        {"600 random points", randomPoints(600, -20, 220, 5)},
        {"1000 points beyond the frame", randomPoints(1000, -3000, 3000, 8)},
    };
    for (const auto& c : cases) {
        const QImage under = filled(Qt::black);
        const QPainterPath area = contourPath(c.points);
        const QImage ours = byRaster([&](CoverageRaster& r) { r.addContour(c.points); }, Qt::white, under);
        const QImage theirs = byQPainter(area, Qt::white, under);
        const std::vector<int> sampled = sampledCoverage(area);
        EXPECT_LE(distanceFrom(sampled, ours), distanceFrom(sampled, theirs) * 21 / 20 + W * H / 10) << c.name;
    }
    // The centre of the pentagram (winding 2) and the crossing's halves of the eight are full.
    const QImage star = byRaster([&](CoverageRaster& r) { r.addContour(cases[0].points); }, Qt::white,
                                 filled(Qt::black));
    EXPECT_EQ(qRed(star.pixel(100, 75)), 255);
    const QImage eight = byRaster([&](CoverageRaster& r) { r.addContour(cases[1].points); }, Qt::white,
                                  filled(Qt::black));
    EXPECT_EQ(qRed(eight.pixel(30, 75)), 255);
    EXPECT_EQ(qRed(eight.pixel(170, 75)), 255);
    EXPECT_EQ(qRed(eight.pixel(100, 30)), 0);
}

// A curve that folds back over itself many times, drawn wide: the overlaps of its segments,
// joins and caps are laid once (half the colour at most), and it covers what its whole stroke
// covers.
TEST(CoverageRaster, AWideLineOverItselfIsLaidOnce)
{
    std::vector<QPointF> line;
    for (int i = 0; i <= 400; ++i) {
        const double t = i / 400.0 * 6 * std::numbers::pi;
        line.emplace_back(100 + 80 * std::sin(1.5 * t), 75 + 60 * std::sin(2.3 * t + 0.4));
    }
    for (double width : {3.0, 25.0}) {
        const QImage half = byRaster([&](CoverageRaster& r) { r.addLine(line, false, width); },
                                     QColor(255, 255, 255, 128), filled(Qt::black));
        int brightest = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) brightest = std::max(brightest, qRed(half.pixel(x, y)));
        EXPECT_EQ(brightest, 128) << width;
        QPainterPathStroker stroker(QPen(Qt::white, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        QPainterPath stroke = stroker.createStroke(contourPath(line, false));
        stroke.setFillRule(Qt::WindingFill);
        const std::vector<int> sampled = sampledCoverage(stroke);
        const QImage ours = byRaster([&](CoverageRaster& r) { r.addLine(line, false, width); }, Qt::white,
                                     filled(Qt::black));
        const QImage theirs = byQPainter(stroke, Qt::white, filled(Qt::black));
        EXPECT_LE(distanceFrom(sampled, ours), distanceFrom(sampled, theirs) * 21 / 20 + W * H / 10) << width;
    }
}

// Painted in place on a 32-bit frame, or through a picture where the painter clips, turns or
// draws on another format: the same pixels; and the raster is empty again afterwards.
TEST(CoverageRaster, EveryWayOfPaintingGivesTheSamePixels)
{
    const std::vector<QPointF> polygon = randomPoints(300, -10, 210, 2);
    const QColor colour(200, 40, 90, 180);
    const QImage inPlace = byRaster([&](CoverageRaster& r) { r.addContour(polygon); }, colour, filled(QColor(10, 90, 30)));

    QImage clipped = filled(QColor(10, 90, 30));
    QImage argb = filled(QColor(10, 90, 30), QImage::Format_ARGB32);
    for (QImage* frame : {&clipped, &argb}) {
        QPainter p(frame);
        if (frame == &clipped) p.setClipRect(QRect(0, 0, W, H));
        CoverageRaster raster(frame->rect());
        raster.addContour(polygon);
        EXPECT_FALSE(raster.empty());
        raster.paint(p, colour);
        EXPECT_TRUE(raster.empty());
        raster.paint(p, Qt::black);  // nothing left to paint
    }
    EXPECT_LE(difference(inPlace, clipped).largest, 1);
    EXPECT_LE(difference(inPlace, argb.convertToFormat(QImage::Format_RGB32)).largest, 1);
}

// A raster for part of a bigger frame covers only that part, at the frame's coordinates.
TEST(CoverageRaster, ARasterOfPartOfTheFrameLaysOnlyThere)
{
    QImage frame = filled(Qt::black);
    {
        QPainter p(&frame);
        CoverageRaster raster(QRect(50, 40, 60, 30));
        raster.addContour({{0, 0}, {W, 0}, {W, H}, {0, H}});
        raster.paint(p, Qt::white);
    }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inside = x >= 50 && x < 110 && y >= 40 && y < 70;
            ASSERT_EQ(qRed(frame.pixel(x, y)), inside ? 255 : 0) << x << "," << y;
        }
}

// Frames of a pixel or two, and outlines lying on the frame's right edge or far beyond it:
// whatever covers a pixel covers it fully, and nothing lands outside.
TEST(CoverageRaster, TinyFramesAndEdgesOnTheFramesSides)
{
    for (const QSize size : {QSize(1, 1), QSize(3, 2), QSize(17, 1)}) {
        const double right = size.width();
        const std::function<void(CoverageRaster&)> lays[] = {
            [&](CoverageRaster& r) {
                r.addContour({{-1e6, -5}, {1e6, -5}, {1e6, 1e6}, {-1e6, 1e6}});
                r.addContour({{right, 0}, {right + 3, 0}, {right, 9}});
            },
            [&](CoverageRaster& r) { r.addLine({{-50, 0.5}, {right + 50, 0.5}}, false, 1e5); },
            [&](CoverageRaster& r) { r.addContour({{right, -1}, {right + 9, -1}, {right + 9, 9}, {right, 9}}); },
        };
        for (size_t i = 0; i < std::size(lays); ++i) {
            QImage frame(size, QImage::Format_RGB32);
            frame.fill(Qt::black);
            const QImage drawn = byRaster(lays[i], Qt::white, frame);
            const int expected = i < 2 ? 255 : 0;  // the last lies wholly right of the frame
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    EXPECT_EQ(qRed(drawn.pixel(x, y)), expected) << size.width() << "x" << size.height() << " " << i;
        }
    }
}
