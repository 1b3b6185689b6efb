// Video effects on a 1920x1080 frame, one thread.
#include "core/Effects.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>

#include <cstdlib>
#include <random>

namespace {

// Full HD, the width the scratch lines are also built for.
constexpr int kWidth = 1920, kHeight = 1080;

QImage testFrame()
{
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    // A fixed seed makes every benchmark start from the same pixels.
    std::mt19937 gen(1);
    for (int y = 0; y < kHeight; ++y) {
        auto* p = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < kWidth; ++x) p[x] = qRgb((x + y) & 255, (x * 3) & 255, int(gen() & 63) + y / 5);
    }
    return img;
}

// A texture of film-grain-like noise held in memory, so that decoding costs nothing here.
class MemoryTexture : public qv::TFFDecoder {
public:
    MemoryTexture()
    {
        // Eight 480×360 frames of four bytes a pixel, every byte in 200..255 (200 + 0..55).
        std::mt19937 gen(2);
        for (auto& f : frames_) {
            f.width = 480;
            f.height = 360;
            f.stride = 480 * 4;
            f.pixels.resize(size_t(f.stride) * 360);
            for (auto& b : f.pixels) b = uint8_t(200 + gen() % 56);
        }
    }
    bool LoadFile(const std::string&, const std::string&) override { return true; }
    // Each Decode moves to the next of the eight frames, wrapping after the eighth, and PTS rises
    // by 40,000 per frame; Seek goes back to frame 0.
    bool Decode(int) override { index_ = (index_ + 1) % 8; return true; }
    int64_t FramePTS() const override { return index_ * 40000; }
    bool EndOfStream() const override { return false; }
    bool Seek(int, int64_t) override { index_ = 0; return true; }
    std::string FileInfoText() override { return {}; }
    qv::TStreamRecords StreamRecords() override { return {}; }
    void SetBitsPixel(int) override {}
    bool CopyToBitmap(qv::FrameBuffer& out) override { out = frames_[size_t(index_)]; return true; }
    void CloseFile() override {}
    bool FileLoaded() const override { return true; }
    std::string LastError() const override { return {}; }

private:
    std::array<qv::FrameBuffer, 8> frames_;
    int index_ = 0;
};

// The staged texture file, read by the engine's decoder.
std::string stagedTexture()
{
    // QV_STAGE_DIR overrides the folder; without it, the stage folder is found relative to the
    // executable's folder.
    const QByteArray stage = qgetenv("QV_STAGE_DIR");
    const QString dir = stage.isEmpty() ? QCoreApplication::applicationDirPath() + "/../stage/Quorvel"
                                        : QString::fromLocal8Bit(stage);
    return (dir + "/Data/OldFilm.Dat").toStdString();
}

// final is passed to ApplyEffects as it is; realTexture switches from the in-memory texture to
// OldFilm.Dat decoded by the engine's decoder.
void run(benchmark::State& state, qv::EffectSettings settings, bool final = true,
         bool realTexture = false)
{
    qv::VideoEffects effects(1);
    effects.settings = settings;
    // The texture and the scratch lines are set up only when OldFilm is above zero, with the
    // scratch lines built for the full frame width.
    if (settings.OldFilm > 0) {
        if (!realTexture) {
            effects.openTexture(std::make_unique<MemoryTexture>(), "memory");
        } else {
            qv::IEngine* engine = qvengine_instance();
            engine->LoadLibraries({});
            if (!effects.openTexture(engine->CreateDecoder(), stagedTexture())) {
                // A failed open marks the benchmark as skipped rather than timing OldFilm without
                // its texture.
                state.SkipWithError("no texture decoder or no staged texture");
                return;
            }
        }
        effects.rebuildScratchLines(settings.OldFilm, kWidth);
    }
    // DoNotOptimize on the preview image's bits keeps the compiler from dropping the work done for
    // it.
    effects.setPreviewTarget([](const QImage& img) { benchmark::DoNotOptimize(img.constBits()); });
    const QImage source = testFrame();
    // The working frame is not reset between iterations, so each pass works on the previous pass's
    // output; ClobberMemory forces the writes to be done.
    QImage frame = source.copy();
    for (auto _ : state) {
        effects.ApplyEffects(frame, final);
        benchmark::ClobberMemory();
    }
}

// {} value-initialises the settings; this pair differs only in final.
void BM_AllZero(benchmark::State& s) { run(s, {}); }
void BM_AllZeroPreviewCopy(benchmark::State& s) { run(s, {}, false); }
void BM_LightnessContrastSaturation(benchmark::State& s)
{
    qv::EffectSettings e;
    e.Lightness = 40;
    e.Contrast = 60;
    e.Saturation = 80;
    run(s, e);
}
void BM_Blur10(benchmark::State& s) { qv::EffectSettings e; e.Blur = 10; run(s, e); }
void BM_Sharpen10(benchmark::State& s) { qv::EffectSettings e; e.Sharpen = 10; run(s, e); }
void BM_Noise255(benchmark::State& s) { qv::EffectSettings e; e.Noise = 255; run(s, e); }
void BM_Mosaic10(benchmark::State& s) { qv::EffectSettings e; e.Mosaic = 10; run(s, e); }
void BM_Emboss(benchmark::State& s) { qv::EffectSettings e; e.Emboss = 1; run(s, e); }
void BM_Flips(benchmark::State& s) { qv::EffectSettings e; e.FlipHorizontal = e.FlipVertical = 1; run(s, e); }
void BM_OldFilm10(benchmark::State& s) { qv::EffectSettings e; e.OldFilm = 10; run(s, e); }
// The same OldFilm 10 as the benchmark above, but with a texture the engine decodes, so the
// difference between them is the decoding.
void BM_OldFilm10DecodingTheTexture(benchmark::State& s)
{
    qv::EffectSettings e;
    e.OldFilm = 10;
    run(s, e, true, true);
}

BENCHMARK(BM_AllZero)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllZeroPreviewCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LightnessContrastSaturation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blur10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sharpen10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Noise255)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mosaic10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Emboss)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OldFilm10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OldFilm10DecodingTheTexture)->Unit(benchmark::kMillisecond);

// The parts of the combined colour pass, for comparison.
void BM_LightnessOnly(benchmark::State& s) { qv::EffectSettings e; e.Lightness = 40; run(s, e); }
void BM_SaturationOnly(benchmark::State& s) { qv::EffectSettings e; e.Saturation = 80; run(s, e); }
BENCHMARK(BM_LightnessOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaturationOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);  // the effects pump messages on this thread
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

