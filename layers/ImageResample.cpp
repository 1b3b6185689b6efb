/*
 * Bilinear resampling of 3-byte-per-pixel bitmaps with 8-bit fixed-point weights. taps() works
 * out, for each target column or row, the two neighbouring source indices and the weight of the
 * second. resampleBilinearPart blends four source pixels per channel with those weights.
 * resampleBilinear is the part function over the whole target size.
 */
#include "layers/ImageResample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

namespace {

constexpr int WeightBits = 8;
constexpr int WeightOne = 1 << WeightBits;

// For each target column (or row): the two source indices and the weight of the second.
struct Tap {
    int first;
    int second;
    int weight;
};

std::vector<Tap> taps(int sourceLength, int targetLength)
{
    std::vector<Tap> out(static_cast<size_t>(targetLength));
    const double scale = double(sourceLength) / targetLength;
    for (int i = 0; i < targetLength; ++i) {
        // Maps the target pixel's centre into source coordinates. For example, source 4 to target
        // 2 gives a scale of 2: i=0 gives s=0.5, so first 0, second 1, weight 128; i=1 gives
        // s=2.5, so first 2, second 3, weight 128.
        double s = (i + 0.5) * scale - 0.5;
        // When enlarging, edge pixels fall outside the source: source 2 to target 4 gives s=-0.25
        // for i=0, which is clamped to 0 with weight 0.
        s = std::clamp(s, 0.0, double(sourceLength - 1));
        const int first = int(s);
        // At the last source index the partner is the same pixel, so reads never pass the row's
        // end.
        const int second = std::min(first + 1, sourceLength - 1);
        out[size_t(i)] = {first, second, int(std::lround((s - first) * WeightOne))};
    }
    return out;
}

}  // namespace

void resampleBilinear(const WorkBitmap& source, WorkBitmap& target, int width, int height)
{
    width = std::max(1, width);
    height = std::max(1, height);
    resampleBilinearPart(source, target, width, height, 0, 0, width, height);
}

void resampleBilinearPart(const WorkBitmap& source, WorkBitmap& target, int width, int height,
                          int left, int top, int partWidth, int partHeight)
{
    width = std::max(1, width);
    height = std::max(1, height);
    left = std::clamp(left, 0, width - 1);
    top = std::clamp(top, 0, height - 1);
    partWidth = std::clamp(partWidth, 1, width - left);
    partHeight = std::clamp(partHeight, 1, height - top);
    target.resize(partWidth, partHeight);
    if (source.width <= 0 || source.height <= 0) return;
    // Taps are built for the full width and height, not for the part, so each part pixel equals
    // the pixel the whole resampled picture holds there.
    const std::vector<Tap> columns = taps(source.width, width);
    const std::vector<Tap> rows = taps(source.height, height);
    // Adding half of 1<<16 before the shift rounds to nearest. The largest sum, 255·256·256, still
    // fits in an int.
    constexpr int Half = 1 << (2 * WeightBits - 1);
    for (int y = 0; y < partHeight; ++y) {
        const Tap& r = rows[size_t(top + y)];
        const uint8_t* top0 = source.row(r.first);
        const uint8_t* bottom = source.row(r.second);
        const int wy = r.weight, wy0 = WeightOne - wy;
        uint8_t* out = target.row(y);
        for (int x = 0; x < partWidth; ++x) {
            const Tap& c = columns[size_t(left + x)];
            const int wx = c.weight, wx0 = WeightOne - wx;
            // Each pixel takes three bytes, so a column index is scaled by 3.
            const uint8_t* t0 = top0 + c.first * 3;
            const uint8_t* t1 = top0 + c.second * 3;
            const uint8_t* b0 = bottom + c.first * 3;
            const uint8_t* b1 = bottom + c.second * 3;
            for (int ch = 0; ch < 3; ++ch) {
                const int upper = t0[ch] * wx0 + t1[ch] * wx;
                const int lower = b0[ch] * wx0 + b1[ch] * wx;
                *out++ = uint8_t((upper * wy0 + lower * wy + Half) >> (2 * WeightBits));
            }
        }
    }
}

}  // namespace qv
