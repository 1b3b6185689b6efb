// Publishing a snapshot after an edit of a ten-layer project (text, picture and shape layers
// with keys): what every edit made in an editor or the effects window costs the user-interface
// thread. Drawing threads build their own layer objects from it, on their own time.
#include "core/Project.h"

#include <benchmark/benchmark.h>

using namespace qv;

namespace {

template <class Record>
std::vector<Record> keysOf(const Record& settings, int count)
{
    std::vector<Record> keys(size_t(count), settings);
    for (int i = 0; i < count; ++i) keys[size_t(i)].KeyTime = int64_t(i) * 1'000'000;
    return keys;
}

std::vector<TemplateLayer> tenLayers()
{
    std::vector<TemplateLayer> layers;
    for (int i = 0; i < 10; ++i) {
        if (i % 3 == 0) {
            TemplateTextLayer t;
            t.Lines = {QStringLiteral("Quorvel %1").arg(i), QStringLiteral("second line")};
            t.Settings.FontName = QStringLiteral("Liberation Sans");
            t.Settings.FontSize = 30;
            t.Settings.Opacity = 200;
            t.Keys = keysOf(t.Settings, 8);
            layers.push_back(t);
        } else if (i % 3 == 1) {
            TemplateImageLayer p;
            p.Settings.Opacity = 255;
            p.Keys = keysOf(p.Settings, 8);
            layers.push_back(p);
        } else {
            TemplateShapeLayer s;
            s.ShapeKind = ShapeCurve;
            s.Settings.Points.resize(24);
            s.Settings.Opacity = 255;
            s.Keys = keysOf(s.Settings, 8);
            layers.push_back(s);
        }
    }
    return layers;
}

void BM_PublishAfterLayerEdit(benchmark::State& state)
{
    Project project;
    project.setLayers(tenLayers());
    TemplateLayer edited = project.layers()[4];
    int x = 0;
    for (auto _ : state) {
        std::visit([&x](auto& d) { d.Settings.X = ++x % 100; }, edited);
        project.replaceLayer(4, edited);  // the edit and its publication
        benchmark::DoNotOptimize(project.snapshot());
    }
}
BENCHMARK(BM_PublishAfterLayerEdit)->Unit(benchmark::kMicrosecond);

void BM_PublishAfterEffectEdit(benchmark::State& state)
{
    Project project;
    project.setLayers(tenLayers());
    int value = 0;
    for (auto _ : state) {
        project.setEffect(EffectLightness, ++value % 200 - 100);
        benchmark::DoNotOptimize(project.snapshot());
    }
}
BENCHMARK(BM_PublishAfterEffectEdit)->Unit(benchmark::kMicrosecond);

// A drawing thread's one read per frame while nothing changes.
void BM_SnapshotRead(benchmark::State& state)
{
    Project project;
    project.setLayers(tenLayers());
    for (auto _ : state) benchmark::DoNotOptimize(project.snapshot());
}
BENCHMARK(BM_SnapshotRead);

}  // namespace

BENCHMARK_MAIN();
