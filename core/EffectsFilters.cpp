// The hot loops are written as plain index loops over byte rows so that the compiler can
// vectorise them; rows that read the row being written keep the literal pixel order.
#pragma GCC optimize("O3")

#include "core/EffectsFilters.h"

#include "layers/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <vector>

namespace qv {
namespace {

inline uint8_t clampByte(int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

inline int clampIndex(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

}  // namespace

ByteTable lightnessTable(int amount)
{
    ByteTable t{};
    for (int x = 0; x < 256; ++x) {
        if (amount > 0) t[x] = clampByte(x + ((255 - x) * amount) / 256);
        else t[x] = clampByte(x - (x * -amount) / 256);
    }
    return t;
}

ByteTable contrastTable(int amount)
{
    ByteTable t{};
    for (int x = 0; x < 256; ++x) {
        // |128 - x| * c / 256 truncated toward zero, as C++ integer division does.
        const int shift = (std::abs(128 - x) * amount) / 256;
        t[x] = clampByte(x <= 126 ? x - shift : x + shift);
    }
    return t;
}

// Whole 32-bit words are moved per pixel (the fourth byte lands on the next pixel, which is
// written after); the last pixel of a row moves three bytes so that nothing passes the row.
void bgraToWork(const uint8_t* bgra, int width, int height, int stride, WorkBitmap& work)
{
    if (work.width != width || work.height != height) work.resize(width, height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* __restrict s = bgra + size_t(y) * size_t(stride);
        uint8_t* __restrict d = work.row(y);
        for (int x = 0; x + 1 < width; ++x) std::memcpy(d + 3 * x, s + 4 * x, 4);
        if (width > 0) std::memcpy(d + 3 * (width - 1), s + 4 * (width - 1), 3);
    }
}

void workToBgra(const WorkBitmap& work, uint8_t* bgra, int stride)
{
    for (int y = 0; y < work.height; ++y) {
        const uint8_t* __restrict s = work.row(y);
        uint8_t* __restrict d = bgra + size_t(y) * size_t(stride);
        for (int x = 0; x < work.width; ++x) {
            d[4 * x] = s[3 * x];
            d[4 * x + 1] = s[3 * x + 1];
            d[4 * x + 2] = s[3 * x + 2];
        }
    }
}

void flipHorizontal(WorkBitmap& b)
{
    const int w = b.width;
    for (int y = 0; y < b.height; ++y) {
        uint8_t* r = b.row(y);
        for (int i = 0; i <= (w - 1) / 2; ++i) {
            uint8_t* a = r + 3 * i;
            uint8_t* z = r + 3 * (w - 1 - i);
            std::swap(a[0], z[0]);
            std::swap(a[1], z[1]);
            std::swap(a[2], z[2]);
        }
    }
}

void flipVertical(WorkBitmap& b)
{
    const int h = b.height;
    for (int j = 0; j <= (h - 1) / 2; ++j) {
        if (j == h - 1 - j) continue;
        std::swap_ranges(b.row(j), b.row(j) + b.stride, b.row(h - 1 - j));
    }
}

namespace {

// Colour passes over rows of pixels Step bytes apart (3: working bitmap, 4: BGRA frame, whose
// fourth byte is left alone).
template <int Step>
void tableRows(uint8_t* base, int w, int h, int stride, const ByteTable& table)
{
    for (int y = 0; y < h; ++y) {
        uint8_t* r = base + size_t(y) * size_t(stride);
        if constexpr (Step == 3) {
            for (int i = 0; i < 3 * w; ++i) r[i] = table[r[i]];
        } else {
            for (int x = 0; x < w; ++x, r += Step) {
                r[0] = table[r[0]];
                r[1] = table[r[1]];
                r[2] = table[r[2]];
            }
        }
    }
}

// One table per channel value, one indexed by B + G + R, and one that clamps their sum.
struct SaturationTables {
    static constexpr int kClampOffset = 512;
    ByteTable first{};
    std::array<int16_t, 256> scaled{};
    std::array<int16_t, 768> grey{};
    std::array<uint8_t, 1536> clamped{};

    int amount = 0;
    bool plain = false;  // no table first and amount 0..510: the arithmetic may be done in vectors

    SaturationTables(int amountIn, const ByteTable* before)
        : amount(amountIn), plain(!before && amountIn >= 0 && amountIn <= 510)
    {
        for (int x = 0; x < 256; ++x) first[x] = before ? (*before)[x] : uint8_t(x);
        for (int x = 0; x < 256; ++x) scaled[x] = int16_t((x * amount) / 256 + kClampOffset);
        for (int sum = 0; sum < 768; ++sum) {
            const int g = sum / 3;
            grey[sum] = int16_t(g - (g * amount) / 256);
        }
        for (int v = 0; v < 1536; ++v) clamped[v] = clampByte(v - kClampOffset);
    }
};

// Four 32-bit pixels of the saturation without a table first, in 16-bit lanes: the same
// integer arithmetic as the tables (B + G + R divided by 3 through a multiply that is exact up
// to 765, products of at most 255 × 510 shifted by 8, the clamp by the saturating pack); the
// fourth byte kept.
inline __m128i saturateFourPixels(__m128i px, __m128i amount)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i noFourth = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    auto half = [&](__m128i v) {
        v = _mm_and_si128(v, noFourth);
        __m128i sum = _mm_add_epi16(v, _mm_add_epi16(_mm_srli_epi64(v, 16), _mm_srli_epi64(v, 32)));
        sum = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sum, 0), 0);
        const __m128i g = _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(int16_t(43691))), 1);
        const __m128i grey = _mm_sub_epi16(g, _mm_mulhi_epu16(_mm_slli_epi16(g, 8), amount));
        return _mm_add_epi16(_mm_mulhi_epu16(_mm_slli_epi16(v, 8), amount), grey);
    };
    const __m128i out = _mm_packus_epi16(half(_mm_unpacklo_epi8(px, zero)), half(_mm_unpackhi_epi8(px, zero)));
    const __m128i fourth = _mm_set1_epi32(int(0xFF000000u));
    return _mm_or_si128(_mm_and_si128(px, fourth), _mm_andnot_si128(fourth, out));
}

template <int Step>
void saturationRows(uint8_t* base, int w, int h, int stride, const SaturationTables& t)
{
    const __m128i amount = _mm_set1_epi16(int16_t(t.amount));
    for (int y = 0; y < h; ++y) {
        uint8_t* p = base + size_t(y) * size_t(stride);
        int x = 0;
        if constexpr (Step == 4) {
            if (t.plain)
                for (; x + 4 <= w; x += 4, p += 16)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                                     saturateFourPixels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), amount));
        }
        for (; x < w; ++x, p += Step) {
            const int c0 = t.first[p[0]], c1 = t.first[p[1]], c2 = t.first[p[2]];
            const int g = t.grey[c0 + c1 + c2];
            const uint8_t n0 = t.clamped[t.scaled[c0] + g], n1 = t.clamped[t.scaled[c1] + g],
                          n2 = t.clamped[t.scaled[c2] + g];
            p[0] = n0;
            p[1] = n1;
            p[2] = n2;
        }
    }
}

// Colour passes change each pixel on its own: row bands on all cores give the same bytes.
constexpr int kColourBandRows = 32;

template <int Step>
void tableBands(uint8_t* base, int w, int h, int stride, const ByteTable& table)
{
    forRowBands(h, kColourBandRows, [&](int first, int end) {
        tableRows<Step>(base + size_t(first) * size_t(stride), w, end - first, stride, table);
    });
}

template <int Step>
void saturationBands(uint8_t* base, int w, int h, int stride, int amount, const ByteTable* before)
{
    const SaturationTables tables(amount, before);
    forRowBands(h, kColourBandRows, [&](int first, int end) {
        saturationRows<Step>(base + size_t(first) * size_t(stride), w, end - first, stride, tables);
    });
}

}  // namespace

void applyTable(WorkBitmap& b, const ByteTable& table)
{
    tableBands<3>(b.bytes.data(), b.width, b.height, b.stride, table);
}

void applyTableBgra(uint8_t* bgra, int width, int height, int stride, const ByteTable& table)
{
    tableBands<4>(bgra, width, height, stride, table);
}

void applyLightness(WorkBitmap& b, int amount) { applyTable(b, lightnessTable(amount)); }

ByteTable composeTables(const ByteTable& first, const ByteTable& second)
{
    ByteTable t{};
    for (int x = 0; x < 256; ++x) t[x] = second[first[x]];
    return t;
}

void applySaturation(WorkBitmap& b, int amount, const ByteTable* before)
{
    saturationBands<3>(b.bytes.data(), b.width, b.height, b.stride, amount, before);
}

void applySaturationBgra(uint8_t* bgra, int width, int height, int stride, int amount,
                         const ByteTable* before)
{
    saturationBands<4>(bgra, width, height, stride, amount, before);
}

void applyMosaic(WorkBitmap& b, int n)
{
    if (n <= 0) return;
    const int w = b.width, h = b.height, half = (n + 1) / 2;
    // The sample of a block lies in the block itself or in blocks right of or below it, which
    // are filled later, so filling in reading order needs no second buffer.
    for (int top = 0; top < h; top += n) {
        const int sy = std::min(top + half, h - 1);
        const int bottom = std::min(top + n, h);
        for (int left = 0; left < w; left += n) {
            const int sx = std::min(left + half, w - 1);
            const uint8_t* s = b.pixel(sx, sy);
            const uint8_t c0 = s[0], c1 = s[1], c2 = s[2];
            const int right = std::min(left + n, w);
            for (int y = top; y < bottom; ++y) {
                uint8_t* p = b.pixel(left, y);
                for (int x = left; x < right; ++x, p += 3) {
                    p[0] = c0;
                    p[1] = c1;
                    p[2] = c2;
                }
            }
        }
    }
}

namespace {

// Rows of pixels Step bytes apart (3: working bitmap; 4: BGRA frame, fourth byte left alone).
template <int Step>
struct Rows {
    uint8_t* base;
    int width, height;
    ptrdiff_t stride;
    uint8_t* row(int y) const { return base + ptrdiff_t(y) * stride; }
};

// The middle of a 32-bit blur row, sixteen bytes at a time: the four taps summed in 16-bit
// lanes and floored by the shift, the fourth byte of each pixel kept. Returns where it stopped.
int blurFourPixelsAtATime(const uint8_t* __restrict up, const uint8_t* __restrict down,
                          uint8_t* __restrict out, int i, int end, int o)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i fourth = _mm_set1_epi32(int(0xFF000000u));
    auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    for (; i + 16 <= end; i += 16) {
        const __m128i a = load(up + i - o), b = load(up + i + o);
        const __m128i c = load(down + i - o), e = load(down + i + o);
        const __m128i low = _mm_add_epi16(
            _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
            _mm_add_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(e, zero)));
        const __m128i high = _mm_add_epi16(
            _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)),
            _mm_add_epi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(e, zero)));
        const __m128i blurred =
            _mm_packus_epi16(_mm_srli_epi16(low, 2), _mm_srli_epi16(high, 2));
        const __m128i kept = _mm_and_si128(load(out + i), fourth);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_or_si128(kept, _mm_andnot_si128(fourth, blurred)));
    }
    return i;
}

// A blur row whose source rows are other rows: no dependency inside the row.
template <int Step>
void blurRowFromOtherRows(const uint8_t* __restrict up, const uint8_t* __restrict down,
                          uint8_t* __restrict out, int w, int d)
{
    auto sample = [&](int x, int c) {
        const int l = Step * clampIndex(x - d, w - 1) + c, r = Step * clampIndex(x + d, w - 1) + c;
        return (up[l] + up[r] + down[l] + down[r]) >> 2;
    };
    const int lo = std::min(d, w), hi = std::max(lo, w - d);  // [lo, hi): no clamping needed
    for (int x = 0; x < lo; ++x)
        for (int c = 0; c < 3; ++c) out[Step * x + c] = uint8_t(sample(x, c));
    const int o = Step * d;
    int i = Step * lo;
    if constexpr (Step == 4) i = blurFourPixelsAtATime(up, down, out, i, 4 * hi, o);
    for (; i < Step * hi; ++i) {
        if (Step == 4 && (i & 3) == 3) continue;
        out[i] = uint8_t((up[i - o] + up[i + o] + down[i - o] + down[i + o]) >> 2);
    }
    for (int x = hi; x < w; ++x)
        for (int c = 0; c < 3; ++c) out[Step * x + c] = uint8_t(sample(x, c));
}

// A blur row that reads itself (top or bottom edge): literal pixel order.
template <int Step>
void blurRowInPlace(const Rows<Step>& b, int y, int d)
{
    const int w = b.width, h = b.height;
    uint8_t* up = b.row(clampIndex(y - d, h - 1));
    uint8_t* down = b.row(clampIndex(y + d, h - 1));
    uint8_t* out = b.row(y);
    for (int x = 0; x < w; ++x) {
        const int l = Step * clampIndex(x - d, w - 1), r = Step * clampIndex(x + d, w - 1);
        for (int c = 0; c < 3; ++c)
            out[Step * x + c] = uint8_t((down[r + c] + up[r + c] + down[l + c] + up[l + c]) >> 2);
    }
}

template <int Step>
void blurRow(const Rows<Step>& b, int y, int d)
{
    const int h = b.height;
    const int uy = clampIndex(y - d, h - 1), dy = clampIndex(y + d, h - 1);
    if (uy == y || dy == y) blurRowInPlace(b, y, d);
    else blurRowFromOtherRows<Step>(b.row(uy), b.row(dy), b.row(y), b.width, d);
}

// The passes d = passes..1, each in place from the top row down, run at once as a pipeline,
// one pass per thread. A pass reads row y - d after and row y + d before changing them, so the
// next pass may change row r only once this pass is done with every row up to r + d: then
// every row reads exactly what it reads with the passes one after the other.
template <int Step>
void blurPipelined(const Rows<Step>& b, int passes)
{
    const int h = b.height;
    if (passes <= 0 || h <= 0 || b.width <= 0) return;
    constexpr int kPublishEvery = 16;  // rows between two reports of a pass's progress
    std::vector<std::atomic<int>> rowsDone(static_cast<size_t>(passes));
    forEachStage(passes, [&](int stage) {
        const int d = passes - stage;
        std::atomic<int>* ahead = stage > 0 ? &rowsDone[size_t(stage - 1)] : nullptr;
        std::atomic<int>& mine = rowsDone[size_t(stage)];
        for (int y = 0; y < h; ++y) {
            if (ahead) {
                const int needed = std::min(h, y + (d + 1) + 1);
                for (int seen = ahead->load(std::memory_order_acquire); seen < needed;
                     seen = ahead->load(std::memory_order_acquire))
                    ahead->wait(seen, std::memory_order_acquire);
            }
            blurRow(b, y, d);
            if ((y + 1) % kPublishEvery == 0 || y + 1 == h) {
                mine.store(y + 1, std::memory_order_release);
                mine.notify_all();
            }
        }
    });
}

}  // namespace

void blurPass(WorkBitmap& b, int d)
{
    const Rows<3> rows{b.bytes.data(), b.width, b.height, b.stride};
    for (int y = 0; y < b.height; ++y) blurRow(rows, y, d);
}

void applyBlur(WorkBitmap& b, int passes)
{
    blurPipelined(Rows<3>{b.bytes.data(), b.width, b.height, b.stride}, passes);
}

void applyBlurBgra(uint8_t* bgra, int width, int height, int stride, int passes)
{
    blurPipelined(Rows<4>{bgra, width, height, stride}, passes);
}

namespace {

inline uint8_t sharpenValue(int centre, int sum)
{
    return clampByte((16 * centre - sum) / 8);  // trunc((256c - 16S) / 128)
}

void sharpenRowInPlace(WorkBitmap& b, int y, int d)
{
    const int w = b.width, h = b.height;
    const int rows[3] = {clampIndex(y - d, h - 1), y, clampIndex(y + d, h - 1)};
    uint8_t* out = b.row(y);
    for (int x = 0; x < w; ++x) {
        const int cols[3] = {clampIndex(x - d, w - 1), x, clampIndex(x + d, w - 1)};
        for (int c = 0; c < 3; ++c) {
            int sum = 0;
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i)
                    if (i != 1 || j != 1) sum += b.pixel(cols[i], rows[j])[c];
            out[3 * x + c] = sharpenValue(out[3 * x + c], sum);
        }
    }
}

// Rows above and below are other rows; in the row itself the left neighbour is already
// sharpened (or is the pixel itself at the left edge) and the right one is not yet.
void sharpenRowFromOtherRows(const uint8_t* __restrict up, const uint8_t* __restrict down,
                             uint8_t* cur, int w, int d, std::vector<int16_t>& partial)
{
    const int n = 3 * w, o = 3 * d;
    partial.resize(size_t(n));
    int16_t* __restrict p = partial.data();
    auto edge = [&](int x) {
        const int l = 3 * clampIndex(x - d, w - 1), r = 3 * clampIndex(x + d, w - 1), m = 3 * x;
        for (int c = 0; c < 3; ++c)
            p[m + c] = int16_t(up[l + c] + up[m + c] + up[r + c] + down[l + c] + down[m + c] +
                               down[r + c] + cur[r + c]);
    };
    const int lo = std::min(d, w), hi = std::max(lo, w - d);
    for (int x = 0; x < lo; ++x) edge(x);
    for (int i = 3 * lo; i < 3 * hi; ++i)
        p[i] = int16_t(up[i - o] + up[i] + up[i + o] + down[i - o] + down[i] + down[i + o] +
                       cur[i + o]);
    for (int x = hi; x < w; ++x) edge(x);

    for (int x = 0; x < lo; ++x) {
        const int l = 3 * clampIndex(x - d, w - 1), m = 3 * x;
        for (int c = 0; c < 3; ++c) cur[m + c] = sharpenValue(cur[m + c], p[m + c] + cur[l + c]);
    }
    for (int i = 3 * lo; i < n; ++i) cur[i] = sharpenValue(cur[i], p[i] + cur[i - o]);
}

}  // namespace

void applySharpen(WorkBitmap& b, int d)
{
    if (d <= 0) return;
    std::vector<int16_t> partial;
    const int h = b.height;
    for (int y = 0; y < h; ++y) {
        const int uy = clampIndex(y - d, h - 1), dy = clampIndex(y + d, h - 1);
        if (uy == y || dy == y) sharpenRowInPlace(b, y, d);
        else sharpenRowFromOtherRows(b.row(uy), b.row(dy), b.row(y), b.width, d, partial);
    }
}

void applyEmboss(WorkBitmap& b)
{
    const int w = b.width, h = b.height;
    if (w == 0 || h == 0) return;
    // The two bottom rows all use one pixel of the bottom row, taken before anything changes.
    const uint8_t* keep = b.pixel(std::min(1, w - 1), h - 1);
    const int k[3] = {keep[0], keep[1], keep[2]};
    for (int y = 0; y + 2 < h; ++y) {
        uint8_t* __restrict r = b.row(y);
        const uint8_t* __restrict next = b.row(y + 1);
        const int n = 3 * (w - 1);
        for (int i = 0; i < n; ++i) r[i] = uint8_t((r[i] + 255 - next[i + 3]) >> 1);
        for (int i = n; i < n + 3; ++i) r[i] = uint8_t((r[i] + 255 - next[i]) >> 1);
    }
    for (int y = std::max(0, h - 2); y < h; ++y) {
        uint8_t* p = b.row(y);
        for (int x = 0; x < w; ++x, p += 3)
            for (int c = 0; c < 3; ++c) p[c] = uint8_t((p[c] + 255 - k[c]) >> 1);
    }
}

void applyNoise(WorkBitmap& b, int amount, RandomSource& random)
{
    if (amount <= 0) return;
    const int half = amount / 2;
    const int n = b.width * 3;
    const uint64_t range = uint64_t(amount);
    RandomSource::result_type r[4];
    for (int y = 0; y < b.height; ++y) {
        uint8_t* row = b.row(y);
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            random.next4(r);
            for (int k = 0; k < 4; ++k)
                row[i + k] = clampByte(row[i + k] + int((r[k] * range) >> 32) - half);
        }
        for (; i < n; ++i) row[i] = clampByte(row[i] + random.Random(amount) - half);
    }
}

}  // namespace qv
