/*
 * Tests the masked blending used to lay a picture onto a frame through a grey mask: the
 * per-channel blend formulas and the flooring lookup table, the plain and turned blits with
 * clipping, opacity and centring, the tiled-picture grid and pixel runs, and the conversions
 * between QImage frames and three-channel work bitmaps. Fast paths are checked byte for byte
 * against RotatedMaskedBlitReference, or against the plain blit over the texture the grid
 * materialises. Random inputs come from mt19937 with fixed seeds, so each run compares the same
 * bytes.
 */
#include "layers/FrameConversion.h"
#include "layers/MaskedBlit.h"

#include <gtest/gtest.h>
#include <random>

using qv::WorkBitmap;

namespace {

// All three channels get the same value, so the result serves as a grey mask as well as a flat
// picture.
WorkBitmap filled(int w, int h, uint8_t value)
{
    WorkBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) b.pixel(x, y)[c] = value;
    return b;
}

// Draws three bytes per pixel in row order, so a given seed and call sequence always gives the
// same bitmaps; tests that call it in loops depend on that order.
WorkBitmap noise(int w, int h, std::mt19937& rng)
{
    WorkBitmap b(w, h);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) b.pixel(x, y)[c] = uint8_t(byte(rng));
    return b;
}

// Grey mask with hard 0/255 areas and soft edges, like the masks the layers build.
WorkBitmap blotches(int w, int h, std::mt19937& rng)
{
    // Picks 0..9 per pixel: 0..3 give a clear 0, 4..7 a full 255 and 8..9 a random grey. All three
    // channels match, so PixelRuns accepts it as a grey mask.
    WorkBitmap b(w, h);
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int r = pick(rng);
            const uint8_t v = r < 4 ? 0 : r < 8 ? 255 : uint8_t(byte(rng));
            for (int c = 0; c < 3; ++c) b.pixel(x, y)[c] = v;
        }
    return b;
}

// Channel 0 is blue in a work bitmap, as the FrameConversion test shows.
int channel(const WorkBitmap& b, int x, int y, int c = 0) { return b.pixel(x, y)[c]; }

// Compares the sizes as well, so bitmaps of other sizes with the same bytes do not count as equal.
bool sameBytes(const WorkBitmap& a, const WorkBitmap& b)
{
    return a.width == b.width && a.height == b.height && a.bytes == b.bytes;
}

}  // namespace

// The cases fit floor(a × d / 256): 255 × 255 / 256 = 254.004 gives 254, and 255 × −255 / 256 =
// −254.004 gives −255, one below what truncation toward zero would give.
TEST(BlendTable, FloorsTowardMinusInfinity)
{
    const qv::BlendTable& t = qv::blendTable();
    EXPECT_EQ(t.lookup(255, 255), 254);
    EXPECT_EQ(t.lookup(255, -255), -255);
    EXPECT_EQ(t.lookup(1, -1), -1);
    EXPECT_EQ(t.lookup(0, -200), 0);
    EXPECT_EQ(t.lookup(128, 100), 50);
}

TEST(BlendModes, ChannelFormulas)
{
    struct Case { int mode, S, F, expected; };
    // The cases fit these formulas: linear dodge min(S + F, 255), linear burn max(S + F − 255, 0)
    // (200 + 100 − 255 = 45), multiply S × F / 255 truncated (128 × 100 / 255 = 50.2 gives 50),
    // and exclusion S + F − (S × F >> 7) (510 − 508 = 2, 256 − 128 = 128). Modes 9 and −1 lie
    // outside the list and give S, as Normal does.
    const Case cases[] = {
        {qv::BlendNormal, 10, 200, 10},
        {qv::BlendLinearDodge, 200, 100, 255}, {qv::BlendLinearDodge, 20, 30, 50},
        {qv::BlendLinearBurn, 100, 100, 0}, {qv::BlendLinearBurn, 200, 100, 45},
        {qv::BlendMultiply, 255, 255, 255}, {qv::BlendMultiply, 128, 100, 50},
        {qv::BlendScreen, 128, 100, 178},
        {qv::BlendLighten, 10, 20, 20}, {qv::BlendDarken, 10, 20, 10},
        {qv::BlendExclusion, 255, 255, 2}, {qv::BlendExclusion, 255, 0, 255},
        {qv::BlendExclusion, 128, 128, 128},
        {qv::BlendDifference, 10, 200, 190}, {qv::BlendDifference, 200, 10, 190},
        {9, 10, 200, 10}, {-1, 10, 200, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qv::blendChannel(c.mode, c.S, c.F), c.expected)
            << "mode " << c.mode << " S " << c.S << " F " << c.F;
}

// The cases fit a = mask − (255 − opacity), not below 0, with the result F + floor(a × (S − F) /
// 256). Mask 255 at opacity 128 gives a = 128 and 0 + floor(128 × 255 / 256) = 127; mask 127 at
// opacity 128 gives a = 0, so nothing changes; opacity 300 acts as 255.
TEST(MaskedBlit, OpacityLowersTheMaskByItsComplement)
{
    struct Case { int source, frame, mask, opacity, expected; };
    const Case cases[] = {
        {255, 0, 255, 255, 254},   // white over black
        {0, 255, 255, 255, 0},     // black over white
        {255, 0, 255, 0, 0},       // opacity 0: untouched
        {255, 0, 127, 128, 0},     // mask up to 127 is transparent at opacity 128
        {255, 0, 255, 128, 127},   // a = 128
        {255, 0, 200, 255, 199},
        {255, 0, 255, 300, 254},   // opacity beyond 255 counts as 255
    };
    // A fresh one-pixel frame per case, so no case sees what an earlier one wrote.
    for (const Case& c : cases) {
        WorkBitmap frame = filled(1, 1, uint8_t(c.frame));
        qv::MaskedBlit(filled(1, 1, uint8_t(c.source)), filled(1, 1, uint8_t(c.mask)), frame,
                       qv::BlendNormal, c.opacity, 0, 0);
        EXPECT_EQ(channel(frame, 0, 0), c.expected) << "source " << c.source << " mask " << c.mask
                                                    << " opacity " << c.opacity;
    }
}

TEST(MaskedBlit, BlendsAgainstTheFrameBeforeCompositing)
{
    WorkBitmap frame = filled(1, 1, 255);
    qv::MaskedBlit(filled(1, 1, 255), filled(1, 1, 255), frame, qv::BlendExclusion, 255, 0, 0);
    // S′ = 2, F = 255: 255 + floor(255 × −253 / 256) = 255 − 253 = 2.
    EXPECT_EQ(channel(frame, 0, 0), 2);
}

// The 30 × 4 picture at (−10, 2) covers frame columns 0..19 and rows 2..5, and frame pixel (x, y)
// takes picture pixel (x + 10, y − 2). Over a black frame with a full mask each covered channel
// becomes 0 + floor(255 × S / 256), which is (255 × S) >> 8.
TEST(MaskedBlit, ClipsToTheFrame)
{
    std::mt19937 rng(7);
    const WorkBitmap picture = noise(30, 4, rng);
    const WorkBitmap mask = filled(30, 4, 255);
    WorkBitmap frame = filled(100, 10, 0);
    qv::MaskedBlit(picture, mask, frame, qv::BlendNormal, 255, -10, 2);
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 10; ++y) {
            const bool covered = x < 20 && y >= 2 && y < 6;
            const int expected =
                covered ? (255 * channel(picture, x + 10, y - 2, 1)) >> 8 : 0;
            ASSERT_EQ(channel(frame, x, y, 1), expected) << x << "," << y;
        }

    WorkBitmap untouched = filled(100, 10, 9);
    const WorkBitmap before = untouched;
    // Each of these places the picture wholly outside: y = 10 starts on the first row past the
    // 10-row frame, x = 100 on the first column past it, and y = −4 ends on row −1. None may write
    // a byte.
    qv::MaskedBlit(picture, mask, untouched, qv::BlendNormal, 255, 0, 10);   // top below frame
    qv::MaskedBlit(picture, mask, untouched, qv::BlendNormal, 255, 100, 0);  // right of frame
    qv::MaskedBlit(picture, mask, untouched, qv::BlendNormal, 255, 0, -4);   // above frame
    EXPECT_TRUE(sameBytes(untouched, before));
}

// A mode outside the list acts as Normal over a whole blit too, with a soft mask and opacity 200,
// not only in blendChannel.
TEST(MaskedBlit, ModeOutsideTheListIsNormal)
{
    std::mt19937 rng(3);
    const WorkBitmap picture = noise(8, 8, rng), mask = blotches(8, 8, rng);
    WorkBitmap a = noise(12, 12, rng);
    WorkBitmap b = a;
    qv::MaskedBlit(picture, mask, a, 9, 200, 2, 3);
    qv::MaskedBlit(picture, mask, b, qv::BlendNormal, 200, 2, 3);
    EXPECT_TRUE(sameBytes(a, b));
}

// With no turn and no centring the turned blit must equal the plain one in three modes. X = −3
// cuts the picture at the left and Y = 25 with 9 rows runs past the 30-row frame, so clipping on
// two sides is compared too.
TEST(RotatedMaskedBlit, AngleZeroNotCentredIsThePlainBlit)
{
    std::mt19937 rng(11);
    const WorkBitmap picture = noise(17, 9, rng), mask = blotches(17, 9, rng);
    for (int mode : {qv::BlendNormal, qv::BlendScreen, qv::BlendDifference}) {
        WorkBitmap plain = noise(40, 30, rng);
        WorkBitmap turned = plain;
        qv::MaskedBlit(picture, mask, plain, mode, 230, -3, 25);
        qv::RotatedMaskedBlit(picture, mask, turned, mode, false, 0.0, 230, -3, 25);
        EXPECT_TRUE(sameBytes(plain, turned)) << "mode " << mode;
    }
}

// Centred, the picture sits at ((20 − 7) / 2, (11 − 4) / 2) = (6, 3) whatever X and Y are, far-off
// ones such as (−50, 400) included.
TEST(RotatedMaskedBlit, CentredAngleZeroIgnoresXY)
{
    std::mt19937 rng(5);
    const WorkBitmap picture = noise(7, 4, rng), mask = filled(7, 4, 255);
    for (auto [X, Y] : {std::pair{0, 0}, std::pair{20, 11}, std::pair{-50, 400}}) {
        WorkBitmap frame = filled(20, 11, 0), expected = filled(20, 11, 0);
        qv::RotatedMaskedBlit(picture, mask, frame, qv::BlendNormal, true, 0.0, 255, X, Y);
        qv::MaskedBlit(picture, mask, expected, qv::BlendNormal, 255, (20 - 7) / 2, (11 - 4) / 2);
        EXPECT_TRUE(sameBytes(frame, expected)) << X << "," << Y;
    }
}

// With X = Y = 5, frame u = 5 + y and v = 4 − x, so the loop inverts to x = 4 − v, y = u − 5.
// Picture (0,0), value 10, lands on frame (5,4) as (255 × 10) >> 8 = 9.
TEST(RotatedMaskedBlit, QuarterTurnIsCounterClockwiseOnTheFrame)
{
    // Picture pixel (x, y) lands on frame pixel (X + y, Y − 1 − x): its top row rises upward.
    WorkBitmap picture(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c) picture.pixel(x, y)[c] = uint8_t(10 + 10 * x + 100 * y);
    WorkBitmap frame = filled(10, 10, 0);
    qv::RotatedMaskedBlit(picture, filled(3, 2, 255), frame, qv::BlendNormal, false, 90.0, 255, 5,
                          5);
    for (int v = 0; v < 10; ++v)
        for (int u = 0; u < 10; ++u) {
            const int x = 4 - v, y = u - 5;
            const bool inside = x >= 0 && x < 3 && y >= 0 && y < 2;
            const int expected = inside ? (255 * (10 + 10 * x + 100 * y)) >> 8 : 0;
            ASSERT_EQ(channel(frame, u, v), expected) << u << "," << v;
        }
}

TEST(RotatedMaskedBlit, SamplesWithSignedFractionsAndClamps)
{
    // 45°: frame pixels (1..3, 0) sample the 3 × 3 picture at sx, sy = (0.207, 0.914),
    // (0.914, 1.621) and (1.621, 2.328). The middle one has fx = −0.086 and interpolates only
    // along its (clamped) last row, extrapolating to −10.6, clamped to 0.
    const int grey[3][3] = {{0, 100, 30}, {200, 40, 90}, {60, 10, 250}};
    WorkBitmap picture(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c) picture.pixel(x, y)[c] = uint8_t(grey[y][x]);
    WorkBitmap frame = filled(4, 1, 100);
    qv::RotatedMaskedBlit(picture, filled(3, 3, 255), frame, qv::BlendNormal, false, 45.0, 255, 0,
                          0);
    // Sampled S = 177, 0, 250 over 100: 100 + floor(255 × (S − 100) / 256).
    EXPECT_EQ(channel(frame, 1, 0), 176);
    // 100 + floor(255 × (0 − 100) / 256) = 100 + floor(−99.6) = 0, so the flooring takes the
    // frame's 100 exactly to zero.
    EXPECT_EQ(channel(frame, 2, 0), 0);
    // 100 + floor(255 × 150 / 256) = 100 + 149 = 249.
    EXPECT_EQ(channel(frame, 3, 0), 249);
}

TEST(RotatedMaskedBlit, MatchesTheReferenceBitForBit)
{
    std::mt19937 rng(2024);
    struct Case { int w, h, W, H; bool centred; double angle; int opacity, X, Y, mode; };
    // The cases include a full turn (360), a turn of 1e-9, a negative turn, a picture larger than
    // its frame, one placed far outside it, and a one-pixel picture, each with its own blend mode.
    const Case cases[] = {
        {23, 17, 61, 47, false, 30.0, 255, 20, 10, qv::BlendNormal},
        {23, 17, 61, 47, true, 30.0, 200, 30, 23, qv::BlendNormal},
        {16, 16, 40, 40, true, 45.0, 255, 20, 20, qv::BlendMultiply},
        {31, 9, 50, 35, false, -72.5, 180, -4, 40, qv::BlendExclusion},
        {10, 30, 64, 64, true, 90.0, 255, 32, 32, qv::BlendScreen},
        {10, 30, 64, 64, false, 180.0, 255, 40, 40, qv::BlendDifference},
        {12, 12, 30, 20, true, 360.0, 255, 15, 10, qv::BlendNormal},
        {12, 12, 30, 20, true, 1e-9, 255, 15, 10, qv::BlendLighten},
        {50, 40, 30, 20, true, -30.0, 255, 15, 10, qv::BlendDarken},
        {8, 8, 30, 30, false, 123.456, 255, 1000, -1000, qv::BlendNormal},
        {1, 1, 5, 5, true, 10.0, 255, 2, 2, qv::BlendLinearBurn},
    };
    for (const Case& c : cases) {
        const WorkBitmap picture = noise(c.w, c.h, rng), mask = blotches(c.w, c.h, rng);
        WorkBitmap expected = noise(c.W, c.H, rng);
        WorkBitmap fast = expected;
        qv::RotatedMaskedBlitReference(picture, mask, expected, c.mode, c.centred, c.angle,
                                       c.opacity, c.X, c.Y);
        qv::RotatedMaskedBlit(picture, mask, fast, c.mode, c.centred, c.angle, c.opacity, c.X,
                              c.Y);
        EXPECT_TRUE(sameBytes(fast, expected)) << "angle " << c.angle << " centred " << c.centred;

        // The 32-bit frame form writes the same bytes and leaves the fourth byte alone.
        QImage frame = qv::toQImage(noise(c.W, c.H, rng));
        // start is the work-bitmap copy of the same frame: the reference writes on it while the
        // QImage form writes on frame, and the two must end with the same three channels.
        WorkBitmap start = qv::toWorkBitmap(frame);
        qv::RotatedMaskedBlitReference(picture, mask, start, c.mode, c.centred, c.angle,
                                       c.opacity, c.X, c.Y);
        qv::RotatedMaskedBlit(picture, mask, frame, c.mode, c.centred, c.angle, c.opacity, c.X,
                              c.Y);
        EXPECT_TRUE(sameBytes(qv::toWorkBitmap(frame), start));
        EXPECT_EQ(frame.format(), QImage::Format_RGB32);
        EXPECT_EQ(qAlpha(frame.pixel(c.W - 1, c.H - 1)), 255);
    }
}

// Constant 3 × 3 blocks, so that many samples see four equal neighbours.
WorkBitmap blocky(const WorkBitmap& source)
{
    // Each source pixel becomes a 3 × 3 block: pixel (x, y) copies source pixel (x / 3, y / 3).
    WorkBitmap b(source.width * 3, source.height * 3);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            std::copy_n(source.pixel(x / 3, y / 3), 3, b.pixel(x, y));
    return b;
}

TEST(RotatedMaskedBlit, MatchesTheReferenceOnManyRandomTurns)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> angle(-720.0, 720.0);
    std::uniform_int_distribution<int> size(1, 24), place(-20, 60), pick(0, 9);
    for (int i = 0; i < 300; ++i) {
        const int w = size(rng), h = size(rng);
        const WorkBitmap picture = noise(w, h, rng);
        // Half the masks are noise, whose channels differ, so the turned blit is checked with
        // coloured masks as well as grey ones.
        const WorkBitmap mask = pick(rng) < 5 ? noise(w, h, rng) : blotches(w, h, rng);
        WorkBitmap expected = noise(40, 30, rng);
        WorkBitmap fast = expected;
        // One draw in ten takes a multiple of 15 between −300 and 900, so exact right angles and
        // whole turns occur among the random ones.
        const double a = pick(rng) == 0 ? double(place(rng)) * 15 : angle(rng);
        const bool centred = pick(rng) < 5;
        // mode runs over 0..9, so the out-of-list 9 is drawn too; opacity runs 21, 47 … 255 in
        // steps of 26.
        const int X = place(rng), Y = place(rng), mode = pick(rng), opacity = 26 * pick(rng) + 21;
        qv::RotatedMaskedBlitReference(picture, mask, expected, mode, centred, a, opacity, X, Y);
        qv::RotatedMaskedBlit(picture, mask, fast, mode, centred, a, opacity, X, Y);
        ASSERT_TRUE(sameBytes(fast, expected)) << "case " << i << " angle " << a;
    }
}

TEST(TiledPicture, SamplesLikeTheBuiltTexture)
{
    std::mt19937 rng(99);
    const WorkBitmap smallPicture = noise(9, 5, rng), smallMask = blotches(9, 5, rng);
    // A sparse one: a small soft blob in a wide clear picture, far apart on the grid, so that
    // long clear runs are skipped.
    WorkBitmap sparseMask(40, 30);
    for (int y = 12; y < 17; ++y)
        for (int x = 20; x < 26; ++x)
            for (int c = 0; c < 3; ++c) sparseMask.pixel(x, y)[c] = uint8_t(y == 12 ? 90 : 255);
    // Gap 5 uses the 27 × 15 blocky picture and gap 31 the sparse 40 × 30 one; gaps 0 and 4 use
    // the small 9 × 5 picture.
    for (int gap : {0, 4, 5, 31}) {
        const bool blocks = gap == 5, sparse = gap == 31;
        const WorkBitmap picture = sparse ? noise(40, 30, rng) : blocks ? blocky(smallPicture) : smallPicture;
        const WorkBitmap mask = sparse ? sparseMask : blocks ? blocky(smallMask) : smallMask;
        // The last two arguments are the texture's size; materialise below builds the colour and
        // alpha textures the grid stands for.
        const qv::TiledPicture grid(picture, mask, gap, 160, 160);
        WorkBitmap colour, alpha;
        // A cell repeats every width + gap pixels across and height + gap pixels down, so the
        // texture at (width + gap, height + gap) holds picture pixel (0, 0).
        grid.materialise(colour, alpha);
        // The texture holds the picture at each cell's corner and zero in the gaps.
        EXPECT_EQ(colour.pixel(picture.width + gap, picture.height + gap)[0],
                  picture.pixel(0, 0)[0]);
        if (gap) {
            EXPECT_EQ(alpha.pixel(picture.width, 0)[0], 0);
        }
        for (double angle : {0.0, 30.0, -61.0, 90.0, 7.5}) {
            QImage viaGrid = qv::toQImage(noise(90, 70, rng));
            WorkBitmap viaTexture = qv::toWorkBitmap(viaGrid);
            // The grid's own blit, centred at (45, 35), must match the reference run over the
            // materialised texture for every angle.
            qv::RotatedMaskedBlit(grid, viaGrid, qv::BlendNormal, true, angle, 220, 45, 35);
            qv::RotatedMaskedBlitReference(colour, alpha, viaTexture, qv::BlendNormal, true, angle,
                                           220, 45, 35);
            EXPECT_TRUE(sameBytes(qv::toWorkBitmap(viaGrid), viaTexture)) << gap << " " << angle;
        }
        QImage plainGrid = qv::toQImage(noise(40, 30, rng));
        WorkBitmap plainTexture = qv::toWorkBitmap(plainGrid);
        // The plain blit at (−20, −25) starts inside a cell, so tiles cut at the frame's left and
        // top edges are compared too.
        qv::MaskedBlit(grid, plainGrid, qv::BlendNormal, 200, -20, -25);
        qv::MaskedBlit(colour, alpha, plainTexture, qv::BlendNormal, 200, -20, -25);
        EXPECT_TRUE(sameBytes(qv::toWorkBitmap(plainGrid), plainTexture)) << gap;
    }
}

// A grid of one colour under a grey mask (tiled text) is sampled only where its inked rows can
// land: every turn must still give the reference's bytes, the texture's edges and the frame's
// corners included.
TEST(TiledPicture, OneColourUnderAGreyMaskSamplesLikeTheBuiltTexture)
{
    // Builds grey text-like masks: inked rows start at firstInked and wrap past the cell's last
    // row through the modulo, columns 0 and w − 1 stay clear, and about 100 in 256 inked pixels
    // are drawn as 0.
    std::mt19937 rng(17);
    // Soft grey text-like rows: clear above and below, ink in between.
    auto textLike = [&](int w, int h, int firstInked, int inkedRows) {
        WorkBitmap mask(w, h);
        std::uniform_int_distribution<int> byte(0, 255);
        for (int i = 0; i < inkedRows; ++i)
            for (int x = 1; x + 1 < w; ++x) {  // a clear margin, as text has
                const int v = byte(rng) < 100 ? 0 : byte(rng);
                for (int c = 0; c < 3; ++c) mask.pixel(x, (firstInked + i) % h)[c] = uint8_t(v);
            }
        return mask;
    };
    auto oneColour = [](int w, int h) {
        WorkBitmap picture(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                picture.pixel(x, y)[0] = 40;
                picture.pixel(x, y)[1] = 200;
                picture.pixel(x, y)[2] = 250;
            }
        return picture;
    };
    // texture is used as both width and height of the grid's texture; 90 is below the 100 × 80
    // frame's width.
    struct Grid { int w, h, firstInked, inkedRows, gap, texture; };
    const Grid grids[] = {
        {23, 17, 5, 6, 0, 200},   // clear rows above and below the ink
        {23, 17, 5, 6, 3, 200},   // and a gap
        {23, 17, 14, 6, 0, 200},  // ink wrapping round the cell's last row
        {9, 5, 0, 5, 0, 120},     // no clear row at all
        {31, 40, 30, 1, 9, 90},   // one inked row, a texture smaller than the frame
    };
    struct Turn { double angle; int mode, opacity, X, Y; };
    const Turn turns[] = {
        {0.0, qv::BlendNormal, 255, 50, 40},   {-1.0, qv::BlendNormal, 255, 50, 40},
        {-33.0, qv::BlendNormal, 128, 47, 33}, {-45.0, qv::BlendScreen, 255, 50, 40},
        {-90.0, qv::BlendNormal, 1, 50, 40},   {7.5, qv::BlendDarken, 200, 61, 20},
        {-179.0, qv::BlendNormal, 255, 50, 40}, {-0.001, qv::BlendNormal, 255, 50, 40},
    };
    for (const Grid& g : grids) {
        const qv::TiledPicture grid(oneColour(g.w, g.h), textLike(g.w, g.h, g.firstInked, g.inkedRows),
                                    g.gap, g.texture, g.texture);
        ASSERT_FALSE(grid.greyQuads().empty());
        WorkBitmap colour, alpha;
        grid.materialise(colour, alpha);
        for (const Turn& t : turns) {
            QImage viaGrid = qv::toQImage(noise(100, 80, rng));
            WorkBitmap viaTexture = qv::toWorkBitmap(viaGrid);
            qv::RotatedMaskedBlit(grid, viaGrid, t.mode, true, t.angle, t.opacity, t.X, t.Y);
            qv::RotatedMaskedBlitReference(colour, alpha, viaTexture, t.mode, true, t.angle,
                                           t.opacity, t.X, t.Y);
            EXPECT_TRUE(sameBytes(qv::toWorkBitmap(viaGrid), viaTexture))
                << g.w << "x" << g.h << " gap " << g.gap << " angle " << t.angle;
            // Taken into runs without a frame-sized picture, then blended: the same again.
            qv::PixelRuns runs;
            // The runs are built for a frame size and placement only; mode and opacity come later
            // in MaskedBlit, and the result must still match the reference.
            ASSERT_TRUE(qv::TurnTiledPictureIntoRuns(grid, 100, 80, true, t.angle, t.X, t.Y, runs));
            QImage viaRuns = qv::toQImage(noise(100, 80, rng));
            WorkBitmap expected = qv::toWorkBitmap(viaRuns);
            qv::MaskedBlit(runs, viaRuns, t.mode, t.opacity);
            qv::RotatedMaskedBlitReference(colour, alpha, expected, t.mode, true, t.angle,
                                           t.opacity, t.X, t.Y);
            EXPECT_TRUE(sameBytes(qv::toWorkBitmap(viaRuns), expected))
                << "runs " << g.w << "x" << g.h << " gap " << g.gap << " angle " << t.angle;
        }
    }
}

// Frames this large are shared out over row bands: the bands must give the reference's bytes.
TEST(RotatedMaskedBlit, LargeFramesInBandsMatchTheReference)
{
    // 640 × 360 with a 400 × 260 picture, centred at the frame's middle, so most rows take part in
    // the turned blit.
    std::mt19937 rng(5);
    const WorkBitmap picture = noise(400, 260, rng), mask = blotches(400, 260, rng);
    for (double angle : {30.0, -100.0}) {
        QImage frame = qv::toQImage(noise(640, 360, rng));
        WorkBitmap expected = qv::toWorkBitmap(frame);
        qv::RotatedMaskedBlitReference(picture, mask, expected, qv::BlendNormal, true, angle, 230,
                                       320, 180);
        qv::RotatedMaskedBlit(picture, mask, frame, qv::BlendNormal, true, angle, 230, 320, 180);
        EXPECT_TRUE(sameBytes(qv::toWorkBitmap(frame), expected)) << angle;

        QImage plain = qv::toQImage(noise(640, 360, rng));
        WorkBitmap plainExpected = qv::toWorkBitmap(plain);
        // The plain blit on a QImage frame and on a work bitmap must give the same bytes as well.
        qv::MaskedBlit(picture, mask, plain, qv::BlendScreen, 200, 100, 50);
        qv::MaskedBlit(picture, mask, plainExpected, qv::BlendScreen, 200, 100, 50);
        EXPECT_TRUE(sameBytes(qv::toWorkBitmap(plain), plainExpected)) << angle;
    }
}

// A grid turned once into a frame-sized picture, then blended plainly, gives every frame the
// bytes of turning it onto that frame, whatever the mode and opacity.
TEST(TiledPicture, TurnedOnceBlendsLikeTheTurnedBlit)
{
    std::mt19937 rng(31);
    const WorkBitmap picture = noise(37, 21, rng), mask = blotches(37, 21, rng);
    // A 37 × 21 cell with gap 11 and a 1280 × 1280 texture, wider than the 640 × 360 frame turned
    // onto below.
    const qv::TiledPicture grid(picture, mask, 11, 1280, 1280);
    struct Case { double angle; int mode, opacity; };
    const Case cases[] = {
        {-30.0, qv::BlendNormal, 255}, {-30.0, qv::BlendNormal, 130}, {-30.0, qv::BlendNormal, 1},
        {7.5, qv::BlendMultiply, 200}, {-61.0, qv::BlendScreen, 90}, {90.0, qv::BlendDifference, 255},
        {-45.0, qv::BlendLinearBurn, 170}, {-45.0, qv::BlendExclusion, 255},
    };
    for (const Case& c : cases) {
        WorkBitmap colour, alpha;
        // Turns the grid once into frame-sized colour and alpha, centred at (320, 180); blending
        // that at (0, 0) must then match the turned blit for every mode and opacity.
        qv::TurnTiledPicture(grid, 640, 360, true, c.angle, 320, 180, colour, alpha);
        QImage turned = qv::toQImage(noise(640, 360, rng));
        QImage once = turned;
        once.detach();
        QImage runs = turned;
        runs.detach();
        qv::RotatedMaskedBlit(grid, turned, c.mode, true, c.angle, c.opacity, 320, 180);
        qv::MaskedBlit(colour, alpha, once, c.mode, c.opacity, 0, 0);
        EXPECT_EQ(once, turned) << c.angle << " mode " << c.mode << " opacity " << c.opacity;
        // Kept as runs of the pixels it reaches, the same again, in less memory.
        qv::PixelRuns kept;
        // take succeeds on this grey alpha, and the runs must then take fewer bytes than the two
        // full-frame buffers.
        ASSERT_TRUE(kept.take(colour, alpha));
        EXPECT_LT(kept.bytes(), colour.bytes.size() + alpha.bytes.size());
        qv::MaskedBlit(kept, runs, c.mode, c.opacity);
        EXPECT_EQ(runs, turned) << c.angle << " mode " << c.mode << " opacity " << c.opacity;
        // The grid does cover the frame: the case compares blended pixels, not two untouched
        // frames.
        EXPECT_GT(std::count_if(alpha.bytes.begin(), alpha.bytes.end(), [](uint8_t b) { return b > 0; }),
                  int64_t(640) * 360 / 2);
    }
}

// Runs keep every pixel whose mask is not 0, with clear stretches inside a run or between runs,
// and only grey masks.
TEST(PixelRuns, KeepWhatTheMaskShowsAndRefuseColouredMasks)
{
    // In the mask loop below, rows with y % 3 == 0 mark pixels at steps 1, 2, 4, 8, 16, 32, then 1
    // again as 64 % 63 = 1; other rows add 1 or 2 each time, so clear stretches of many lengths
    // lie between marks. Marked values lie in 40..239 and are never 0.
    std::mt19937 rng(8);
    const WorkBitmap picture = noise(300, 40, rng);
    WorkBitmap mask(300, 40);
    // Marks 1, 2, 4, 8 … pixels apart, so that clear stretches of every length occur.
    for (int y = 0; y < 40; ++y)
        for (int x = 0, step = 1; x < 300; x += step, step = step * 2 % 63 + (y % 3))
            for (int c = 0; c < 3; ++c) mask.pixel(x, y)[c] = uint8_t(40 + (x + y) % 200);
    for (int mode : {qv::BlendNormal, qv::BlendDarken}) {
        QImage viaRuns = qv::toQImage(noise(300, 40, rng));
        WorkBitmap plain = qv::toWorkBitmap(viaRuns);
        qv::PixelRuns runs;
        ASSERT_TRUE(runs.take(picture, mask));
        qv::MaskedBlit(runs, viaRuns, mode, 255);
        qv::MaskedBlit(picture, mask, plain, mode, 255, 0, 0);
        EXPECT_TRUE(sameBytes(qv::toWorkBitmap(viaRuns), plain)) << mode;
    }
    // One pixel whose green channel differs makes the mask coloured: take must refuse it and leave
    // the runs empty.
    WorkBitmap coloured = mask;
    coloured.pixel(150, 20)[1] = 7;
    qv::PixelRuns refused;
    EXPECT_FALSE(refused.take(picture, coloured));
    EXPECT_TRUE(refused.empty());
}

// The 5 × 4 ARGB32 image filled with (10, 20, 30) becomes a work bitmap with blue, 30, in channel
// 0 and red, 10, in channel 2.
TEST(FrameConversion, RoundTripsAndClips)
{
    QImage image(5, 4, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 40));
    WorkBitmap work = qv::toWorkBitmap(image);
    ASSERT_EQ(work.width, 5);
    EXPECT_EQ(work.pixel(4, 3)[0], 30);  // blue first
    EXPECT_EQ(work.pixel(4, 3)[2], 10);

    WorkBitmap region;
    // The rectangle runs past the image's right and bottom: region (1,1) is image (4,3) and holds
    // green 20, while region (2,1) would be image (5,3), outside, and reads 0.
    qv::copyToWork(image, QRect(3, 2, 4, 4), region);
    EXPECT_EQ(region.pixel(1, 1)[1], 20);
    EXPECT_EQ(region.pixel(2, 1)[1], 0);  // outside the image

    QImage frame(5, 4, QImage::Format_RGB888);
    frame.fill(Qt::black);
    // A 2 × 2 bitmap at (4,3) overlaps the 5 × 4 frame only at (4,3); the frame keeps
    // Format_RGB888 and its neighbour (3,3) stays black.
    qv::copyToFrame(filled(2, 2, 77), frame, QPoint(4, 3));
    EXPECT_EQ(frame.format(), QImage::Format_RGB888);
    EXPECT_EQ(frame.pixel(4, 3), qRgb(77, 77, 77));
    EXPECT_EQ(frame.pixel(3, 3), qRgb(0, 0, 0));
}
