// The player's display scaler: what each output pixel is made of, and that nothing is
// written outside the place it is given.
#include "engine/PlayerDisplay.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

using qv::engine::resampleAxis;
using qv::engine::scaleBgra;

namespace {

struct Sizes {
    int srcW, srcH, dstW, dstH;
};

class DisplayScaler : public ::testing::TestWithParam<Sizes> {};

// Every output's weights sum to one (128) and stay within the inputs, shrinking or growing.
TEST_P(DisplayScaler, WeightsCoverEachOutputOnceWithinTheInputs)
{
    const Sizes s = GetParam();
    for (auto [in, out] : {std::pair{s.srcW, s.dstW}, std::pair{s.srcH, s.dstH}}) {
        const auto axis = resampleAxis(in, out);
        ASSERT_EQ(axis.first.size(), size_t(out));
        for (int o = 0; o < out; ++o) {
            const int from = axis.offset[size_t(o)], to = axis.offset[size_t(o) + 1];
            ASSERT_GT(to, from);
            EXPECT_EQ(std::accumulate(axis.weights.begin() + from, axis.weights.begin() + to, 0), 128) << o;
            EXPECT_GE(axis.first[size_t(o)], 0);
            EXPECT_LE(axis.first[size_t(o)] + (to - from), in) << o;
        }
    }
}

// A plain colour stays exactly that colour, and the bytes around the target are untouched.
TEST_P(DisplayScaler, PlainColourStaysAndNothingOutsideIsWritten)
{
    const Sizes s = GetParam();
    const int srcStride = s.srcW * 4 + 12;
    std::vector<uint8_t> src(size_t(srcStride) * s.srcH);
    for (int y = 0; y < s.srcH; ++y)
        for (int x = 0; x < s.srcW; ++x) {
            uint8_t* p = &src[size_t(y) * srcStride + size_t(x) * 4];
            p[0] = 10, p[1] = 200, p[2] = 255, p[3] = 255;
        }
    // The target is placed inside a larger picture with a 3-pixel frame around it.
    const int frame = 3, dstStride = (s.dstW + 2 * frame) * 4;
    std::vector<uint8_t> dst(size_t(dstStride) * (s.dstH + 2 * frame), 0x5A);
    scaleBgra(src.data(), s.srcW, s.srcH, srcStride, &dst[size_t(frame) * dstStride + frame * 4], s.dstW, s.dstH,
              dstStride);
    for (int y = 0; y < s.dstH + 2 * frame; ++y)
        for (int x = 0; x < s.dstW + 2 * frame; ++x) {
            const uint8_t* p = &dst[size_t(y) * dstStride + size_t(x) * 4];
            const bool inside = y >= frame && y < frame + s.dstH && x >= frame && x < frame + s.dstW;
            const std::vector<uint8_t> want = inside ? std::vector<uint8_t>{10, 200, 255, 255}
                                                     : std::vector<uint8_t>{0x5A, 0x5A, 0x5A, 0x5A};
            ASSERT_EQ(std::vector<uint8_t>(p, p + 4), want) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DisplayScaler,
                         ::testing::Values(Sizes{1920, 1080, 960, 540}, Sizes{1920, 1080, 371, 209},
                                           Sizes{330, 200, 330, 200}, Sizes{160, 90, 641, 359},
                                           Sizes{1, 1, 7, 5}, Sizes{7, 5, 1, 1}, Sizes{3000, 20, 13, 20}),
                         [](const ::testing::TestParamInfo<Sizes>& i) {
                             const Sizes& s = i.param;
                             return std::to_string(s.srcW) + "x" + std::to_string(s.srcH) + "_to_" +
                                    std::to_string(s.dstW) + "x" + std::to_string(s.dstH);
                         });

// Halving averages each 2 × 2 block; doubling interpolates between neighbours.
TEST(DisplayScalerValues, HalvingAveragesBlocksAndDoublingInterpolates)
{
    // One channel's values in a 4 × 2 picture (all four channels alike).
    const std::vector<int> values = {0, 100, 200, 40, 60, 20, 0, 8};
    std::vector<uint8_t> src(values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i)
        for (int c = 0; c < 4; ++c) src[i * 4 + size_t(c)] = uint8_t(values[i]);
    std::vector<uint8_t> half(2 * 4);
    scaleBgra(src.data(), 4, 2, 16, half.data(), 2, 1, 8);
    EXPECT_EQ(half[0], (0 + 100 + 60 + 20) / 4);
    EXPECT_EQ(half[4], (200 + 40 + 0 + 8) / 4);

    const uint8_t two[8] = {0, 0, 0, 0, 200, 200, 200, 200};  // 2 × 1
    std::vector<uint8_t> four(4 * 4);
    scaleBgra(two, 2, 1, 8, four.data(), 4, 1, 16);
    // Output centres at 0.25, 0.75, 1.25, 1.75 in input pixels: clamped, a quarter, three quarters, clamped.
    EXPECT_EQ(four[0], 0);
    EXPECT_EQ(four[4], 50);
    EXPECT_EQ(four[8], 150);
    EXPECT_EQ(four[12], 200);
}

}  // namespace
