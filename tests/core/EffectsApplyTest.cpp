/*
 * Tests VideoEffects::ApplyEffects on raw engine memory and on QImages. The general tests cover
 * zero settings leaving bytes alone, final results keeping the 32-bit layout and fourth bytes, the
 * saturation offset, effect order, and agreement between final frames and previews. Further tests
 * cover the busy flag, worker threads, posted events, re-entry from the preview callback and tiny
 * frames. The old film tests check scratch lines, the texture multiply and stretch, and the
 * texture's two-frames-per-call advance, using FakeDecoder. Most tests build their own
 * VideoEffects with a fixed number so random effects repeat.
 */
#include "core/EffectTestSupport.h"
#include "core/Effects.h"
#include "core/EffectsFilters.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <thread>

namespace qv {
namespace {

using test::FakeDecoder;

// Random bytes go into all four bytes of each pixel, including the fourth, so the tests can tell
// whether that byte is kept.
QImage randomFrame(int w, int h, unsigned seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    std::mt19937 gen(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 4 * w; ++x) img.scanLine(y)[x] = uint8_t(gen());
    return img;
}

QImage greyFrame(int w, int h, int v)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(v, v, v));
    return img;
}

// Masking with 0xFFFFFF compares only red, green and blue, so the fourth byte is ignored; frames
// of different sizes never match.
bool sameColours(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) return false;
    return true;
}

TEST(EffectsApply, AllValuesZeroLeaveTheFrameByteForByte)
{
    VideoEffects effects(1);
    // A frame of engine memory with row padding and arbitrary fourth bytes.
    const int w = 7, h = 5, stride = 4 * w + 12;
    // Each row is 4*7 + 12 = 40 bytes, so 12 bytes of padding follow each row, and all 200 bytes
    // are random.
    std::vector<uint8_t> memory(size_t(stride * h));
    std::mt19937 gen(3);
    for (auto& b : memory) b = uint8_t(gen());
    const std::vector<uint8_t> before = memory;
    VideoFrame frame{memory.data(), w, h, stride, 0};
    effects.ApplyEffects(frame, true);
    // Comparing the whole buffer, padding and fourth bytes included, shows that nothing was
    // written.
    EXPECT_EQ(memory, before);

    // Preview: the frame keeps its pixels, the preview gets the same colours.
    QImage img = randomFrame(9, 4, 5);
    const QImage copy = img.copy();
    QImage preview;
    effects.setPreviewTarget([&](const QImage& result) { preview = result; });
    effects.ApplyEffects(img, false);
    // With the final flag false, the image keeps its pixels and the result goes only to the
    // preview target.
    EXPECT_EQ(img, copy);
    EXPECT_TRUE(sameColours(preview, copy));
}

TEST(EffectsApply, FinalResultKeepsThe32BitFrameAndItsFourthBytes)
{
    VideoEffects effects(1);
    effects.settings.FlipHorizontal = 1;
    const int w = 6, h = 3, stride = 4 * w + 4;
    std::vector<uint8_t> memory(size_t(stride * h));
    std::mt19937 gen(9);
    for (auto& b : memory) b = uint8_t(gen());
    const std::vector<uint8_t> before = memory;
    VideoFrame frame{memory.data(), w, h, stride, 0};
    effects.ApplyEffects(frame, true);
    // With random bytes, a horizontal flip is bound to change something.
    EXPECT_NE(memory, before);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* now = &memory[size_t(y * stride + 4 * x)];
            // Pixel x must now hold the colour from w-1-x, e.g. with w = 6, x = 0 takes pixel 5.
            const uint8_t* was = &before[size_t(y * stride + 4 * (w - 1 - x))];
            EXPECT_TRUE(std::equal(now, now + 3, was)) << x << "," << y;
            // The fourth byte stays at its own position instead of moving with the flipped colour.
            EXPECT_EQ(now[3], before[size_t(y * stride + 4 * x + 3)]);
        }
    // A picture wrapping the engine's memory is written in place, not copied.
    std::vector<uint8_t> wrapped = before;
    QImage view(wrapped.data(), w, h, stride, QImage::Format_RGB32);
    effects.ApplyEffects(view, true);
    // Running the same flip on a QImage built over a copy of the original bytes must leave those
    // bytes exactly as the raw-frame call left memory.
    EXPECT_EQ(wrapped, memory);

    effects.settings.OldFilm = 2;
    QImage img = greyFrame(20, 10, 90);
    effects.ApplyEffects(img, true);
    // Even with old film on, the frame keeps its 32-bit format and its size.
    EXPECT_EQ(img.format(), QImage::Format_RGB32);
    EXPECT_EQ(img.size(), QSize(20, 10));
}

TEST(EffectsApply, SaturationSettingIsShiftedBy255AndZeroIsSkipped)
{
    const QImage colourful = randomFrame(16, 16, 11);
    struct Case {
        int setting;
        std::function<void(const QImage& out)> check;
    };
    const std::vector<Case> cases = {
        {-255, [](const QImage& out) {
             for (int y = 0; y < 16; ++y)
                 for (int x = 0; x < 16; ++x) {
                     const QRgb p = out.pixel(x, y);
                     ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
                 }
         }},
        {1, [&](const QImage& out) { EXPECT_TRUE(sameColours(out, colourful)); }},
        {-1, [&](const QImage& out) {
             WorkBitmap expected;
             bgraToWork(colourful.constBits(), 16, 16, int(colourful.bytesPerLine()), expected);
             // A setting of -1 must match applySaturation with 254, that is the setting plus 255.
             applySaturation(expected, 254);
             QImage e = colourful.copy();
             workToBgra(expected, e.bits(), int(e.bytesPerLine()));
             EXPECT_TRUE(sameColours(out, e));
             // The result must differ from the source, so -1 is applied rather than skipped like
             // 0.
             EXPECT_FALSE(sameColours(out, colourful));
         }},
    };
    for (const Case& c : cases) {
        VideoEffects effects(1);
        effects.settings.Saturation = c.setting;
        QImage img = colourful.copy();
        effects.ApplyEffects(img, true);
        SCOPED_TRACE(c.setting);
        c.check(img);
    }
}

TEST(EffectsApply, EffectsRunInTheirFixedOrder)
{
    // The ramp is one row of greys from 0 to 255, so every input level is tried once.
    const QImage ramp = [] {
        QImage img(256, 1, QImage::Format_RGB32);
        for (int x = 0; x < 256; ++x) img.setPixel(x, 0, qRgb(x, x, x));
        return img;
    }();
    auto run = [&](EffectSettings s, const QImage& in) {
        VideoEffects effects(1);
        effects.settings = s;
        QImage img = in.copy();
        effects.ApplyEffects(img, true);
        return img;
    };
    EffectSettings both, lightness, contrast;
    both.Lightness = lightness.Lightness = 100;
    both.Contrast = contrast.Contrast = 200;
    const QImage together = run(both, ramp);
    // Applying both at once must equal lightness first and then contrast, and must differ from the
    // reverse order, which fixes lightness before contrast.
    EXPECT_TRUE(sameColours(together, run(contrast, run(lightness, ramp))));
    EXPECT_FALSE(sameColours(together, run(lightness, run(contrast, ramp))));
}

TEST(EffectsApply, FinalFramesAndPreviewsAgreeForEveryColourSettingAndBlur)
{
    // Final frames with colour changes and blur only skip the working copy; previews never do.
    // The larger frame is shared out over the cores.
    for (auto [l, c, s, blur, w, h] :
         {std::tuple{0, 0, -255, 0, 33, 7}, {100, 0, 0, 0, 33, 7}, {0, -200, 0, 0, 33, 7},
          {-60, 90, 200, 0, 33, 7}, {255, 255, 255, 0, 33, 7}, {-255, -255, 1, 0, 33, 7},
          {0, 0, 0, 10, 33, 7}, {0, 0, 40, 10, 320, 180}, {-60, 90, 0, 3, 320, 180}}) {
        const QImage source = randomFrame(w, h, 21);
        VideoEffects effects(1);
        effects.settings.Lightness = l;
        effects.settings.Contrast = c;
        effects.settings.Saturation = s;
        effects.settings.Blur = blur;
        QImage preview;
        effects.setPreviewTarget([&](const QImage& result) { preview = result; });
        QImage final = source.copy();
        effects.ApplyEffects(final, true);
        QImage kept = source.copy();
        // The call with false feeds the preview target, and its result must equal the in-place
        // final result.
        effects.ApplyEffects(kept, false);
        EXPECT_TRUE(sameColours(final, preview)) << l << " " << c << " " << s << " " << blur;
        for (int y = 0; y < h; ++y)  // fourth bytes untouched
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(final.constScanLine(y)[4 * x + 3], source.constScanLine(y)[4 * x + 3]);
    }
}

TEST(EffectsApply, BusyWhileRunningAndSafeOnAWorkerThread)
{
    VideoEffects effects(1);
    effects.settings.Lightness = 50;
    bool busyInside = false;
    // The preview target runs inside ApplyEffects, so it sees the busy flag set; once the call
    // returns, the flag must be clear.
    effects.setPreviewTarget([&](const QImage&) { busyInside = effects.EffectBusy(); });
    QImage img = randomFrame(32, 16, 2);
    effects.ApplyEffects(img, false);
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(effects.EffectBusy());

    QImage onUi = img.copy(), onWorker = img.copy();
    effects.ApplyEffects(onUi, true);
    // The same settings on a worker thread must give byte-identical output.
    std::thread worker([&] { effects.ApplyEffects(onWorker, true); });
    worker.join();
    EXPECT_EQ(onUi, onWorker);
}

// Applying the effects never runs the caller's events: an event handled inside could reach
// the window that is drawing (closing it, changing its values) halfway through a frame.
TEST(EffectsApply, RunsNoEventsOfTheCaller)
{
    VideoEffects effects(1);
    effects.settings.Lightness = 40;
    effects.settings.OldFilm = 3;
    bool ranInside = false, inside = false;
    QObject context;
    // The queued lambda runs only when someone delivers posted events for the context, so it
    // records whether that happened while inside was true.
    QMetaObject::invokeMethod(&context, [&] { ranInside = inside; }, Qt::QueuedConnection);
    effects.setPreviewTarget([&](const QImage&) {});
    QImage img = randomFrame(32, 16, 2);
    inside = true;
    effects.ApplyEffects(img, false);
    effects.ApplyEffects(img, true);
    inside = false;
    // The event is delivered here, after inside is reset, so ranInside is true only if
    // ApplyEffects processed it earlier.
    QCoreApplication::sendPostedEvents(&context);
    EXPECT_FALSE(ranInside);
}

TEST(EffectsApply, ANestedCallFromThePreviewTargetDoesNothing)
{
    VideoEffects effects(1);
    effects.settings.Lightness = 255;
    QImage nested = greyFrame(4, 4, 10);
    QImage preview;
    effects.setPreviewTarget([&](const QImage& result) {
        preview = result;
        // The call comes from within the outer ApplyEffects, while the effects are busy.
        effects.ApplyEffects(nested, true);
    });
    QImage img = greyFrame(4, 4, 10);
    effects.ApplyEffects(img, false);
    // The outer call still delivered a brightened preview, while the nested frame stayed at grey
    // 10.
    EXPECT_NE(preview.pixel(0, 0), qRgb(10, 10, 10));
    EXPECT_EQ(nested.pixel(0, 0), qRgb(10, 10, 10));
}

TEST(EffectsApply, EveryEffectAtItsLargestOnTinyFrames)
{
    EffectSettings most;
    most.FlipHorizontal = most.FlipVertical = 1;
    most.Lightness = most.Contrast = most.Saturation = 255;
    most.Mosaic = 100;
    most.Blur = most.Sharpen = most.Emboss = most.OldFilm = 10;
    most.Noise = 255;
    for (auto [w, h] : {std::pair{1, 1}, {1, 5}, {5, 1}, {3, 2}, {101, 3}}) {
        // The texture is a 2x1 FakeDecoder with 3 frames, smaller than most of these frames.
        VideoEffects effects(6);
        auto texture = std::make_unique<FakeDecoder>(2, 1, 3);
        effects.openTexture(std::move(texture), "Data/OldFilm.Dat");
        effects.settings = most;
        QImage img = randomFrame(w, h, 4);
        effects.ApplyEffects(img, true);
        EXPECT_EQ(img.size(), QSize(w, h));
        // OldFilm 10 yields 10 scratch lines without any call to rebuildScratchLines.
        EXPECT_EQ(effects.scratchLines().size(), 10u);
    }
}

// ---- old film ----

TEST(OldFilmScratchLines, NewLinesMadeTogetherDiffer)
{
    VideoEffects effects;  // seeded from the clock, once
    effects.rebuildScratchLines(10, 1920);
    const auto lines = effects.scratchLines();
    ASSERT_EQ(lines.size(), 10u);
    std::set<double> xs;
    for (const auto& line : lines) {
        xs.insert(line.X);
        // X stays within the picture width (0 to 1919) and Life within 10 to 99.
        EXPECT_TRUE(line.X >= 0 && line.X <= 1919);
        EXPECT_TRUE(line.Life >= 10 && line.Life <= 99);
        const double steps = line.Step * 5;
        // Step times 5 must be a whole number from -5 to 4, so Step runs from -1 to 0.8 in steps
        // of 0.2, e.g. -0.6 gives -3.
        EXPECT_TRUE(steps >= -5 && steps <= 4 && std::nearbyint(steps) == steps) << line.Step;
        EXPECT_FALSE(line.Finished);
        EXPECT_EQ(line.Color, 0u);
    }
    // More than 5 distinct positions among 10 lines show that lines made in one call do not repeat
    // one value.
    EXPECT_GT(xs.size(), 5u);
}

TEST(OldFilmScratchLines, FinishedLinesAreReplacedSoTheCountStays)
{
    VideoEffects effects(4);
    effects.settings.OldFilm = 10;
    effects.rebuildScratchLines(10, 64);
    const auto first = effects.scratchLines();
    std::set<int32_t> lives;
    for (int frame = 0; frame < 120; ++frame) {
        QImage img = greyFrame(64, 8, 128);
        effects.ApplyEffects(img, true);
        const auto lines = effects.scratchLines();
        ASSERT_EQ(lines.size(), 10u);
        for (const auto& line : lines) {
            ASSERT_FALSE(line.Finished);
            lives.insert(line.Life);
        }
    }
    // After 120 frames every first line (at most 99 frames long) has been replaced.
    EXPECT_GT(lives.size(), 10u);

    // Settings made without the window still get their number of lines.
    VideoEffects fresh(5);
    fresh.settings.OldFilm = 3;
    QImage img = greyFrame(64, 8, 128);
    fresh.ApplyEffects(img, true);
    // Without rebuildScratchLines, the line count follows settings.OldFilm.
    EXPECT_EQ(fresh.scratchLines().size(), 3u);
}

TEST(OldFilmScratchLines, ScratchesAreBlackAndBrokenUp)
{
    VideoEffects effects(8);
    effects.settings.OldFilm = 10;
    effects.rebuildScratchLines(10, 50);
    std::set<int> columns;
    // Scratch columns are taken as each line's X rounded to the nearest pixel.
    for (const auto& line : effects.scratchLines()) columns.insert(int(std::nearbyint(line.X)));
    const int h = 400;
    QImage img = greyFrame(50, h, 128);  // no texture: the grey survives the last saturation
    effects.ApplyEffects(img, true);
    int black = 0, scratchPixels = 0;
    for (int x = 0; x < 50; ++x)
        for (int y = 0; y < h; ++y) {
            const QRgb p = img.pixel(x, y);
            if (!columns.count(x)) {
                // Away from the scratch columns, the grey 128 (0x808080) must survive exactly.
                ASSERT_EQ(p & 0xFFFFFF, 0x808080u) << x << "," << y;
                continue;
            }
            ++scratchPixels;
            // Only pixels with all three channels at 0 count as black.
            black += (p & 0xFFFFFF) == 0;
        }
    // A byte survives with chance (1 - 1/(3WH))^(WH), about 0.72: a pixel about 0.37 of the time.
    const double share = double(black) / scratchPixels;
    // These bounds bracket the expected share of about 0.37.
    EXPECT_GT(share, 0.30);
    EXPECT_LT(share, 0.45);
}

TEST(OldFilmTexture, MultiplyBlendMatchesItsFormulaForEveryPair)
{
    // Picture columns hold F and texture rows hold T, so every pair of levels 0 to 255 appears
    // once.
    WorkBitmap picture(256, 256);
    FrameBuffer texture;
    texture.width = texture.height = 256;
    texture.stride = 4 * 256;
    texture.pixels.assign(size_t(texture.stride) * 256, 0);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            uint8_t* p = picture.pixel(x, y);
            p[0] = p[1] = p[2] = uint8_t(x);
            uint8_t* t = &texture.pixels[size_t(y) * texture.stride + size_t(4 * x)];
            t[0] = t[1] = t[2] = uint8_t(y);
        }
    blendTexture(picture, texture);
    for (int T = 0; T < 256; ++T)
        for (int F = 0; F < 256; ++F) {
            const double m = std::floor(T * F / 255.0);
            // Worked examples: T = 128 and F = 128 give m = floor(16384/255) = 64, then 128 +
            // floor(255*(-64)/256) = 128 - 64 = 64; T = 100 and F = 0 give 100 + floor(-99.6) = 0.
            const int expected = T + int(std::floor(255.0 * (m - T) / 256.0));
            // Only the green byte (index 1) is checked.
            ASSERT_EQ(picture.pixel(F, T)[1], expected) << "T " << T << " F " << F;
        }
}

TEST(OldFilmTexture, StretchKeepsCornersAndUniformAreas)
{
    FrameBuffer texture;
    texture.width = texture.height = 2;
    texture.stride = 8;
    // The 2x2 texture is 0 top-left, 100 top-right, 200 bottom-left and 60 bottom-right, each with
    // a fourth byte of 255.
    texture.pixels = {0, 0, 0, 255, 100, 100, 100, 255, 200, 200, 200, 255, 60, 60, 60, 255};
    WorkBitmap white(7, 5);
    std::fill(white.bytes.begin(), white.bytes.end(), uint8_t(255));
    blendTexture(white, texture);  // on white the multiply gives the texture itself
    EXPECT_EQ(white.pixel(0, 0)[0], 0);
    EXPECT_EQ(white.pixel(6, 0)[0], 100);
    EXPECT_EQ(white.pixel(0, 4)[0], 200);
    EXPECT_EQ(white.pixel(6, 4)[0], 60);
    const int centre = white.pixel(3, 2)[0];
    // The centre of the 7x5 picture should be close to the mean of the four corners,
    // (0+100+200+60)/4 = 90.
    EXPECT_NEAR(centre, (0 + 100 + 200 + 60) / 4, 1);
    // Along the top row the values must never fall, rising from 0 to 100.
    for (int x = 1; x < 7; ++x) EXPECT_GE(white.pixel(x, 0)[0], white.pixel(x - 1, 0)[0]);
}

TEST(OldFilmTexture, AdvancesTwoFramesPerCallAndLoops)
{
    VideoEffects effects(2);
    auto decoder = std::make_unique<FakeDecoder>(8, 6, 5);
    // Frame n is painted 100 + 20n, so frames 0 to 4 give 100, 120, 140, 160 and 180.
    decoder->paint = [](int frame, int, int, uint8_t* p) { p[0] = p[1] = p[2] = uint8_t(100 + 20 * frame); };
    FakeDecoder* texture = decoder.get();
    ASSERT_TRUE(effects.openTexture(std::move(decoder), "Data/OldFilm.Dat"));
    EXPECT_EQ(texture->loadedName, "Data/OldFilm.Dat");
    effects.settings.OldFilm = 1;
    // A single scratch line on a 16-wide picture.
    effects.rebuildScratchLines(1, 16);
    std::vector<int> shown;
    for (int call = 0; call < 4; ++call) {
        const int scratch = int(std::nearbyint(effects.scratchLines().front().X));
        // The sampled column avoids the scratch: column 8, or 9 when the scratch lies at 8.
        const int x = scratch == 8 ? 9 : 8;
        QImage img = greyFrame(16, 12, 255);
        effects.ApplyEffects(img, true);
        // Multiplying white by the texture gives the texture's own value in the blue byte.
        shown.push_back(qBlue(img.pixel(x, 6)));
    }
    // Frames 1 and 3, then the end (rewound) and 1 and 3 again.
    EXPECT_EQ(shown, (std::vector<int>{120, 160, 120, 160}));
    // Looping back to the start takes at least one seek.
    EXPECT_FALSE(texture->seeks.empty());
    // The first seek goes to time 0.
    EXPECT_EQ(texture->seeks.front(), 0);
}

TEST(OldFilmTexture, MissingOrSilentTextureIsSkippedWithoutWaiting)
{
    VideoEffects missing(3);
    // A null decoder is refused.
    EXPECT_FALSE(missing.openTexture(nullptr, "Data/OldFilm.Dat"));
    auto unreadable = std::make_unique<FakeDecoder>(8, 8, 5);
    unreadable->loadOk = false;
    // A decoder whose LoadFile fails is refused too, and no texture counts as open.
    EXPECT_FALSE(missing.openTexture(std::move(unreadable), "Data/OldFilm.Dat"));
    EXPECT_FALSE(missing.textureOpen());

    VideoEffects silent(3);
    auto decoder = std::make_unique<FakeDecoder>(8, 8, 5);
    decoder->neverDecodes = true;
    FakeDecoder* texture = decoder.get();
    ASSERT_TRUE(silent.openTexture(std::move(decoder), "Data/OldFilm.Dat"));

    for (VideoEffects* effects : {&missing, &silent}) {
        effects->settings.OldFilm = 10;
        effects->rebuildScratchLines(10, 1000);
        QImage img = greyFrame(10, 10, 128);
        effects->ApplyEffects(img, true);
        EXPECT_FALSE(effects->EffectBusy());
    }
    // The decoder that never yields a frame was tried, but at most 16 times, so one call does not
    // wait on it without end.
    EXPECT_GT(texture->decodeCalls, 0);
    EXPECT_LE(texture->decodeCalls, 16);
}

}  // namespace
}  // namespace qv
