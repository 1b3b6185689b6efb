// Drawing image and shape layers onto a 1920 × 1080 frame, one core.
#include "layers/DefaultPicture.h"
#include "layers/ImageLayer.h"
#include "layers/ShapeGeometry.h"
#include "layers/SignLayer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRadialGradient>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Deleter for the unique_ptrs below: when its benchmark returns, a layer is ended by its own
// FreeLayer() rather than by delete.
struct FreeLayer {
    void operator()(qv::TLayer* layer) const { layer->FreeLayer(); }
};

// One temporary directory for the whole process, made on the first call. Files generated into it
// are reused by later benchmarks, and the directory is removed when the static is destroyed at
// exit.
QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// Opaque gradient background. drawLoop never restores it, so each draw lands on the result of the
// previous one; only the time matters.
QImage videoFrame()
{
    QImage frame(1920, 1080, QImage::Format_RGB32);
    QPainter p(&frame);
    QLinearGradient g(0, 0, 1920, 1080);
    g.setColorAt(0, QColor(20, 40, 90));
    g.setColorAt(1, QColor(200, 160, 60));
    p.fillRect(frame.rect(), g);
    return frame;
}

// A 300 × 300 logo shaded all over (no two neighbouring pixels alike): the blits' worst case.
QString logoPng()
{
    const QString path = scratch().filePath("logo.png");
    // Made once per run; later callers get the existing file.
    if (QFile::exists(path)) return path;
    // The transparent fill makes everything outside the ellipse keep alpha 0.
    QImage logo(300, 300, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(150, 150, 150);
    g.setColorAt(0, QColor(255, 255, 255, 255));
    g.setColorAt(0.7, QColor(40, 120, 220, 200));
    g.setColorAt(1, QColor(40, 120, 220, 0));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawEllipse(0, 0, 300, 300);
    p.end();
    logo.save(path);
    return path;
}

// A 300 × 300 logo of flat colours with antialiased edges, as most logos are.
QString flatLogoPng()
{
    const QString path = scratch().filePath("flat.png");
    if (QFile::exists(path)) return path;
    QImage logo(300, 300, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 8));
    p.setBrush(QColor(200, 30, 40));
    p.drawEllipse(10, 10, 280, 280);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(70, 120, 160, 60, 12, 12);
    p.end();
    logo.save(path);
    return path;
}

// 30 frames of 200 × 200 at 25 frames a second (delay 4).
QString animatedGif()
{
    const QString path = scratch().filePath("anim.gif");
    if (QFile::exists(path)) return path;
    // Made by an external ffmpeg from its testsrc2 source; the .gif extension of the path selects
    // the output format, and the wait is capped at 60 s. If ffmpeg is missing or fails,
    // BM_AnimatedGifEveryFrame's check on Animated and FrameCount reports it.
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc2=size=200x200:rate=25", "-frames:v", "30", path});
    ffmpeg.waitForFinished(60000);
    return path;
}

std::unique_ptr<qv::TImageLayer, FreeLayer> imageLayer(const QString& file)
{
    // Common start of every image benchmark: X 40, Y 35, 100 % size both ways and opacity 230.
    // Callers then change the scale, angle or tiling.
    std::unique_ptr<qv::TImageLayer, FreeLayer> layer(
        new qv::TImageLayer(qv::DefaultPicture(), file, qv::DefaultMask()));
    qv::TMyImage_LAYER& s = layer->Settings;
    s.X = 40;
    s.Y = 35;
    s.WidthPercent = s.HeightPercent = 100;
    s.Opacity = 230;
    layer->KeepLooping = true;
    return layer;
}

// Time stays 0, so every timed draw repeats the warm-up draw's settings. DoNotOptimize on the
// frame's bits keeps the draws from being treated as dead.
void drawLoop(benchmark::State& state, qv::TLayer& layer)
{
    QImage frame = videoFrame();
    layer.Draw(frame, true, 0);  // first draw decodes and fills the caches
    for (auto _ : state) {
        layer.Draw(frame, true, 0);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_Png300At100(benchmark::State& state)
{
    auto layer = imageLayer(logoPng());
    drawLoop(state, *layer);
}

void BM_Png300Scaled150Turned30(benchmark::State& state)
{
    auto layer = imageLayer(logoPng());
    // At 150 % the 300-pixel logo becomes 450 × 450 before the 30° turn.
    layer->Settings.WidthPercent = layer->Settings.HeightPercent = 150;
    layer->Settings.Angle = 30;
    drawLoop(state, *layer);
}

void BM_FlatPng300Scaled150Turned30(benchmark::State& state)
{
    auto layer = imageLayer(flatLogoPng());
    layer->Settings.WidthPercent = layer->Settings.HeightPercent = 150;
    layer->Settings.Angle = 30;
    drawLoop(state, *layer);
}

void BM_FlatPng300TiledTurned30(benchmark::State& state)
{
    auto layer = imageLayer(flatLogoPng());
    layer->Settings.Tile = true;
    layer->Settings.TileGap = 20;
    layer->Settings.Angle = 30;
    drawLoop(state, *layer);
}

void BM_Png300TiledTurned30(benchmark::State& state)
{
    auto layer = imageLayer(logoPng());
    layer->Settings.Tile = true;
    layer->Settings.TileGap = 20;
    layer->Settings.Angle = 30;
    drawLoop(state, *layer);
}

void BM_Png300Tiled(benchmark::State& state)
{
    auto layer = imageLayer(logoPng());
    layer->Settings.Tile = true;
    layer->Settings.TileGap = 20;
    drawLoop(state, *layer);
}

// Every video frame (40 ms) shows the next picture frame; the first pass is done beforehand.
void BM_AnimatedGifEveryFrame(benchmark::State& state)
{
    auto layer = imageLayer(animatedGif());
    QImage frame = videoFrame();
    int64_t time = 0;
    // Times 0, 40000, …, 1160000 cover the 30 picture frames once. The timed loop then continues
    // from 1200000, each iteration one 40 ms video frame later.
    for (int i = 0; i < 30; ++i, time += 40000) layer->Draw(frame, true, time);
    for (auto _ : state) {
        layer->Draw(frame, true, time);
        time += 40000;
        benchmark::DoNotOptimize(frame.constBits());
    }
    // Checked after the loop: a file that did not load as a 30-frame animation marks the result as
    // an error instead of leaving a misleading time.
    if (!layer->Animated || layer->FrameCount != 30) state.SkipWithError("GIF not animated");
}

void BM_FilledEllipse4px(benchmark::State& state)
{
    std::unique_ptr<qv::TSignLayer, FreeLayer> layer(new qv::TSignLayer(qv::ShapeCircle));
    qv::TMySign_LAYER& s = layer->Settings;
    // The two points are symmetric about the frame's centre (960, 540), 800 apart across and 600
    // down, so the shape sits in the middle of the frame.
    s.Points = {qv::toFixedPoint({560, 240}), qv::toFixedPoint({1360, 840})};
    s.Opacity = 200;
    s.LineWidth = 4;
    s.LineColor = 0x0000FF;
    s.FillColor = 0x00FF00;
    s.Filled = true;
    drawLoop(state, *layer);
}

}  // namespace

BENCHMARK(BM_Png300At100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png300Scaled150Turned30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatPng300Scaled150Turned30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png300Tiled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png300TiledTurned30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatPng300TiledTurned30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnimatedGifEveryFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilledEllipse4px)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The offscreen platform is used unless one is already set, so no display is needed.
    // QGuiApplication takes its own options from argv first; benchmark::Initialize then reads what
    // is left.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
