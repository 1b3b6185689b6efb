/*
 * Scales BGRA pictures in two passes with 7-bit fixed-point weights. resampleAxis builds one table
 * per axis. For each output row, scaleBgra sums the weighted input rows into a row of 16-bit
 * values, then combines the horizontal taps of that row into each output pixel. Rounding and a
 * shift by 14 undo both scalings. SSE2 code is used when the compiler targets it, and scalar loops
 * are used otherwise.
 */
#include "engine/PlayerDisplay.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::engine {
namespace {

// An output's weights sum to exactly kOne, so that a sum of 8-bit values times them fits a
// signed 16-bit lane.
constexpr int kShift = 7, kOne = 1 << kShift;

void addOutput(ResampleAxis& axis, const std::vector<double>& parts)
{
    // Each weight is the step between rounded running totals: no rounding error piles up.
    double total = 0;
    int given = 0;
    // Example: parts 0.3, 0.3, 0.4 give running totals 38, 77 and 128, so the weights are 38, 39
    // and 51.
    for (double part : parts) {
        total += part;
        // The cap at kOne and the floor at 0 keep each weight within 0..128 whatever the totals
        // drift to.
        const int upTo = std::min(kOne, int(total * kOne + 0.5));
        axis.weights.push_back(int16_t(std::max(0, upTo - given)));
        given += axis.weights.back();
    }
    // The last weight takes up any remainder, so the output's weights sum to exactly kOne.
    axis.weights.back() = int16_t(axis.weights.back() + kOne - given);
}

// sum[i] += w × in[i] for a row of n values.
void addRow(int16_t* sum, const uint8_t* in, size_t n, int16_t w)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i weight = _mm_set1_epi16(w), zero = _mm_setzero_si128();
    // Sixteen bytes are zero-extended into two sets of eight 16-bit lanes. The low 16 bits of each
    // product are enough, because 255 × 128 = 32,640.
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i* out = reinterpret_cast<__m128i*>(sum + i);
        const __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(bytes, zero), weight);
        const __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(bytes, zero), weight);
        _mm_storeu_si128(out, _mm_add_epi16(_mm_loadu_si128(out), lo));
        _mm_storeu_si128(out + 1, _mm_add_epi16(_mm_loadu_si128(out + 1), hi));
    }
#endif
    // This loop handles the tail of fewer than 16 values, or the whole row without SSE2.
    for (; i < n; ++i) sum[i] = int16_t(sum[i] + w * in[i]);
}

// One output pixel from the taps of summed columns starting at in (four channels each).
void outputPixel(const int16_t* in, const int16_t* w, int taps, uint8_t* out)
{
#if defined(__SSE2__)
    // The sum starts at half of 1 << 14, so the final shift rounds to nearest.
    __m128i acc = _mm_set1_epi32(1 << (2 * kShift - 1));
    int k = 0;
    for (; k + 2 <= taps; k += 2, in += 8) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 4));
        // Each 32-bit lane holds weights k and k+1; madd multiplies channel c of both taps and
        // adds the products, which leaves four channel sums. The uint16_t cast keeps w[k]'s sign
        // out of the upper half.
        const __m128i pair = _mm_set1_epi32(int(uint16_t(w[k])) | (int(w[k + 1]) << 16));
        acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), pair));
    }
    // With an odd number of taps, the last one is paired with zero.
    if (k < taps) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
        acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(a, _mm_setzero_si128()), _mm_set1_epi32(w[k])));
    }
    // The packs saturate, and packus clamps each channel to 0..255. That leaves the pixel's four
    // bytes in the low 32 bits.
    const __m128i words = _mm_packs_epi32(_mm_srai_epi32(acc, 2 * kShift), _mm_setzero_si128());
    const int pixel = _mm_cvtsi128_si32(_mm_packus_epi16(words, _mm_setzero_si128()));
    std::memcpy(out, &pixel, 4);
#else
    int acc[4] = {1 << (2 * kShift - 1), 1 << (2 * kShift - 1), 1 << (2 * kShift - 1), 1 << (2 * kShift - 1)};
    for (int k = 0; k < taps; ++k, in += 4)
        for (int c = 0; c < 4; ++c) acc[c] += w[k] * in[c];
    for (int c = 0; c < 4; ++c) out[c] = uint8_t(std::clamp(acc[c] >> (2 * kShift), 0, 255));
#endif
}

}  // namespace

ResampleAxis resampleAxis(int inputs, int outputs)
{
    ResampleAxis axis;
    axis.first.resize(size_t(outputs));
    // With outputs + 1 entries, offset[o + 1] − offset[o] gives the tap count of every output o.
    axis.offset.resize(size_t(outputs) + 1);
    const double scale = double(inputs) / outputs;
    std::vector<double> parts;
    for (int o = 0; o < outputs; ++o) {
        axis.offset[size_t(o)] = int(axis.weights.size());
        parts.clear();
        if (scale > 1) {
            // The inputs [o × scale, (o + 1) × scale) by the part of each that is covered.
            const double from = o * scale, to = std::min(double(inputs), (o + 1) * scale);
            axis.first[size_t(o)] = int(from);
            for (int i = int(from); i < inputs && i < to; ++i)
                parts.push_back((std::min(to, i + 1.0) - std::max(from, double(i))) / scale);
        } else {
            // Between the two inputs nearest the output's centre.
            const double centre = std::clamp((o + 0.5) * scale - 0.5, 0.0, double(inputs - 1));
            // first is capped at inputs − 2 so that first + 1 stays inside the row. At the last
            // input, the whole weight goes to the second tap.
            const int first = std::min(int(centre), std::max(0, inputs - 2));
            axis.first[size_t(o)] = first;
            parts.push_back(1 - (centre - first));
            if (inputs > 1) parts.push_back(centre - first);
        }
        addOutput(axis, parts);
    }
    axis.offset[size_t(outputs)] = int(axis.weights.size());
    return axis;
}

void scaleBgra(const uint8_t* src, int srcW, int srcH, int srcStride, uint8_t* dst, int dstW, int dstH,
               int dstStride)
{
    if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) return;
    const ResampleAxis across = resampleAxis(srcW, dstW), down = resampleAxis(srcH, dstH);
    const size_t n = size_t(srcW) * 4;
    std::vector<int16_t> column(n);  // the output row's inputs, summed down
    for (int y = 0; y < dstH; ++y) {
        // Cleared for each output row, since addRow only adds.
        std::fill(column.begin(), column.end(), int16_t(0));
        const int from = down.offset[size_t(y)];
        // Tap k of row y reads source row first + (k − from).
        for (int k = from; k < down.offset[size_t(y) + 1]; ++k)
            addRow(column.data(), src + size_t(down.first[size_t(y)] + k - from) * size_t(srcStride), n,
                   down.weights[size_t(k)]);
        uint8_t* out = dst + size_t(y) * size_t(dstStride);
        for (int x = 0; x < dstW; ++x) {
            const int first = across.offset[size_t(x)];
            outputPixel(column.data() + size_t(across.first[size_t(x)]) * 4, &across.weights[size_t(first)],
                        across.offset[size_t(x) + 1] - first, out + 4 * x);
        }
    }
}

}  // namespace qv::engine
