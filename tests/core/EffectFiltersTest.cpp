/*
 * Checks the picture effects against hand-worked values and against literal reference filters
 * defined here. Blur and sharpen work in place in row order, so both references read neighbours
 * that the same pass has already rewritten, and the fast versions must match them byte for byte
 * over random pictures of many sizes and distances. Several blur passes at once, and the 32-bit
 * frame variants of blur and saturation, must reproduce the working bitmap's bytes while leaving
 * each pixel's fourth byte alone. Further tests fix the lightness and contrast tables at their
 * range ends, saturation amounts, mosaic sampling, emboss, flips, noise range and the random
 * source's four-at-once draw.
 */
#include "core/EffectTestSupport.h"
#include "core/EffectsFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <functional>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::greyPicture;
using test::randomPicture;
using test::samePixels;

// Takes one value per pixel, row by row, from the first channel, and flags a failure at any pixel
// whose three channels differ, so expectations can be written as grey levels.
std::vector<std::vector<int>> greyValues(const WorkBitmap& b)
{
    std::vector<std::vector<int>> rows;
    for (int y = 0; y < b.height; ++y) {
        rows.emplace_back();
        for (int x = 0; x < b.width; ++x) {
            const uint8_t* p = b.pixel(x, y);
            EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
            rows.back().push_back(p[0]);
        }
    }
    return rows;
}

// Clamps to 0..hi: clampAt(-1, 3) is 0 and clampAt(5, 3) is 3.
int clampAt(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// Literal in-place versions: read the buffer at clamped coordinates while writing it.
void literalBlurPass(WorkBitmap& b, int d)
{
    // Each channel becomes the truncated mean of the four diagonal neighbours at distance d, the
    // pixel itself excluded. For the tiny picture at (0,0) with d = 1 the reads are (1,1) 120,
    // (0,1) 30, (1,0) 90 and (0,0) 0, so 240 / 4 = 60, the first expected blur value.
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int s = 0;
                for (int dy : {d, -d})
                    for (int dx : {d, -d})
                        s += b.pixel(clampAt(x + dx, b.width - 1), clampAt(y + dy, b.height - 1))[c];
                b.pixel(x, y)[c] = uint8_t(s / 4);
            }
}

void literalSharpen(WorkBitmap& b, int d)
{
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int s = 0;
                // Sums the eight neighbours at distance d and sets 2 * centre - s / 8. At (1,0)
                // with d = 1, (0,0) already holds its new 0, s = 810 and centre is 90, so (23040 -
                // 12960) / 128 = 78.75 truncates to 78.
                for (int dy : {-d, 0, d})
                    for (int dx : {-d, 0, d})
                        if (dx || dy)
                            s += b.pixel(clampAt(x + dx, b.width - 1),
                                         clampAt(y + dy, b.height - 1))[c];
                const int centre = b.pixel(x, y)[c];
                // trunc rounds toward zero before the clamp, so -45.x becomes -45 and then 0.
                const double v = std::trunc((256.0 * centre - 16.0 * s) / 128.0);
                b.pixel(x, y)[c] = uint8_t(std::clamp(int(v), 0, 255));
            }
}

TEST(EffectFilters, BlurAndSharpenFollowTheInPlaceOrderOnATinyPicture)
{
    struct Case {
        std::string name;
        std::function<void(WorkBitmap&)> apply;
        std::vector<std::vector<int>> expected;
    };
    // Worked out by hand from the rules, reading neighbours already changed.
    const std::vector<Case> cases = {
        {"blur 1", [](WorkBitmap& b) { applyBlur(b, 1); },
         {{60, 120, 87, 101}, {97, 111, 117, 132}, {104, 139, 120, 117}}},
        {"blur 2", [](WorkBitmap& b) { applyBlur(b, 2); },
         {{104, 100, 97, 96}, {109, 108, 100, 99}, {112, 107, 102, 99}}},
        {"sharpen 1", [](WorkBitmap& b) { applySharpen(b, 1); },
         {{0, 78, 255, 0}, {0, 115, 255, 12}, {45, 163, 255, 63}}},
        {"sharpen 2", [](WorkBitmap& b) { applySharpen(b, 2); },
         {{0, 120, 255, 0}, {0, 177, 255, 50}, {5, 240, 255, 87}}},
    };
    for (const Case& c : cases) {
        // A fresh picture for every case, since each filter overwrites its input.
        WorkBitmap b = greyPicture({{0, 90, 180, 40}, {30, 120, 210, 70}, {60, 150, 240, 100}});
        c.apply(b);
        EXPECT_EQ(greyValues(b), c.expected) << c.name;
    }
}

TEST(EffectFilters, FastBlurAndSharpenEqualTheLiteralInPlaceFilters)
{
    // The 1x1 picture and distances wider than the picture make most reads clamp at an edge.
    const int sizes[][2] = {{1, 1}, {2, 3}, {5, 4}, {17, 13}, {40, 9}, {9, 40}, {64, 33}};
    // The seed advances for every size and distance, giving each combination its own fixed
    // picture.
    unsigned seed = 1;
    for (const auto& size : sizes)
        for (int d = 1; d <= 10; ++d) {
            const WorkBitmap original = randomPicture(size[0], size[1], seed++);
            WorkBitmap fast = original, literal = original;
            blurPass(fast, d);
            literalBlurPass(literal, d);
            EXPECT_TRUE(samePixels(fast, literal)) << "blur " << size[0] << "x" << size[1] << " d" << d;
            fast = original;
            literal = original;
            applySharpen(fast, d);
            literalSharpen(literal, d);
            EXPECT_TRUE(samePixels(fast, literal)) << "sharpen " << size[0] << "x" << size[1] << " d" << d;
        }
}

// Every pass at once, as a pipeline over the cores, on the working bitmap and on 32-bit frame
// memory: the bytes of the literal passes one after the other, the fourth bytes untouched.
TEST(EffectFilters, BlurPassesTogetherEqualTheLiteralPassesInTurn)
{
    // One-pixel-wide and one-pixel-high sizes keep every pass pinned to an edge along one axis.
    const int sizes[][2] = {{1, 50}, {50, 1}, {7, 3}, {300, 200}, {64, 700}};
    unsigned seed = 100;
    for (const auto& size : sizes)
        for (int passes : {1, 3, 10}) {
            const WorkBitmap original = randomPicture(size[0], size[1], seed++);
            WorkBitmap literal = original;
            // Passes run from the widest distance down: with passes = 3 the literal order is d =
            // 3, 2, 1.
            for (int d = passes; d >= 1; --d) literalBlurPass(literal, d);
            WorkBitmap together = original;
            applyBlur(together, passes);
            EXPECT_TRUE(samePixels(together, literal)) << size[0] << "x" << size[1] << " " << passes;

            // Each row carries 8 bytes of padding beyond its 4 * w pixel bytes, so the stride must
            // be honoured.
            const int w = size[0], h = size[1], stride = 4 * w + 8;
            std::vector<uint8_t> bgra(size_t(stride) * size_t(h));
            std::mt19937 gen(seed);
            // Everything, padding and fourth bytes included, starts random, so an overwritten
            // fourth byte would show.
            for (auto& b : bgra) b = uint8_t(gen());
            const std::vector<uint8_t> before = bgra;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    std::copy_n(original.pixel(x, y), 3, &bgra[size_t(y) * stride + 4 * x]);
            applyBlurBgra(bgra.data(), w, h, stride, passes);
            bool same = true;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t* p = &bgra[size_t(y) * stride + 4 * x];
                    // Each pixel must hold the literal passes' colours and the fourth byte it had
                    // before.
                    same = same && std::equal(p, p + 3, literal.pixel(x, y)) &&
                           p[3] == before[size_t(y) * stride + 4 * x + 3];
                }
            EXPECT_TRUE(same) << "32-bit " << size[0] << "x" << size[1] << " " << passes;
        }
}

TEST(EffectFilters, LightnessAndContrastAtTheEndsOfTheirRange)
{
    struct Case {
        const char* name;
        ByteTable table;
        std::vector<std::pair<int, int>> inOut;
    };
    const std::vector<Case> cases = {
        {"lightness 255", lightnessTable(255), {{0, 254}, {100, 254}, {254, 254}, {255, 255}}},
        {"lightness -255", lightnessTable(-255), {{0, 0}, {1, 1}, {128, 1}, {255, 1}}},
        {"lightness 100", lightnessTable(100), {{0, 99}, {200, 221}}},
        {"contrast 255", contrastTable(255),
         {{0, 0}, {1, 0}, {126, 125}, {127, 127}, {128, 128}, {129, 129}, {200, 255}, {255, 255}}},
        {"contrast -255", contrastTable(-255),
         {{0, 127}, {100, 127}, {126, 127}, {127, 127}, {128, 128}, {200, 129}, {255, 129}}},
    };
    for (const Case& c : cases)
        for (auto [in, out] : c.inOut) EXPECT_EQ(c.table[in], out) << c.name << " at " << in;
}

TEST(EffectFilters, LightnessAppliesToEveryChannelOfARamp)
{
    WorkBitmap ramp(256, 1);
    // A ramp of every grey level, so each table entry is checked on every channel.
    for (int x = 0; x < 256; ++x) ramp.pixel(x, 0)[0] = ramp.pixel(x, 0)[1] = ramp.pixel(x, 0)[2] = uint8_t(x);
    const ByteTable t = lightnessTable(-100);
    applyLightness(ramp, -100);
    for (int x = 0; x < 256; ++x)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(ramp.pixel(x, 0)[c], t[x]);
}

TEST(EffectFilters, SaturationAmounts)
{
    struct Case {
        int amount;
        std::vector<int> bgrIn, bgrOut;
    };
    // Amount 256 leaves a pixel as it is, 0 gives every channel the mean (255 / 3 = 85, 300 / 3 =
    // 100), and 510 doubles each channel's distance from the mean, so 100, 110, 120 around 110
    // become 90, 110, 130, clamped to 0..255.
    const std::vector<Case> cases = {
        {0, {0, 0, 255}, {85, 85, 85}},          // grey
        {0, {10, 200, 90}, {100, 100, 100}},
        {256, {10, 200, 90}, {10, 200, 90}},     // unchanged
        {254, {0, 0, 255}, {1, 1, 254}},         // very slightly less
        {510, {100, 110, 120}, {90, 110, 130}},  // stronger
        {510, {0, 0, 255}, {0, 0, 255}},         // clamped
    };
    for (const Case& c : cases) {
        WorkBitmap b(1, 1);
        for (int i = 0; i < 3; ++i) b.pixel(0, 0)[i] = uint8_t(c.bgrIn[i]);
        applySaturation(b, c.amount);
        const std::vector<int> out = {b.pixel(0, 0)[0], b.pixel(0, 0)[1], b.pixel(0, 0)[2]};
        EXPECT_EQ(out, c.bgrOut) << "amount " << c.amount;
    }
}

// The 32-bit frame's saturation (in vectors four pixels at a time, the rest one by one) gives
// the working bitmap's bytes for every amount, over pixels that reach every sum of B + G + R,
// and leaves the fourth byte alone.
TEST(EffectFilters, SaturationOnTheFrameEqualsTheWorkingBitmapAtEveryAmount)
{
    // 771 is 192 * 4 + 3, so three pixels per row take the one-by-one path, and 766 of the pixels
    // give the sums 0 to 765.
    const int w = 771, h = 2;  // not a multiple of four
    std::vector<uint8_t> source(size_t(w) * h * 4);
    std::mt19937 gen(5);
    for (int x = 0; x < w; ++x) {
        uint8_t* top = &source[size_t(x) * 4];
        const int sum = std::min(x, 765);  // every sum once
        // The sum fills blue first, then green, then red: x = 300 gives 255, 45, 0.
        top[0] = uint8_t(std::min(sum, 255));
        top[1] = uint8_t(std::clamp(sum - 255, 0, 255));
        top[2] = uint8_t(std::clamp(sum - 510, 0, 255));
        // A varied fourth byte, so leaving it alone is checked at many values.
        top[3] = uint8_t(x * 7);
        for (int c = 0; c < 4; ++c) source[size_t(w + x) * 4 + size_t(c)] = uint8_t(gen());
    }
    for (int amount = 0; amount <= 510; ++amount) {
        std::vector<uint8_t> frame = source;
        WorkBitmap work;
        // The working copy is taken before the frame is changed in place.
        bgraToWork(frame.data(), w, h, w * 4, work);
        applySaturation(work, amount);
        applySaturationBgra(frame.data(), w, h, w * 4, amount, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &frame[(size_t(y) * w + size_t(x)) * 4];
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(p[c], work.pixel(x, y)[c]) << "amount " << amount << " at " << x << "," << y;
                ASSERT_EQ(p[3], source[(size_t(y) * w + size_t(x)) * 4 + 3]);
            }
    }
}

// Blue and green carry the coordinates of the pixel, red the high bits.
WorkBitmap coordinatePicture(int w, int h)
{
    // Blue and green hold the low eight bits of x and y; red holds the ninth-and-up bits of x in
    // its low nibble and of y in its high nibble, so x = 300 stores 44 in blue and 1 in red's low
    // nibble.
    WorkBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.pixel(x, y);
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t((x >> 8) | ((y >> 8) << 4));
        }
    return b;
}

std::pair<int, int> coordinateAt(const WorkBitmap& b, int x, int y)
{
    const uint8_t* p = b.pixel(x, y);
    // The inverse of coordinatePicture for coordinates below 4096.
    return {p[0] | ((p[2] & 15) << 8), p[1] | ((p[2] >> 4) << 8)};
}

TEST(EffectFilters, MosaicOneMovesThePictureUpAndLeft)
{
    WorkBitmap b = coordinatePicture(5, 4);
    // Each pixel takes the one below and to the right, clamped at the last column and row.
    applyMosaic(b, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(coordinateAt(b, x, y), std::make_pair(std::min(x + 1, 4), std::min(y + 1, 3)));
}

TEST(EffectFilters, MosaicBlocksAreCutAtTheEdges)
{
    struct Case {
        int size, block;
        std::vector<int> starts, samples;  // per block index along either axis
    };
    // A block's sample lies (block + 1) / 2 past its start, clamped to size - 1: for 7, the blocks
    // at 0 and 7 sample 4 and 11, and the one at 245 would reach 249.
    const std::vector<Case> cases = {
        {250, 100, {0, 100, 200}, {50, 150, 249}},
        {250, 7, {0, 7, 245}, {4, 11, 249}},
        {10, 4, {0, 4, 8}, {2, 6, 9}},
    };
    for (const Case& c : cases) {
        WorkBitmap b = coordinatePicture(c.size, c.size);
        applyMosaic(b, c.block);
        for (size_t i = 0; i < c.starts.size(); ++i)
            for (size_t j = 0; j < c.starts.size(); ++j) {
                const int x = c.starts[i], y = c.starts[j];
                EXPECT_EQ(coordinateAt(b, x, y), std::make_pair(c.samples[i], c.samples[j]))
                    << c.size << "/" << c.block << " block " << i << "," << j;
            }
        // Every pixel carries the sample of its block, up to the last row and column.
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x) {
                const int sx = std::min((x / c.block) * c.block + (c.block + 1) / 2, c.size - 1);
                const int sy = std::min((y / c.block) * c.block + (c.block + 1) / 2, c.size - 1);
                ASSERT_EQ(coordinateAt(b, x, y), std::make_pair(sx, sy)) << x << "," << y;
            }
    }
}

TEST(EffectFilters, EmbossOfAUniformPictureIsMiddleGrey)
{
    // Equal neighbours give (v + 255 - v) / 2 = 127 whatever v is.
    for (int v : {0, 77, 255}) {
        WorkBitmap b(6, 5);
        std::fill(b.bytes.begin(), b.bytes.end(), uint8_t(v));
        applyEmboss(b);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 18; ++x) ASSERT_EQ(b.row(y)[x], 127) << v;
    }
}

TEST(EffectFilters, EmbossUsesTheLowerRightNeighbourAndOnePixelForTheBottomRows)
{
    WorkBitmap b = greyPicture({{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}});
    // Each value is (pixel + 255 - neighbour) / 2, so the top left is (10 + 255 - 50) / 2 = 107.
    applyEmboss(b);
    // Rows 0..1 look one down and right (last column: straight down); rows 2..3 all use the
    // bottom row's column 1, 110, as it was before the pass.
    EXPECT_EQ(greyValues(b), (std::vector<std::vector<int>>{
                                 {(10 + 255 - 50) / 2, (20 + 255 - 60) / 2, (30 + 255 - 60) / 2},
                                 {(40 + 255 - 80) / 2, (50 + 255 - 90) / 2, (60 + 255 - 90) / 2},
                                 {(70 + 145) / 2, (80 + 145) / 2, (90 + 145) / 2},
                                 {(100 + 145) / 2, (110 + 145) / 2, (120 + 145) / 2}}));
}

TEST(EffectFilters, FlipsWithOddAndEvenSizes)
{
    // Odd widths and heights keep a middle column or row that maps to itself; 1x1 maps onto
    // itself.
    for (auto [w, h] : {std::pair{3, 2}, {4, 3}, {1, 1}, {2, 5}}) {
        const WorkBitmap original = coordinatePicture(w, h);
        WorkBitmap hb = original, vb = original;
        flipHorizontal(hb);
        flipVertical(vb);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                EXPECT_EQ(coordinateAt(hb, x, y), std::make_pair(w - 1 - x, y)) << w << "x" << h;
                EXPECT_EQ(coordinateAt(vb, x, y), std::make_pair(x, h - 1 - y)) << w << "x" << h;
            }
    }
}

TEST(EffectFilters, NoiseStaysWithinItsRangeAndVariesPerChannel)
{
    RandomSource random(7);
    WorkBitmap b(64, 64);
    std::fill(b.bytes.begin(), b.bytes.end(), uint8_t(128));
    // On a flat 128, amount 100 must reach exactly 78 and 177, offsets -50 to 49.
    applyNoise(b, 100, random);
    int lo = 255, hi = 0, channelsDiffer = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint8_t* p = b.pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                lo = std::min<int>(lo, p[c]);
                hi = std::max<int>(hi, p[c]);
            }
            channelsDiffer += p[0] != p[1] || p[1] != p[2];
        }
    EXPECT_EQ(lo, 128 - 50);
    EXPECT_EQ(hi, 128 + 49);
    // More than 3686 of the 4096 pixels must show unequal channels, so each channel draws its own
    // noise.
    EXPECT_GT(channelsDiffer, 64 * 64 * 9 / 10);

    WorkBitmap one(8, 8);
    std::fill(one.bytes.begin(), one.bytes.end(), uint8_t(9));
    applyNoise(one, 1, random);  // Random(1) - 1 div 2 is always 0
    EXPECT_TRUE(std::all_of(one.bytes.begin(), one.bytes.end(), [](uint8_t v) { return v == 9; }));
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST(EffectRandom, FourAtOnceEqualFourInARow)
{
    // Equal seeds give equal sequences, so both sources must stay in step.
    RandomSource a(42), b(42);
    for (int round = 0; round < 100; ++round) {
        RandomSource::result_type four[4];
        // next4 must give the next four values of operator(), round after round, leaving both
        // sources at the same point.
        a.next4(four);
        for (auto v : four) ASSERT_EQ(v, b());
    }
}

}  // namespace
}  // namespace qv
