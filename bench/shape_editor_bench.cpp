// The shape editor's hover: every mouse move over the preview hit-tests the shapes from the top
// until one is hit. Worst case: 20 shapes of 200 points each on a 1920 × 1080 frame, the mouse
// near none of them, so each shape's outline is tested whole (curves flattened anew).
#include "editors/ShapeEditing.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <random>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kShapes = 20, kPoints = 200;

constexpr int kFreeStripTop = 1000;  // no shape comes below this; the mouse wanders there

// Zigzags of random points, each shape in its own cell of a 5 × 4 grid above the free strip.
void fillLayers(qv::LayerList& layers, int shapeKind)
{
    std::mt19937 random(7);
    const int cellW = kWidth / 5, cellH = (kFreeStripTop - 20) / 4;
    std::uniform_int_distribution<int> x(0, cellW - 1), y(0, cellH - 1);
    for (int s = 0; s < kShapes; ++s) {
        auto* shape = new qv::TSignLayer(shapeKind);
        shape->Settings.Points.clear();
        for (int i = 0; i < kPoints; ++i)
            shape->Settings.Points.push_back({qv::fixedFromPixels(s % 5 * cellW + x(random)),
                                              qv::fixedFromPixels(s / 5 * cellH + y(random))});
        shape->Settings.Opacity = 255;
        shape->Settings.LineWidth = 3;
        shape->Settings.SelectedKey = -1;
        layers.Add(shape);
    }
}

// One mouse move of the hover pass, the mouse in the free strip: every shape is tested.
void BM_HoverHitPass(benchmark::State& state)
{
    qv::LayerList layers;
    fillLayers(layers, int(state.range(0)));
    qv::ShapeEditing editing(layers);
    editing.setFrameSize({kWidth, kHeight});
    std::mt19937 random(11);
    std::uniform_int_distribution<int> x(0, kWidth - 1), y(kFreeStripTop + 10, kHeight - 1);
    std::vector<QPoint> path;
    for (int i = 0; i < 256; ++i) path.emplace_back(x(random), y(random));
    size_t i = 0;
    int missed = 0;
    for (auto _ : state) {
        editing.move({path[i++ & 255], Qt::NoButton, {}});
        missed += editing.cursor() == qv::PreviewCursor::Normal;
    }
    state.counters["missed"] = benchmark::Counter(missed, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HoverHitPass)->Arg(qv::ShapeLine)->Arg(qv::ShapeCurve)->Arg(qv::ShapeCircle)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
