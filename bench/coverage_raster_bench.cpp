// Our coverage rasteriser against QPainter's on outlines of many points in a 1920 × 1080 frame:
// polygons whose every row holds hundreds of edges, and curves flattened into thousands of
// segments under thin and wide pens.
//
//   coverage_raster_bench [--benchmark_filter=...]
#include "layers/CoverageRaster.h"
#include "layers/ShapeGeometry.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <benchmark/benchmark.h>
#include <random>

namespace {

// Full HD size shared by every benchmark; the random points fall anywhere inside it, so the
// outlines span the whole frame.
constexpr int kWidth = 1920, kHeight = 1080;

QImage videoFrame()
{
    // The frame is filled once and then painted over in every iteration without being refilled, so
    // later passes blend over earlier ones.
    QImage frame(kWidth, kHeight, QImage::Format_RGB32);
    frame.fill(QColor(40, 80, 120));
    return frame;
}

std::vector<QPointF> pointsInFrame(int count, unsigned seed)
{
    // A fixed seed gives the same points on every run; both polygon benchmarks use seed 1, so the
    // two rasterisers fill the identical outline.
    std::mt19937 rnd(seed);
    std::uniform_int_distribution<int> x(0, kWidth - 1), y(0, kHeight - 1);
    std::vector<QPointF> points;
    for (int i = 0; i < count; ++i) points.emplace_back(x(rnd), y(rnd));
    return points;
}

// Random control points are converted to fixed point and flattened by curvePolyline; seed 5 makes
// every stroke benchmark with the same count get the same polyline.
std::vector<QPointF> curveInFrame(int controlPoints)
{
    qv::TArrayOfFixedPoint controls;
    for (const QPointF& p : pointsInFrame(controlPoints, 5)) controls.push_back(qv::toFixedPoint(p));
    return qv::curvePolyline(controls);
}

// Alpha 220 makes every covered pixel a blend with the frame rather than a plain overwrite.
const QColor kColour(250, 200, 20, 220);

void BM_FillPolygonOurs(benchmark::State& state)
{
    const std::vector<QPointF> polygon = pointsInFrame(int(state.range(0)), 1);
    QImage frame = videoFrame();
    for (auto _ : state) {
        // The painter and the raster are built inside the loop, so their setup is timed in each
        // iteration, as the painter is on the QPainter side.
        QPainter p(&frame);
        qv::CoverageRaster raster(frame.rect());
        raster.addContour(polygon);
        raster.paint(p, kColour);
    }
}
BENCHMARK(BM_FillPolygonOurs)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_FillPolygonQPainter(benchmark::State& state)
{
    const std::vector<QPointF> polygon = pointsInFrame(int(state.range(0)), 1);
    QPainterPath area;
    // The random polygon crosses itself many times, so the non-zero rule decides which of its
    // regions are covered.
    area.setFillRule(Qt::WindingFill);
    area.addPolygon(QPolygonF(QList<QPointF>(polygon.begin(), polygon.end())));
    QImage frame = videoFrame();
    for (auto _ : state) {
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(area, kColour);
    }
}
BENCHMARK(BM_FillPolygonQPainter)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

// A curve through 1000 points of the frame under pens of the given width.
void BM_StrokeCurveOurs(benchmark::State& state)
{
    const std::vector<QPointF> curve = curveInFrame(1000);
    QImage frame = videoFrame();
    for (auto _ : state) {
        QPainter p(&frame);
        qv::CoverageRaster raster(frame.rect());
        // The benchmark argument is the pen width in pixels, from 1 to 1000.
        raster.addLine(curve, false, double(state.range(0)));
        raster.paint(p, kColour);
    }
    // Reports how many points the curve was flattened into, so the times can be read per segment.
    state.counters["segments"] = double(curve.size());
}
BENCHMARK(BM_StrokeCurveOurs)->Arg(1)->Arg(3)->Arg(40)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

// QPainter's stroke of the same curve through fewer points (1000 take it seconds).
void BM_StrokeCurveQPainter(benchmark::State& state)
{
    const std::vector<QPointF> curve = curveInFrame(100);
    QPainterPath path;
    // The path copies the flattened polyline point by point, so QPainter strokes the same segments
    // the coverage raster gets.
    path.moveTo(curve.front());
    for (const QPointF& p : curve) path.lineTo(p);
    const QPen pen(kColour, double(state.range(0)), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    QImage frame = videoFrame();
    for (auto _ : state) {
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        p.strokePath(path, pen);
    }
}
BENCHMARK(BM_StrokeCurveQPainter)->Arg(3)->Arg(40)->Unit(benchmark::kMillisecond);

// The coverage raster on the same 100-point curve and the same two widths as the QPainter stroke,
// for a like-for-like pair.
void BM_StrokeCurveOursHundredPoints(benchmark::State& state)
{
    const std::vector<QPointF> curve = curveInFrame(100);
    QImage frame = videoFrame();
    for (auto _ : state) {
        QPainter p(&frame);
        qv::CoverageRaster raster(frame.rect());
        raster.addLine(curve, false, double(state.range(0)));
        raster.paint(p, kColour);
    }
}
BENCHMARK(BM_StrokeCurveOursHundredPoints)->Arg(3)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Created before any benchmark, so all the QPainter work runs inside a GUI application.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
