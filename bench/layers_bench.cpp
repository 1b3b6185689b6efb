// Per-frame cost of the text layer's modes and of the masked blits on a 1920 × 1080 frame.
#include "layers/FrameConversion.h"
#include "layers/MaskedBlit.h"
#include "layers/TextLayer.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <random>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// Each pixel comes from its coordinates. For example, (300, 10) gives qRgb(44, 10, 54), since 300
// & 255 = 44 and 310 & 255 = 54. The background therefore varies across the frame without needing
// a file.
QImage videoFrame()
{
    QImage frame(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < kWidth; ++x) line[x] = qRgb(x & 255, y & 255, (x + y) & 255);
    }
    return frame;
}

qv::TTextLayer* textLayer(const QStringList& lines)
{
    // Returned as a raw pointer from new; whoever takes it must call FreeLayer() at the end.
    // OutlineWidth is set here, but only TextOutlined turns Outline on.
    auto* layer = new qv::TTextLayer(lines);
    qv::TMyTEXT_LAYER& s = layer->Settings;
    s.X = 20;
    s.Y = 40;
    s.Opacity = 230;
    s.TextColor = 0x20C0FF;
    s.FontName = "Arial";
    s.FontSize = 72;
    s.ScaleX = s.ScaleY = 100;
    s.AlignCenter = true;
    s.Shadow = true;
    s.ShadowColor = 0x000000;
    s.ShadowOffset = 3;
    s.OutlineWidth = 2;
    s.FillColor = 0xFFFFFF;
    s.LineGap = 6;
    return layer;
}

// Takes over the layer and frees it after the loop. Time advances by timeStep each iteration, and
// the frame is never restored, so every draw lands on the previous result.
void runLayer(benchmark::State& state, qv::TTextLayer* layer, int64_t timeStep)
{
    QImage frame = videoFrame();
    int64_t time = 0;
    for (auto _ : state) {
        layer->Draw(frame, true, time);
        time += timeStep;
        benchmark::DoNotOptimize(frame.constBits());
    }
    layer->FreeLayer();
}

void TextPlainWithShadow(benchmark::State& state)
{
    runLayer(state, textLayer({"Quorvel watermark", "second line of text"}), 40000);
}
BENCHMARK(TextPlainWithShadow)->Unit(benchmark::kMillisecond);

// Keys move the text every frame, so each frame places the glyphs anew (no coverage reuse).
void TextPlainMoving(benchmark::State& state)
{
    qv::TTextLayer* layer = textLayer({"Quorvel watermark", "second line of text"});
    layer->Settings.KeyTime = 0;
    // The first key holds the starting position at time 0; the second holds X 61.3 and Y 47.9 at
    // 100000000. At 40000 per iteration, the timed draws stay between the two keys.
    layer->AddKey();
    layer->Settings.KeyTime = 100000000;
    layer->Settings.X = 61.3;
    layer->Settings.Y = 47.9;
    layer->AddKey();
    runLayer(state, layer, 40000);
}
BENCHMARK(TextPlainMoving)->Unit(benchmark::kMillisecond);

// The font changes every frame, so nothing drawn before is reused: the cost of a first draw.
void TextPlainCold(benchmark::State& state)
{
    qv::TTextLayer* layer = textLayer({"Quorvel watermark", "second line of text"});
    QImage frame = videoFrame();
    int frameNumber = 0;
    for (auto _ : state) {
        // Alternates between 72 and 73 through frameNumber & 1, so consecutive draws never share a
        // font size.
        layer->Settings.FontSize = 72 + (frameNumber++ & 1);
        layer->Draw(frame, true, 0);
        benchmark::DoNotOptimize(frame.constBits());
    }
    layer->FreeLayer();
}
BENCHMARK(TextPlainCold)->Unit(benchmark::kMillisecond);

void TextOutlined(benchmark::State& state)
{
    qv::TTextLayer* layer = textLayer({"Quorvel watermark", "second line of text"});
    layer->Settings.Outline = true;
    layer->Settings.OutlineFill = true;
    runLayer(state, layer, 40000);
}
BENCHMARK(TextOutlined)->Unit(benchmark::kMillisecond);

void TextOnArc(benchmark::State& state)
{
    qv::TTextLayer* layer = textLayer({"Quorvel watermark along an arc", "inner line"});
    qv::TMyTEXT_LAYER& s = layer->Settings;
    s.ArcText = true;
    s.ArcRadiusX = 400;
    s.ArcRadiusY = 250;
    s.ArcFrom = 180;
    s.ArcTo = -179;
    s.X = 50;
    s.Y = 50;
    runLayer(state, layer, 40000);
}
BENCHMARK(TextOnArc)->Unit(benchmark::kMillisecond);

void ScrollBand600(benchmark::State& state)
{
    qv::TTextLayer* layer = textLayer({"Breaking: scrolling ticker text across the band"});
    qv::TMyTEXT_LAYER& s = layer->Settings;
    s.Scroll = true;
    s.BandLength = 600;
    s.ScrollSpeed = 5;
    s.ScrollLoop = true;
    s.FadeIn = s.FadeOut = true;
    runLayer(state, layer, 40000);
}
BENCHMARK(ScrollBand600)->Unit(benchmark::kMillisecond);

void TileTurned30(benchmark::State& state)
{
    qv::TTextLayer* layer = textLayer({"Quorvel", "tiled"});
    layer->Settings.Tile = true;
    layer->Settings.TileGap = 40;
    layer->Settings.Angle = 30;
    runLayer(state, layer, 40000);
}
BENCHMARK(TileTurned30)->Unit(benchmark::kMillisecond);

void TileStraight(benchmark::State& state)
{
    qv::TTextLayer* layer = textLayer({"Quorvel", "tiled"});
    layer->Settings.Tile = true;
    layer->Settings.TileGap = 40;
    runLayer(state, layer, 40000);
}
BENCHMARK(TileStraight)->Unit(benchmark::kMillisecond);

// Source for the blit benchmarks. The colour bytes come from a generator seeded with 1, so every
// run blits the same content.
struct Picture {
    qv::WorkBitmap colour, mask;
    Picture(int w, int h)
    {
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> byte(0, 255);
        colour.resize(w, h);
        mask.resize(w, h);
        for (auto& b : colour.bytes) b = uint8_t(byte(rng));
        // A logo-like mask: opaque inside an ellipse, soft rim, clear outside.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // dx and dy are measured in half-widths and half-heights, so r = 1 is an ellipse
                // touching all four edges of the picture.
                const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
                const double r = std::sqrt(dx * dx + dy * dy);
                // Full 255 inside r < 0.9, a linear ramp across the rim and 0 from r = 1 outward.
                // For example, r = 0.95 gives (1 − 0.95) × 2550 = 127.
                const int v = r < 0.9 ? 255 : r < 1.0 ? int((1.0 - r) * 2550) : 0;
                // Only the first three bytes of each mask pixel are written.
                for (int c = 0; c < 3; ++c) mask.pixel(x, y)[c] = uint8_t(v);
            }
    }
};

void RotatedBlitPicture(benchmark::State& state)
{
    // The 400 × 300 picture is turned 30° and blended with BlendNormal into a WorkBitmap copy of
    // the frame at (700, 500). The same frame is reused, so only the cost per call is measured.
    const Picture picture(400, 300);
    qv::WorkBitmap frame = qv::toWorkBitmap(videoFrame());
    for (auto _ : state) {
        qv::RotatedMaskedBlit(picture.colour, picture.mask, frame, qv::BlendNormal, false, 30.0,
                              230, 700, 500);
        benchmark::DoNotOptimize(frame.bytes.data());
    }
}
BENCHMARK(RotatedBlitPicture)->Unit(benchmark::kMillisecond);

void RotatedBlitPictureOnFrame(benchmark::State& state)
{
    const Picture picture(400, 300);
    QImage frame = videoFrame();
    for (auto _ : state) {
        // Same picture, but drawn straight onto the QImage with BlendScreen at the frame's centre
        // (960, 540), with no conversion to WorkBitmap.
        qv::RotatedMaskedBlit(picture.colour, picture.mask, frame, qv::BlendScreen, true, 30.0,
                              230, kWidth / 2, kHeight / 2);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(RotatedBlitPictureOnFrame)->Unit(benchmark::kMillisecond);

// The straightforward whole-frame double-precision form, for the ratio.
void RotatedBlitPictureReference(benchmark::State& state)
{
    // The arguments match RotatedBlitPicture, so the two times can be divided directly to give the
    // ratio.
    const Picture picture(400, 300);
    qv::WorkBitmap frame = qv::toWorkBitmap(videoFrame());
    for (auto _ : state) {
        qv::RotatedMaskedBlitReference(picture.colour, picture.mask, frame, qv::BlendNormal, false,
                                       30.0, 230, 700, 500);
        benchmark::DoNotOptimize(frame.bytes.data());
    }
}
BENCHMARK(RotatedBlitPictureReference)->Unit(benchmark::kMillisecond);

void MaskedBlitPicture(benchmark::State& state)
{
    const Picture picture(400, 300);
    qv::WorkBitmap frame = qv::toWorkBitmap(videoFrame());
    for (auto _ : state) {
        // An unturned blit of the same picture at the same place, giving the cost without
        // rotation.
        qv::MaskedBlit(picture.colour, picture.mask, frame, qv::BlendNormal, 230, 700, 500);
        benchmark::DoNotOptimize(frame.bytes.data());
    }
}
BENCHMARK(MaskedBlitPicture)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Text layers use fonts, which need a QGuiApplication to exist. The offscreen platform is
    // chosen unless one is set, so the run needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
