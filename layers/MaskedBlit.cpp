#include "layers/MaskedBlit.h"

#include "layers/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>

namespace qv {

namespace {

// A blend table entry: a's share of the difference, floored (the shift of a negative product
// floors). The blits work it out rather than look it up: the table is too large to stay in
// the nearest cache.
inline int blendShare(int a, int difference) { return (a * difference) >> 8; }

// Everything the per-pixel step looks up instead of multiplying.
struct Tables {
    BlendTable blend;
    uint8_t multiply[256][256];   // floor(S × F / 255)
    uint8_t screen[256][256];     // S + F − floor(S × F / 255)
    uint8_t exclusion[256][256];  // S + F − floor(S × F / 128)
};

const Tables& tables()
{
    static const Tables* built = [] {
        auto* t = new Tables;
        for (int a = 0; a < 256; ++a)
            for (int d = -255; d <= 255; ++d)
                t->blend.entries[a][d + 255] = int16_t(blendShare(a, d));
        for (int s = 0; s < 256; ++s)
            for (int f = 0; f < 256; ++f) {
                t->multiply[s][f] = uint8_t(s * f / 255);
                t->screen[s][f] = uint8_t(s + f - s * f / 255);
                t->exclusion[s][f] = uint8_t(s + f - s * f / 128);
            }
        return t;
    }();
    return *built;
}

// Built as the program starts, before any frame is drawn.
const bool tablesReady = (tables(), true);

template <int Mode>
[[gnu::always_inline]]
inline int sourceChannel(const Tables& t, int S, int F)
{
    if constexpr (Mode == BlendLinearDodge) return std::min(255, S + F);
    else if constexpr (Mode == BlendLinearBurn) return std::max(0, S + F - 255);
    else if constexpr (Mode == BlendMultiply) return t.multiply[S][F];
    else if constexpr (Mode == BlendScreen) return t.screen[S][F];
    else if constexpr (Mode == BlendLighten) return std::max(S, F);
    else if constexpr (Mode == BlendDarken) return std::min(S, F);
    else if constexpr (Mode == BlendExclusion) return t.exclusion[S][F];
    else if constexpr (Mode == BlendDifference) return S > F ? S - F : F - S;
    else return S;
}

// The per-pixel step on three channels: blend against the frame, lower the mask by the
// opacity's complement, add the table's share of the difference.
template <int Mode>
[[gnu::always_inline]]
inline void compositePixel(const Tables& t, uint8_t* f, const uint8_t* s, const uint8_t* m, int cut)
{
    for (int c = 0; c < 3; ++c) {
        const int F = f[c];
        const int S = sourceChannel<Mode>(t, s[c], F);
        const int a = std::max(0, m[c] - cut);
        f[c] = uint8_t(F + blendShare(a, S - F));
    }
}

inline int clampOpacity(int opacity) { return std::clamp(opacity, 0, 255); }

// Round to nearest, halves to even, without a library call: adding and removing 1.5 × 2^52
// leaves the double rounded in the default rounding mode. Exact for |x| < 2^51; larger values
// land far outside any picture and are rejected by the caller's range test either way.
inline double roundEven(double x)
{
    constexpr double magic = 6755399441055744.0;
    return (x + magic) - magic;  // IEEE arithmetic: no compiler may fold this pair away
}

struct FramePlane {
    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    ptrdiff_t stride = 0;
    // The rows a call may change: one band of the frame when the work is shared out.
    int top = 0;
    int bottom = INT32_MAX;
};

FramePlane planeOf(WorkBitmap& bitmap)
{
    return {bitmap.bytes.data(), bitmap.width, bitmap.height, bitmap.stride};
}

// A picture and mask read straight from their working bitmaps. Sources hold plain pointers
// and are copied into the loops, so that writes to the frame's bytes do not force the
// compiler to fetch them again for every pixel.
struct PlainSource {
    const uint8_t* colour;
    const uint8_t* mask;
    ptrdiff_t colourStride;
    ptrdiff_t maskStride;
    int width;
    int height;
    PlainSource(const WorkBitmap& p, const WorkBitmap& m)
        : colour(p.bytes.data()), mask(m.bytes.data()), colourStride(p.stride),
          maskStride(m.stride), width(std::min(p.width, m.width)),
          height(std::min(p.height, m.height)) {}
    const uint8_t* colourRow(int y) const { return colour + y * colourStride; }
    const uint8_t* maskRow(int y) const { return mask + y * maskStride; }
    int offset(int x) const { return x * 3; }
    int quadAround(int, int) const { return QuadMixed; }
    int clearSteps(int, int) const { return 1; }
    // Whether both bitmaps hold a row after row y, so a pixel's fourth byte can be read.
    bool roomAfter(int y) const { return y + 1 < height; }
};

// A picture repeated on a grid, read through the cell maps.
struct GridSource {
    const uint8_t* colour;
    const uint8_t* mask;
    ptrdiff_t stride;
    const int* columnOffsets;  // byte offset in the cell row of each texture column
    const int* cellRows;       // cell row of each texture row
    const uint8_t* quads;
    const uint8_t* reach;
    int cellWidth;
    int cellHeight;
    int width;
    int height;
    explicit GridSource(const TiledPicture& t)
        : colour(t.colourCell().bytes.data()), mask(t.maskCell().bytes.data()),
          stride(t.colourCell().stride), columnOffsets(t.columnMap().data()),
          cellRows(t.rowMap().data()), quads(t.quadKinds().data()),
          reach(t.clearReach().data()), cellWidth(t.cellWidth()),
          cellHeight(std::min(t.colourCell().height, t.maskCell().height)), width(t.width()),
          height(t.height()) {}
    const uint8_t* colourRow(int y) const { return colour + cellRows[y] * stride; }
    const uint8_t* maskRow(int y) const { return mask + cellRows[y] * stride; }
    int offset(int x) const { return columnOffsets[x]; }
    int quadAround(int x, int y) const { return quads[cellIndex(x, y)]; }
    bool roomAfter(int y) const { return cellRows[y] + 1 < cellHeight; }
    // Frame pixels along a row, from this one, that surely sample clear cells: j steps on, the
    // sample has moved at most j cell pixels each way and its rounding at most j + 1, so with
    // the nearest non-clear cell pixel D away the next D − 2 pixels are clear as well.
    int clearSteps(int x, int y) const { return std::max(1, reach[cellIndex(x, y)] - 1); }
    ptrdiff_t cellIndex(int x, int y) const
    {
        return ptrdiff_t(cellRows[y]) * cellWidth + columnOffsets[x] / 3;
    }
};

template <int Mode, int FrameBytes, class Source>
void maskedCore(const Source& source, const FramePlane& F, int cut, int X, int Y)
{
    const Source src = source;
    const Tables& t = tables();
    const int64_t firstColumn = std::max<int64_t>(0, -int64_t(X));
    const int64_t endColumn = std::min<int64_t>(src.width, int64_t(F.width) - X);
    if (firstColumn >= endColumn) return;
    const int64_t firstRow = std::max<int64_t>(0, int64_t(F.top) - Y);
    const int64_t endRow = std::min<int64_t>(F.height, F.bottom);
    for (int64_t j = firstRow; j < src.height; ++j) {
        const int64_t y = Y + j;
        if (y >= endRow) break;
        const uint8_t* colour = src.colourRow(int(j));
        const uint8_t* mask = src.maskRow(int(j));
        uint8_t* out = F.data + ptrdiff_t(y) * F.stride + ptrdiff_t(X + firstColumn) * FrameBytes;
        for (int64_t i = firstColumn; i < endColumn; ++i, out += FrameBytes) {
            const int o = src.offset(int(i));
            const uint8_t* m = mask + o;
            if (m[0] <= cut && m[1] <= cut && m[2] <= cut) continue;  // a = 0: nothing changes
            compositePixel<Mode>(t, out, colour + o, m, cut);
        }
    }
}

// The du interval over which lo ≤ coef × du + base ≤ hi.
bool solveInterval(double coef, double base, double lo, double hi, double& first, double& last)
{
    if (coef == 0.0) {
        if (base < lo || base > hi) return false;
        first = -HUGE_VAL;
        last = HUGE_VAL;
        return true;
    }
    double a = (lo - base) / coef;
    double b = (hi - base) / coef;
    if (a > b) std::swap(a, b);
    first = std::max(first, a);
    last = std::min(last, b);
    return first <= last;
}

// Three channels of a pixel in the low bytes of a word.
[[gnu::always_inline]]
inline uint32_t load3(const uint8_t* p)
{
    return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// The same in one read of four bytes, for pixels with a following row to read into.
[[gnu::always_inline]]
inline uint32_t load3Wide(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v & 0xFFFFFF;
}

[[gnu::always_inline]]
inline void store3(uint32_t v, uint8_t* out)
{
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
    out[2] = uint8_t(v >> 16);
}

// Every channel of a word at or below the cut (a = 0 throughout).
[[gnu::always_inline]]
inline bool allAtMost(uint32_t v, int cut)
{
    return int(v & 0xFF) <= cut && int((v >> 8) & 0xFF) <= cut && int((v >> 16) & 0xFF) <= cut;
}

// A grey pixel has the same byte in all three channels.
[[gnu::always_inline]]
inline bool isGrey(uint32_t v) { return v == (v & 0xFF) * 0x010101u; }

// The per-pixel step on samples held in words (channels in the low three bytes). A plain
// blend onto a four-byte frame pixel takes all channels at once in 16-bit lanes: the fourth
// lane's mask is 0, which leaves the frame's fourth byte as it was.
template <int Mode, int FrameBytes>
[[gnu::always_inline]]
inline void compositeWords(const Tables& t, uint8_t* f, uint32_t S, uint32_t A, int cut)
{
    if constexpr (Mode == BlendNormal && FrameBytes == 4) {
        const __m128i zero = _mm_setzero_si128();
        uint32_t frame;
        std::memcpy(&frame, f, 4);
        const __m128i F = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(frame)), zero);
        const __m128i d = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(S)), zero), F);
        const __m128i a = _mm_subs_epu16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(A)), zero),
                                         _mm_set1_epi16(short(cut)));
        // Bits 8 to 23 of the 32-bit product a × d: its floored share, which fits 16 bits.
        const __m128i share = _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epi16(a, d), 8),
                                           _mm_srli_epi16(_mm_mullo_epi16(a, d), 8));
        const __m128i sum = _mm_add_epi16(F, share);
        frame = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
        std::memcpy(f, &frame, 4);
    } else {
        uint8_t sampled[3], alpha[3];
        store3(S, sampled);
        store3(A, alpha);
        compositePixel<Mode>(t, f, sampled, alpha, cut);
    }
}

// Four byte channels as two pairs of doubles.
struct Doubles4 {
    __m128d lo, hi;
};

[[gnu::always_inline]]
inline Doubles4 widen(uint32_t v)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i x =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), zero), zero);
    return {_mm_cvtepi32_pd(x), _mm_cvtepi32_pd(_mm_shuffle_epi32(x, _MM_SHUFFLE(1, 0, 3, 2)))};
}

// top + fy × (bottom − top), rounded halves to even, on two channels.
[[gnu::always_inline]]
inline __m128d lerpRounded(__m128d p00, __m128d p10, __m128d p01, __m128d p11, __m128d fx,
                           __m128d fy)
{
    const __m128d magic = _mm_set1_pd(6755399441055744.0);
    const __m128d top = _mm_add_pd(p00, _mm_mul_pd(fx, _mm_sub_pd(p10, p00)));
    const __m128d bottom = _mm_add_pd(p01, _mm_mul_pd(fx, _mm_sub_pd(p11, p01)));
    const __m128d value = _mm_add_pd(top, _mm_mul_pd(fy, _mm_sub_pd(bottom, top)));
    return _mm_sub_pd(_mm_add_pd(value, magic), magic);
}

// Bilinear sample of four byte channels at once (the fractions may be negative, so values
// outside the four neighbours are clamped to 0..255). The same IEEE operations in the same
// order as one channel at a time in doubles: differences of bytes are exact either way.
[[gnu::always_inline]]
inline uint32_t sample4(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, __m128d fx,
                        __m128d fy)
{
    const Doubles4 a = widen(p00), b = widen(p10), c = widen(p01), d = widen(p11);
    const __m128i lo = _mm_cvttpd_epi32(lerpRounded(a.lo, b.lo, c.lo, d.lo, fx, fy));
    const __m128i hi = _mm_cvttpd_epi32(lerpRounded(a.hi, b.hi, c.hi, d.hi, fx, fy));
    const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(lo, hi), _mm_setzero_si128());
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

struct Rotation {
    double sine = 0;
    double cosine = 1;
    double offsetX = 0;  // added to sx in centred mode
    double offsetY = 0;
};

Rotation rotationFor(double angle, bool centred, int X, int Y, int W, int H, int w, int h)
{
    Rotation r;
    const double theta = angle * M_PI / 180.0;
    r.sine = std::sin(theta);
    r.cosine = std::cos(theta);
    if (centred) {
        r.offsetX = double(int64_t(X) - (int64_t(W) - w) / 2);
        r.offsetY = double(int64_t(Y) - (int64_t(H) - h) / 2);
    }
    return r;
}

// Where frame row v meets a turned picture of w × h: the frame columns first..last that can
// sample it, and the row's terms of the turn.
struct TurnedRow {
    double rowSin = 0, rowCos = 0;
    int first = 0, last = -1;
};

bool turnedRow(const Rotation& r, int v, int X, int Y, int w, int h, int frameWidth, TurnedRow& t)
{
    // A little slack around the sample ranges so that rounding in the interval arithmetic can
    // only widen the visited span; every visited pixel is still tested exactly.
    constexpr double slack = 0.01;
    const double dv = double(int64_t(v) - Y) + 0.5;
    t.rowSin = dv * r.sine;
    t.rowCos = dv * r.cosine;
    double first = -HUGE_VAL, last = HUGE_VAL;
    if (!solveInterval(r.cosine, -t.rowSin - 0.5 + r.offsetX, -0.5 - slack, w - 0.5 + slack, first, last))
        return false;
    if (!solveInterval(r.sine, t.rowCos - 0.5 + r.offsetY, -0.5 - slack, h - 0.5 + slack, first, last))
        return false;
    const double uFirst = std::max(0.0, std::floor(first + X - 0.5) - 2.0);
    const double uLast = std::min(double(frameWidth - 1), std::ceil(last + X - 0.5) + 2.0);
    if (uFirst > uLast) return false;
    t.first = int(uFirst);
    t.last = int(uLast);
    return true;
}

constexpr int kChunk = 64;

// Sample coordinates of a run of frame pixels: sx, sy as the reals give them and their
// rounded values (out-of-range values land outside any picture).
struct SampleChunk {
    alignas(16) double x[kChunk];
    alignas(16) double y[kChunk];
    alignas(16) int x0[kChunk];
    alignas(16) int y0[kChunk];
};

// Two pixels at a time with SSE2; the same IEEE operations in the same order as one at a
// time, so the values are the same to the bit.
void sampleCoordinates(SampleChunk& c, int firstU, int count, int X, double rowSin, double rowCos,
                       const Rotation& r)
{
    const __m128d cosine = _mm_set1_pd(r.cosine), sine = _mm_set1_pd(r.sine);
    const __m128d minusRowSin = _mm_set1_pd(rowSin), plusRowCos = _mm_set1_pd(rowCos);
    const __m128d half = _mm_set1_pd(0.5), offsetX = _mm_set1_pd(r.offsetX),
                  offsetY = _mm_set1_pd(r.offsetY), magic = _mm_set1_pd(6755399441055744.0);
    const __m128d limit = _mm_set1_pd(2147483647.0);
    int k = 0;
    for (; k + 1 < count; k += 2) {
        const int64_t u = int64_t(firstU) + k - X;
        const __m128d du = _mm_add_pd(_mm_set_pd(double(u + 1), double(u)), half);
        const __m128d sx = _mm_add_pd(
            _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(du, cosine), minusRowSin), half), offsetX);
        const __m128d sy = _mm_add_pd(
            _mm_sub_pd(_mm_add_pd(_mm_mul_pd(du, sine), plusRowCos), half), offsetY);
        _mm_store_pd(c.x + k, sx);
        _mm_store_pd(c.y + k, sy);
        // Rounded (halves to even) and clipped to what an int holds; values beyond stay beyond
        // any picture either way.
        const __m128d rx = _mm_min_pd(_mm_sub_pd(_mm_add_pd(sx, magic), magic), limit);
        const __m128d ry = _mm_min_pd(_mm_sub_pd(_mm_add_pd(sy, magic), magic), limit);
        const __m128i ix = _mm_cvttpd_epi32(rx), iy = _mm_cvttpd_epi32(ry);
        c.x0[k] = _mm_cvtsi128_si32(ix);
        c.x0[k + 1] = _mm_cvtsi128_si32(_mm_srli_si128(ix, 4));
        c.y0[k] = _mm_cvtsi128_si32(iy);
        c.y0[k + 1] = _mm_cvtsi128_si32(_mm_srli_si128(iy, 4));
    }
    for (; k < count; ++k) {
        const double du = double(int64_t(firstU) + k - X) + 0.5;
        c.x[k] = ((du * r.cosine - rowSin) - 0.5) + r.offsetX;
        c.y[k] = ((du * r.sine + rowCos) - 0.5) + r.offsetY;
        c.x0[k] = int(std::clamp(roundEven(c.x[k]), -2147483648.0, 2147483647.0));
        c.y0[k] = int(std::clamp(roundEven(c.y[k]), -2147483648.0, 2147483647.0));
    }
}

// Visits every frame pixel the turned picture reaches with a sample whose mask is above cut
// somewhere: put(pixel, S, A) with the sampled colour S and mask A in the low three bytes.
template <int FrameBytes, class Source, class Put>
void rotatedSamples(const Source& source, const FramePlane& F, bool centred, double angle, int cut,
                    int X, int Y, Put put)
{
    const Source src = source;
    const int w = src.width, h = src.height;
    if (w <= 0 || h <= 0 || F.width <= 0 || F.height <= 0 || !std::isfinite(angle)) return;
    const Rotation r = rotationFor(angle, centred, X, Y, F.width, F.height, w, h);
    for (int v = std::max(0, F.top); v < std::min(F.height, F.bottom); ++v) {
        TurnedRow t;
        if (!turnedRow(r, v, X, Y, w, h, F.width, t)) continue;
        const double rowSin = t.rowSin, rowCos = t.rowCos;
        uint8_t* row = F.data + ptrdiff_t(v) * F.stride;
        for (int chunkStart = t.first; chunkStart <= t.last;) {
            const int count = std::min(kChunk, t.last - chunkStart + 1);
            SampleChunk c;
            sampleCoordinates(c, chunkStart, count, X, rowSin, rowCos, r);
            int k = 0;
            for (; k < count; ++k) {
                const int sx0 = c.x0[k], sy0 = c.y0[k];
                if (unsigned(sx0) >= unsigned(w) || unsigned(sy0) >= unsigned(h)) continue;
                const int kind = src.quadAround(sx0, sy0);
                if (kind & QuadClear) {  // mask 0 all round: nothing changes here, nor for
                    k += src.clearSteps(sx0, sy0) - 1;  // the next pixels that cannot get out
                    continue;
                }
                uint8_t* out = row + ptrdiff_t(chunkStart + k) * FrameBytes;
                const int o0 = src.offset(sx0);
                const int o1 = src.offset(std::min(sx0 + 1, w - 1));
                const int sy1 = std::min(sy0 + 1, h - 1);
                const uint8_t* m0 = src.maskRow(sy0);
                const uint8_t* m1 = src.maskRow(sy1);
                const uint8_t* p0 = src.colourRow(sy0);
                const uint8_t* p1 = src.colourRow(sy1);
                const __m128d fx = _mm_set1_pd(c.x[k] - double(sx0));
                const __m128d fy = _mm_set1_pd(c.y[k] - double(sy0));
                const bool wide = src.roomAfter(sy0) && src.roomAfter(sy1);
                auto load = [wide](const uint8_t* p) { return wide ? load3Wide(p) : load3(p); };
                const uint32_t M00 = load(m0 + o0);
                uint32_t A = M00;
                if (!(kind & QuadMaskFlat)) {  // else the sample is the pixel itself
                    const uint32_t M10 = load(m0 + o1), M01 = load(m1 + o0),
                                   M11 = load(m1 + o1);
                    if ((M00 | M10 | M01 | M11) == 0) continue;  // samples to 0: a = 0
                    if (!(kind & QuadColourFlat) && isGrey(M00) && isGrey(M10) &&
                        isGrey(M01) && isGrey(M11)) {
                        // The grey mask rides in the colour's spare lane: one sample for both.
                        const uint32_t both = sample4(
                            load(p0 + o0) | M00 << 24, load(p0 + o1) | M10 << 24,
                            load(p1 + o0) | M01 << 24, load(p1 + o1) | M11 << 24, fx, fy);
                        A = (both >> 24) * 0x010101u;
                        if (allAtMost(A, cut)) continue;  // a = 0
                        put(out, both, A);
                        continue;
                    }
                    A = sample4(M00, M10, M01, M11, fx, fy);
                }
                if (allAtMost(A, cut)) continue;  // a = 0
                uint32_t S = load(p0 + o0);
                if (!(kind & QuadColourFlat)) {
                    const uint32_t P10 = load(p0 + o1), P01 = load(p1 + o0),
                                   P11 = load(p1 + o1);
                    if (S != P10 || S != P01 || S != P11) S = sample4(S, P10, P01, P11, fx, fy);
                }
                put(out, S, A);
            }
            chunkStart += k;  // past the chunk when a clear run reached beyond it
        }
    }
}

template <int Mode, int FrameBytes, class Source>
void rotatedCore(const Source& source, const FramePlane& F, bool centred, double angle, int cut,
                 int X, int Y)
{
    const Tables& t = tables();
    rotatedSamples<FrameBytes>(source, F, centred, angle, cut, X, Y,
                               [&t, cut](uint8_t* out, uint32_t S, uint32_t A) {
                                   compositeWords<Mode, FrameBytes>(t, out, S, A, cut);
                               });
}

// A grid of grey mask whose picture is one colour wherever the mask shows (text), turned:
// only the stretches of each frame row whose samples can fall on the cell rows that hold
// anything are visited, four pixels at a time. The samples are taken with the same operations
// in the same order as rotatedSamples takes them, so the bytes are the same.
struct GreyGrid {
    const uint32_t* quads;  // TiledPicture::greyQuads
    uint32_t colour;
    int cellW, cellH, inkTop, inkRows;
    explicit GreyGrid(const TiledPicture& t)
        : quads(t.greyQuads().data()), colour(t.flatColour()), cellW(t.cellWidth()),
          cellH(int(t.greyQuads().size() / size_t(std::max(1, t.cellWidth())))),
          inkTop(t.inkTop()), inkRows(t.inkRows()) {}
};

// The grey sample at frame pixel u of a row, taken exactly as rotatedSamples takes it (the
// texture's last row and column included); 0 where it falls outside.
int greySampleAt(const GridSource& src, const Rotation& r, int u, int X, double rowSin, double rowCos)
{
    const double du = double(int64_t(u) - X) + 0.5;
    const double sx = ((du * r.cosine - rowSin) - 0.5) + r.offsetX;
    const double sy = ((du * r.sine + rowCos) - 0.5) + r.offsetY;
    const double rx = roundEven(sx), ry = roundEven(sy);
    if (!(rx >= 0 && rx <= src.width - 1 && ry >= 0 && ry <= src.height - 1)) return 0;
    const int sx0 = int(rx), sy0 = int(ry);
    const int o0 = src.offset(sx0), o1 = src.offset(std::min(sx0 + 1, src.width - 1));
    const int sy1 = std::min(sy0 + 1, src.height - 1);
    const double m00 = src.maskRow(sy0)[o0], m10 = src.maskRow(sy0)[o1];
    const double m01 = src.maskRow(sy1)[o0], m11 = src.maskRow(sy1)[o1];
    const double fx = sx - rx, fy = sy - ry;
    const double top = m00 + fx * (m10 - m00);
    const double bottom = m01 + fx * (m11 - m01);
    return int(std::clamp(roundEven(top + fy * (bottom - top)), 0.0, 255.0));
}

// Calls visit(first, last) for the stretches of [uFirst, uLast], left to right, whose samples
// can fall on the grid's inked cell rows (with a pixel to spare each side).
template <class Visit>
void inkSpans(const GreyGrid& g, const Rotation& r, int X, double rowCos, int uFirst, int uLast,
              Visit visit)
{
    // Inked rows, a row's rounding and its lower neighbour to spare: t mod cellH ≤ length.
    const double length = g.inkRows + 1.0;
    const double span = double(uLast) - uFirst;
    const double slope = r.sine;
    const auto t = [&](double u) {
        return (u - X + 0.5) * slope + rowCos - 0.5 + r.offsetY - (g.inkTop - 1.0);
    };
    const double cell = g.cellH;
    const double stretches = std::abs(slope) * span / cell + 2;
    if (length + 1 >= cell || stretches > span / 8 + 2) {
        visit(uFirst, uLast);
        return;
    }
    const double t0 = t(uFirst);
    if (std::abs(slope) * span < 0.25) {
        const double at = t0 - std::floor(t0 / cell) * cell;
        if (at <= length + 0.5 || at >= cell - 0.5) visit(uFirst, uLast);
        return;
    }
    const double k0 = std::floor(t0 / cell), k1 = std::floor(t(uLast) / cell);
    const double step = slope > 0 ? 1 : -1;
    int openFirst = 0, openLast = -2;  // the stretch being gathered
    for (double k = k0; step * (k1 - k) >= 0; k += step) {
        double from = (k * cell - t0) / slope, to = (k * cell + length - t0) / slope;
        if (from > to) std::swap(from, to);
        const double a = std::max(double(uFirst), std::floor(uFirst + from) - 1);
        const double b = std::min(double(uLast), std::ceil(uFirst + to) + 1);
        if (a > b) continue;
        if (int(a) <= openLast + 1) {
            openLast = std::max(openLast, int(b));
            continue;
        }
        if (openLast >= openFirst) visit(openFirst, openLast);
        openFirst = int(a);
        openLast = int(b);
    }
    if (openLast >= openFirst) visit(openFirst, openLast);
}

// The plain blend of compositeWords on four neighbouring BGRA pixels at once: the same 16-bit
// operations on every lane. Where A is at or below cut, a is 0 and the pixel keeps its bytes.
[[gnu::target("avx2")]]
inline void blendFourNormal(uint8_t* f, __m256i colour, __m128i A, int cut)
{
    const __m256i F = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f)));
    const __m256i grey = _mm256_cvtepu8_epi16(_mm_mullo_epi32(A, _mm_set1_epi32(0x010101)));
    const __m256i a = _mm256_subs_epu16(grey, _mm256_set1_epi16(short(cut)));
    const __m256i d = _mm256_sub_epi16(colour, F);
    const __m256i share = _mm256_or_si256(_mm256_slli_epi16(_mm256_mulhi_epi16(a, d), 8),
                                          _mm256_srli_epi16(_mm256_mullo_epi16(a, d), 8));
    const __m256i sum = _mm256_add_epi16(F, share);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(f),
                     _mm_packus_epi16(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1)));
}

// Hands the grey samples of frame pixels uFrom to uTo of a row to the sink, four at a time:
// sink.four(u, A) with the samples of u to u + 3, sink.some(u, A, count) for fewer or where
// some lie on the texture's edge. A run of four samples of 0 may be passed over.
template <class Sink>
[[gnu::target("avx2")]]
void greyRowAvx2(const GreyGrid& g, const GridSource& src, const Rotation& r, int X, double rowSin,
                 double rowCos, int uFrom, int uTo, Sink& sink)
{
    const __m256d cosine = _mm256_set1_pd(r.cosine), sine = _mm256_set1_pd(r.sine);
    const __m256d minusRowSin = _mm256_set1_pd(rowSin), plusRowCos = _mm256_set1_pd(rowCos);
    const __m256d half = _mm256_set1_pd(0.5), offsetX = _mm256_set1_pd(r.offsetX),
                  offsetY = _mm256_set1_pd(r.offsetY), magic = _mm256_set1_pd(6755399441055744.0);
    const __m256d zero = _mm256_setzero_pd(), full = _mm256_set1_pd(255.0), four = _mm256_set1_pd(4.0);
    // Samples whose right and lower neighbours lie inside the texture read the packed quads.
    const __m256d lastX = _mm256_set1_pd(src.width - 2.0), lastY = _mm256_set1_pd(src.height - 2.0);
    const __m256d cellW = _mm256_set1_pd(g.cellW), cellH = _mm256_set1_pd(g.cellH);
    const __m256d perCellW = _mm256_set1_pd(1.0 / g.cellW), perCellH = _mm256_set1_pd(1.0 / g.cellH);
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m256i lanes = _mm256_set_epi64x(3, 2, 1, 0);
    const __m256i highHalves = _mm256_set_epi32(7, 5, 3, 1, 6, 4, 2, 0);
    const int64_t d = int64_t(uFrom) - X;
    __m256d du = _mm256_add_pd(_mm256_set_pd(double(d + 3), double(d + 2), double(d + 1), double(d)), half);
    for (int u = uFrom; u <= uTo; u += 4, du = _mm256_add_pd(du, four)) {
        const int count = std::min(4, uTo - u + 1);
        const __m256d sx = _mm256_add_pd(
            _mm256_sub_pd(_mm256_sub_pd(_mm256_mul_pd(du, cosine), minusRowSin), half), offsetX);
        const __m256d sy = _mm256_add_pd(
            _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(du, sine), plusRowCos), half), offsetY);
        const __m256d rx = _mm256_sub_pd(_mm256_add_pd(sx, magic), magic);
        const __m256d ry = _mm256_sub_pd(_mm256_add_pd(sy, magic), magic);
        const __m256d wanted =
            _mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_set1_epi64x(count), lanes));
        const __m256d inside = _mm256_and_pd(
            _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(rx, zero, _CMP_GE_OQ),
                                        _mm256_cmp_pd(rx, lastX, _CMP_LE_OQ)),
                          _mm256_and_pd(_mm256_cmp_pd(ry, zero, _CMP_GE_OQ),
                                        _mm256_cmp_pd(ry, lastY, _CMP_LE_OQ))),
            wanted);
        const int insideBits = _mm256_movemask_pd(inside);
        const bool allInside = insideBits == (1 << count) - 1;
        const __m256d cx = _mm256_sub_pd(
            rx, _mm256_mul_pd(cellW, _mm256_floor_pd(_mm256_mul_pd(_mm256_add_pd(rx, half), perCellW))));
        const __m256d cy = _mm256_sub_pd(
            ry, _mm256_mul_pd(cellH, _mm256_floor_pd(_mm256_mul_pd(_mm256_add_pd(ry, half), perCellH))));
        const __m256d at = _mm256_blendv_pd(zero, _mm256_add_pd(_mm256_mul_pd(cy, cellW), cx), inside);
        const __m128i keep = _mm256_castsi256_si128(
            _mm256_permutevar8x32_epi32(_mm256_castpd_si256(inside), highHalves));
        alignas(16) int32_t each[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(each), _mm256_cvttpd_epi32(at));
        const __m128i words = _mm_and_si128(
            _mm_set_epi32(int(g.quads[each[3]]), int(g.quads[each[2]]), int(g.quads[each[1]]),
                          int(g.quads[each[0]])),
            keep);
        if (allInside && _mm_testz_si128(words, words)) continue;
        const __m256d m00 = _mm256_cvtepi32_pd(_mm_and_si128(words, byteMask));
        const __m256d m10 = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(words, 8), byteMask));
        const __m256d m01 = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(words, 16), byteMask));
        const __m256d m11 = _mm256_cvtepi32_pd(_mm_srli_epi32(words, 24));
        const __m256d fx = _mm256_sub_pd(sx, rx), fy = _mm256_sub_pd(sy, ry);
        const __m256d top = _mm256_add_pd(m00, _mm256_mul_pd(fx, _mm256_sub_pd(m10, m00)));
        const __m256d bottom = _mm256_add_pd(m01, _mm256_mul_pd(fx, _mm256_sub_pd(m11, m01)));
        const __m256d value = _mm256_add_pd(top, _mm256_mul_pd(fy, _mm256_sub_pd(bottom, top)));
        const __m256d rounded = _mm256_sub_pd(_mm256_add_pd(value, magic), magic);
        // Lanes not sampled here have words of 0, so their A is 0.
        const __m128i A = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(rounded, zero), full));
        if (allInside && count == 4) {
            sink.four(u, A);
            continue;
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(each), A);
        // The texture's last row or column, or outside it: one pixel at a time.
        for (int k = 0; k < count; ++k)
            if (!(insideBits >> k & 1)) each[k] = greySampleAt(src, r, u + k, X, rowSin, rowCos);
        sink.some(u, each, count);
    }
}

// Blends grey samples onto a BGRA frame row.
template <int Mode>
struct GreyBlendSink {
    const Tables& t;
    uint8_t* row;
    uint32_t colour;
    int cut;

    [[gnu::target("avx2")]] void four(int u, __m128i A)
    {
        if constexpr (Mode == BlendNormal) {
            blendFourNormal(row + ptrdiff_t(u) * 4,
                            _mm256_cvtepu8_epi16(_mm_set1_epi32(int(colour))), A, cut);
        } else {
            alignas(16) int32_t each[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(each), A);
            some(u, each, 4);
        }
    }
    void some(int u, const int32_t* A, int count)
    {
        for (int k = 0; k < count; ++k)
            if (A[k] > cut)
                compositeWords<Mode, 4>(t, row + ptrdiff_t(u + k) * 4, colour,
                                        uint32_t(A[k]) * 0x010101u, cut);
    }
};

// Keeps every grey sample above 0 as a run word.
struct GreyRunsSink {
    PixelRuns& runs;
    int y;
    uint32_t colour;

    void four(int u, __m128i A)
    {
        alignas(16) uint32_t words[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(words),
                        _mm_or_si128(_mm_slli_epi32(A, 24), _mm_set1_epi32(int(colour))));
        const int shown = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(A, _mm_setzero_si128())));
        if (shown == 0xF) {
            runs.add(u, y, words, 4);
            return;
        }
        for (int k = 0; k < 4; ++k)
            if (shown >> k & 1) runs.add(u + k, y, words + k, 1);
    }
    void some(int u, const int32_t* A, int count)
    {
        for (int k = 0; k < count; ++k) {
            const uint32_t word = colour | uint32_t(A[k]) << 24;
            if (A[k] > 0) runs.add(u + k, y, &word, 1);
        }
    }
};

// Calls rowJob(v, uFirst, uLast) for the frame rows the turned grid reaches, with the stretch
// of each row its samples can fall on the grid's inked rows.
template <class RowJob>
void greyGridRows(const TiledPicture& T, const FramePlane& F, bool centred, double angle, int X,
                  int Y, RowJob rowJob)
{
    const GridSource src(T);
    const GreyGrid g(T);
    const int w = src.width, h = src.height;
    if (w <= 0 || h <= 0 || F.width <= 0 || F.height <= 0 || g.inkRows == 0 || !std::isfinite(angle))
        return;
    const Rotation r = rotationFor(angle, centred, X, Y, F.width, F.height, w, h);
    for (int v = std::max(0, F.top); v < std::min(F.height, F.bottom); ++v) {
        TurnedRow t;
        if (!turnedRow(r, v, X, Y, w, h, F.width, t)) continue;
        inkSpans(g, r, X, t.rowCos, t.first, t.last, [&](int a, int b) {
            rowJob(v, g, src, r, t.rowSin, t.rowCos, a, b);
        });
    }
}

template <int Mode>
void greyGridCore(const TiledPicture& T, const FramePlane& F, bool centred, double angle, int cut,
                  int X, int Y)
{
    const Tables& t = tables();
    const uint32_t colour = T.flatColour() & 0xFFFFFF;
    greyGridRows(T, F, centred, angle, X, Y,
                 [&](int v, const GreyGrid& g, const GridSource& src, const Rotation& r,
                     double rowSin, double rowCos, int a, int b) {
                     GreyBlendSink<Mode> sink{t, F.data + ptrdiff_t(v) * F.stride, colour, cut};
                     greyRowAvx2(g, src, r, X, rowSin, rowCos, a, b, sink);
                 });
}

template <int Mode>
struct GreyGridCall {
    static void run(const TiledPicture& T, const FramePlane& F, bool centred, double angle, int cut,
                    int X, int Y)
    {
        greyGridCore<Mode>(T, F, centred, angle, cut, X, Y);
    }
};

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

template <int Mode, int FrameBytes>
void runsCore(const PixelRuns& R, const FramePlane& F, int cut)
{
    const Tables& t = tables();
    const uint32_t* words = R.words();
    const int endRow = std::min({R.height(), F.height, F.bottom});
    for (int y = std::max(0, F.top); y < endRow; ++y) {
        uint8_t* row = F.data + ptrdiff_t(y) * F.stride;
        for (const PixelRuns::Run* run = R.rowBegin(y); run != R.rowEnd(y); ++run) {
            const int end = std::min(run->x + run->length, F.width);
            const uint32_t* word = words + run->at;
            for (int x = run->x; x < end; ++x, ++word) {
                const uint32_t A = (*word >> 24) * 0x010101u;
                if (allAtMost(A, cut)) continue;  // a = 0: nothing changes
                compositeWords<Mode, FrameBytes>(t, row + ptrdiff_t(x) * FrameBytes, *word & 0xFFFFFF, A, cut);
            }
        }
    }
}

template <int FrameBytes>
struct RunsCall {
    template <int Mode>
    struct At {
        static void run(const PixelRuns& R, const FramePlane& F, int cut) { runsCore<Mode, FrameBytes>(R, F, cut); }
    };
};

// Picks the instantiation for a blend mode; values outside 0..8 composite as Normal.
template <template <int> class Call, class... Args>
void byMode(int mode, Args&&... args)
{
    switch (mode) {
    case BlendLinearDodge: Call<BlendLinearDodge>::run(args...); break;
    case BlendLinearBurn: Call<BlendLinearBurn>::run(args...); break;
    case BlendMultiply: Call<BlendMultiply>::run(args...); break;
    case BlendScreen: Call<BlendScreen>::run(args...); break;
    case BlendLighten: Call<BlendLighten>::run(args...); break;
    case BlendDarken: Call<BlendDarken>::run(args...); break;
    case BlendExclusion: Call<BlendExclusion>::run(args...); break;
    case BlendDifference: Call<BlendDifference>::run(args...); break;
    default: Call<BlendNormal>::run(args...); break;
    }
}

template <int FrameBytes>
struct MaskedCall {
    template <int Mode>
    struct At {
        template <class Source>
        static void run(const Source& src, const FramePlane& F, int cut, int X, int Y)
        {
            maskedCore<Mode, FrameBytes>(src, F, cut, X, Y);
        }
    };
};

template <int FrameBytes>
struct RotatedCall {
    template <int Mode>
    struct At {
        template <class Source>
        static void run(const Source& src, const FramePlane& F, bool centred, double angle, int cut,
                        int X, int Y)
        {
            rotatedCore<Mode, FrameBytes>(src, F, centred, angle, cut, X, Y);
        }
    };
};

bool isBgraFormat(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

// A job on many pixels is shared out over row bands. Every frame pixel's result depends only on
// the pictures and that pixel, so the bands give the same bytes as one pass.
template <class Job>
void inRowBands(const FramePlane& plane, int64_t pixels, Job job)
{
    constexpr int64_t kSharedFrom = int64_t(1) << 17;  // below: waking threads costs more
    if (pixels < kSharedFrom) {
        job(plane);
        return;
    }
    forRowBands(plane.height, 16, [&](int first, int end) {
        FramePlane band = plane;
        band.top = first;
        band.bottom = end;
        job(band);
    });
}

// Runs a 32-bit frame job on the frame in place, or on an RGB32 copy written back in the
// frame's own format; pixels: about how many the job visits.
template <class Job>
void onBgraFrame(QImage& frame, int64_t pixels, Job job)
{
    if (frame.isNull()) return;
    if (isBgraFormat(frame.format())) {
        FramePlane plane{frame.bits(), frame.width(), frame.height(), frame.bytesPerLine()};
        inRowBands(plane, pixels, job);
        return;
    }
    QImage copy = frame.convertToFormat(QImage::Format_RGB32);
    FramePlane plane{copy.bits(), copy.width(), copy.height(), copy.bytesPerLine()};
    inRowBands(plane, pixels, job);
    // Back into the frame's own memory, which may belong to the caller's decoder.
    const QImage converted = copy.convertToFormat(frame.format());
    const size_t bytes = size_t(std::min(frame.bytesPerLine(), converted.bytesPerLine()));
    for (int y = 0; y < frame.height(); ++y)
        std::memcpy(frame.scanLine(y), converted.constScanLine(y), bytes);
}

int64_t frameArea(const QImage& frame) { return int64_t(frame.width()) * frame.height(); }

// What a picture placed on the frame can cover at most.
int64_t pictureArea(const WorkBitmap& P, const WorkBitmap& M, const QImage& frame)
{
    return std::min(frameArea(frame),
                    int64_t(std::min(P.width, M.width)) * std::min(P.height, M.height));
}

}  // namespace

const BlendTable& blendTable() { return tables().blend; }

int blendChannel(int mode, int S, int F)
{
    const Tables& t = tables();
    switch (mode) {
    case BlendLinearDodge: return sourceChannel<BlendLinearDodge>(t, S, F);
    case BlendLinearBurn: return sourceChannel<BlendLinearBurn>(t, S, F);
    case BlendMultiply: return sourceChannel<BlendMultiply>(t, S, F);
    case BlendScreen: return sourceChannel<BlendScreen>(t, S, F);
    case BlendLighten: return sourceChannel<BlendLighten>(t, S, F);
    case BlendDarken: return sourceChannel<BlendDarken>(t, S, F);
    case BlendExclusion: return sourceChannel<BlendExclusion>(t, S, F);
    case BlendDifference: return sourceChannel<BlendDifference>(t, S, F);
    default: return S;
    }
}

void MaskedBlit(const WorkBitmap& P, const WorkBitmap& M, WorkBitmap& F, int Mode, int Opacity,
                int X, int Y)
{
    const int opacity = clampOpacity(Opacity);
    if (opacity == 0) return;
    byMode<MaskedCall<3>::At>(Mode, PlainSource(P, M), planeOf(F), 255 - opacity, X, Y);
}

void RotatedMaskedBlit(const WorkBitmap& P, const WorkBitmap& M, WorkBitmap& F, int Mode,
                       bool Centred, double Angle, int Opacity, int X, int Y)
{
    const int opacity = clampOpacity(Opacity);
    if (opacity == 0) return;
    byMode<RotatedCall<3>::At>(Mode, PlainSource(P, M), planeOf(F), Centred, Angle, 255 - opacity,
                               X, Y);
}

void MaskedBlit(const WorkBitmap& P, const WorkBitmap& M, QImage& F, int Mode, int Opacity, int X,
                int Y)
{
    const int opacity = clampOpacity(Opacity);
    if (opacity == 0) return;
    onBgraFrame(F, pictureArea(P, M, F), [&](const FramePlane& plane) {
        byMode<MaskedCall<4>::At>(Mode, PlainSource(P, M), plane, 255 - opacity, X, Y);
    });
}

void RotatedMaskedBlit(const WorkBitmap& P, const WorkBitmap& M, QImage& F, int Mode,
                       bool Centred, double Angle, int Opacity, int X, int Y)
{
    const int opacity = clampOpacity(Opacity);
    if (opacity == 0) return;
    onBgraFrame(F, pictureArea(P, M, F), [&](const FramePlane& plane) {
        byMode<RotatedCall<4>::At>(Mode, PlainSource(P, M), plane, Centred, Angle,
                                   255 - opacity, X, Y);
    });
}

void MaskedBlit(const TiledPicture& T, QImage& F, int Mode, int Opacity, int X, int Y)
{
    const int opacity = clampOpacity(Opacity);
    if (opacity == 0 || T.width() <= 0 || T.height() <= 0) return;
    onBgraFrame(F, frameArea(F), [&](const FramePlane& plane) {
        byMode<MaskedCall<4>::At>(Mode, GridSource(T), plane, 255 - opacity, X, Y);
    });
}

void RotatedMaskedBlit(const TiledPicture& T, QImage& F, int Mode, bool Centred, double Angle,
                       int Opacity, int X, int Y)
{
    const int opacity = clampOpacity(Opacity);
    if (opacity == 0 || T.width() <= 0 || T.height() <= 0) return;
    if (!T.greyQuads().empty() && hasAvx2()) {
        onBgraFrame(F, frameArea(F), [&](const FramePlane& plane) {
            byMode<GreyGridCall>(Mode, T, plane, Centred, Angle, 255 - opacity, X, Y);
        });
        return;
    }
    onBgraFrame(F, frameArea(F), [&](const FramePlane& plane) {
        byMode<RotatedCall<4>::At>(Mode, GridSource(T), plane, Centred, Angle, 255 - opacity, X,
                                   Y);
    });
}

void RotatedMaskedBlit(const TiledPicture& T, WorkBitmap& F, int Mode, bool Centred, double Angle,
                       int Opacity, int X, int Y)
{
    const int opacity = clampOpacity(Opacity);
    if (opacity == 0 || T.width() <= 0 || T.height() <= 0) return;
    byMode<RotatedCall<3>::At>(Mode, GridSource(T), planeOf(F), Centred, Angle, 255 - opacity, X,
                               Y);
}

TiledPicture::TiledPicture(const WorkBitmap& picture, const WorkBitmap& mask, int gap,
                           int textureWidth, int textureHeight)
    : textureWidth_(std::max(0, textureWidth)), textureHeight_(std::max(0, textureHeight))
{
    const int w = std::min(picture.width, mask.width), h = std::min(picture.height, mask.height);
    gap = std::max(0, gap);
    if (w <= 0 || h <= 0) {
        textureWidth_ = textureHeight_ = 0;
        return;
    }
    const int cellW = w + gap, cellH = h + gap;
    colourCell_.resize(cellW, cellH);
    maskCell_.resize(cellW, cellH);
    for (int y = 0; y < h; ++y) {
        std::copy_n(picture.row(y), size_t(w) * 3, colourCell_.row(y));
        std::copy_n(mask.row(y), size_t(w) * 3, maskCell_.row(y));
    }
    columnMap_.resize(size_t(textureWidth_));
    for (int x = 0; x < textureWidth_; ++x) columnMap_[size_t(x)] = (x % cellW) * 3;
    rowMap_.resize(size_t(textureHeight_));
    for (int y = 0; y < textureHeight_; ++y) rowMap_[size_t(y)] = y % cellH;
    // What a sample at each cell pixel can see: its right, lower and lower-right neighbours
    // taken round the cell, as the grid repeats (at the texture's edge fewer neighbours count,
    // which keeps the answer true).
    if (size_t(cellW) * size_t(cellH) > kLargestAnalysedCell) {
        // A cell this large is drawn once at most; working out where samples may take short
        // cuts would cost more than it saves. Without the hints every sample is taken in full.
        quadKinds_.assign(size_t(cellW) * size_t(cellH), QuadMixed);
        clearReach_.assign(size_t(cellW) * size_t(cellH), 0);
        return;
    }
    auto maskAt = [&](int x, int y) { return maskCell_.pixel(x % cellW, y % cellH); };
    auto colourAt = [&](int x, int y) { return colourCell_.pixel(x % cellW, y % cellH); };
    auto same = [](const uint8_t* a, const uint8_t* b) {
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    };
    quadKinds_.assign(size_t(cellW) * size_t(cellH), QuadMixed);
    for (int y = 0; y < cellH; ++y)
        for (int x = 0; x < cellW; ++x) {
            const uint8_t* m = maskAt(x, y);
            const uint8_t* p = colourAt(x, y);
            const bool maskFlat = same(m, maskAt(x + 1, y)) && same(m, maskAt(x, y + 1)) &&
                                  same(m, maskAt(x + 1, y + 1));
            const bool colourFlat = same(p, colourAt(x + 1, y)) && same(p, colourAt(x, y + 1)) &&
                                    same(p, colourAt(x + 1, y + 1));
            uint8_t& kind = quadKinds_[size_t(y) * size_t(cellW) + size_t(x)];
            if (maskFlat && m[0] == 0 && m[1] == 0 && m[2] == 0) kind = QuadClear;
            else kind = uint8_t((maskFlat ? QuadMaskFlat : 0) | (colourFlat ? QuadColourFlat : 0));
        }
    measureClearReach(cellW, cellH);
    packGreyQuads(cellW, cellH);
}

void TiledPicture::packGreyQuads(int cellW, int cellH)
{
    greyQuads_.clear();
    std::vector<uint32_t> quads(size_t(cellW) * size_t(cellH));
    std::vector<bool> rowInked(size_t(cellH), false);
    bool coloured = false;
    uint32_t colour = 0;
    const auto grey = [&](int x, int y) {
        const uint8_t* m = maskCell_.pixel(x % cellW, y % cellH);
        return m[0] == m[1] && m[0] == m[2] ? int(m[0]) : -1;
    };
    for (int y = 0; y < cellH; ++y)
        for (int x = 0; x < cellW; ++x) {
            const int g[4] = {grey(x, y), grey(x + 1, y), grey(x, y + 1), grey(x + 1, y + 1)};
            if (g[0] < 0 || g[1] < 0 || g[2] < 0 || g[3] < 0) return;
            const uint32_t word = uint32_t(g[0]) | uint32_t(g[1]) << 8 | uint32_t(g[2]) << 16 |
                                  uint32_t(g[3]) << 24;
            if (word != 0) {
                // Where a sample can show, all four neighbours must be the one colour.
                for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
                    const uint32_t c = load3(colourCell_.pixel((x + dx) % cellW, (y + dy) % cellH));
                    if (!coloured) colour = c;
                    coloured = true;
                    if (c != colour) return;
                }
                rowInked[size_t(y)] = true;
            }
            quads[size_t(y) * size_t(cellW) + size_t(x)] = word;
        }
    greyQuads_ = std::move(quads);
    flatColour_ = colour;
    // The inked rows: all but the longest stretch of clear rows round the cell.
    int longest = 0, longestEnd = 0, clear = 0;
    for (int i = 0; i < 2 * cellH; ++i) {
        clear = rowInked[size_t(i % cellH)] ? 0 : std::min(clear + 1, cellH);
        if (clear > longest) {
            longest = clear;
            longestEnd = i + 1;
        }
    }
    inkTop_ = longestEnd % cellH;
    inkRows_ = cellH - longest;
}

void TiledPicture::measureClearReach(int cellW, int cellH)
{
    // Chessboard distance, round the cell, from each cell pixel to the nearest one that is not
    // clear (0 there, at most 255), by forward and backward sweeps until nothing changes.
    // Only a settled distance may be used to skip pixels, so without settling nothing skips.
    const size_t n = size_t(cellW) * size_t(cellH);
    clearReach_.assign(n, 255);
    for (size_t i = 0; i < n; ++i)
        if (quadKinds_[i] != QuadClear) clearReach_[i] = 0;
    auto index = [&](int x, int y) { return size_t(y) * size_t(cellW) + size_t(x); };
    auto wrapX = [&](int x) { return x < 0 ? x + cellW : x >= cellW ? x - cellW : x; };
    auto wrapY = [&](int y) { return y < 0 ? y + cellH : y >= cellH ? y - cellH : y; };
    auto relax = [&](int x, int y, const int (*neighbours)[2]) {
        uint8_t& d = clearReach_[index(x, y)];
        bool changed = false;
        for (int i = 0; i < 4; ++i) {
            const int candidate =
                clearReach_[index(wrapX(x + neighbours[i][0]), wrapY(y + neighbours[i][1]))] + 1;
            if (candidate < d) {
                d = uint8_t(candidate);
                changed = true;
            }
        }
        return changed;
    };
    static const int before[4][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    static const int after[4][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}};
    for (int round = 0; round < 64; ++round) {
        bool changed = false;
        for (int y = 0; y < cellH; ++y)
            for (int x = 0; x < cellW; ++x) changed |= relax(x, y, before);
        for (int y = cellH - 1; y >= 0; --y)
            for (int x = cellW - 1; x >= 0; --x) changed |= relax(x, y, after);
        if (!changed) return;
    }
    std::fill(clearReach_.begin(), clearReach_.end(), uint8_t(0));
}

void TiledPicture::materialise(WorkBitmap& colour, WorkBitmap& mask) const
{
    colour.resize(textureWidth_, textureHeight_);
    mask.resize(textureWidth_, textureHeight_);
    for (int y = 0; y < textureHeight_; ++y)
        for (int x = 0; x < textureWidth_; ++x) {
            const int cellRow = rowMap_[size_t(y)], offset = columnMap_[size_t(x)];
            std::copy_n(colourCell_.row(cellRow) + offset, 3, colour.pixel(x, y));
            std::copy_n(maskCell_.row(cellRow) + offset, 3, mask.pixel(x, y));
        }
}

void TurnTiledPicture(const TiledPicture& T, int W, int H, bool Centred, double Angle, int X,
                      int Y, WorkBitmap& colour, WorkBitmap& mask)
{
    colour.resize(W, H);
    mask.resize(W, H);
    if (T.width() <= 0 || T.height() <= 0) return;
    const FramePlane plane = planeOf(colour);
    uint8_t* const colourBase = colour.bytes.data();
    uint8_t* const maskBase = mask.bytes.data();
    inRowBands(plane, int64_t(W) * H, [&](const FramePlane& band) {
        // Cut 0: every sample with any mask is kept; a blit's own cut drops the rest later.
        rotatedSamples<3>(GridSource(T), band, Centred, Angle, 0, X, Y,
                          [=](uint8_t* out, uint32_t S, uint32_t A) {
                              store3(S, out);
                              store3(A, maskBase + (out - colourBase));
                          });
    });
}

bool PixelRuns::take(const WorkBitmap& colour, const WorkBitmap& mask)
{
    *this = PixelRuns();
    const int w = std::min(colour.width, mask.width), h = std::min(colour.height, mask.height);
    PixelRuns kept;
    kept.width_ = w;
    kept.height_ = h;
    kept.rowFirst_.reserve(size_t(h) + 1);
    // Short stretches of clear pixels stay inside a run: a run costs more than a few words.
    constexpr int kClearKept = 4;
    for (int y = 0; y < h; ++y) {
        kept.rowFirst_.push_back(kept.runs_.size());
        const uint8_t* m = mask.row(y);
        const uint8_t* c = colour.row(y);
        int clearSince = -1;  // the run open, and how many clear pixels end it
        for (int x = 0; x < w; ++x) {
            const uint8_t* a = m + x * 3;
            if (a[0] != a[1] || a[0] != a[2]) return false;
            if (a[0] == 0) {
                if (clearSince >= 0 && ++clearSince > kClearKept) {
                    // Close the run before its clear tail.
                    Run& run = kept.runs_.back();
                    run.length -= clearSince - 1;
                    kept.words_.resize(run.at + size_t(run.length));
                    clearSince = -1;
                } else if (clearSince >= 0) {
                    kept.words_.push_back(0);
                    ++kept.runs_.back().length;
                }
                continue;
            }
            if (clearSince < 0) kept.runs_.push_back(Run{x, 0, kept.words_.size()});
            clearSince = 0;
            const uint8_t* p = c + x * 3;
            kept.words_.push_back(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                  uint32_t(a[0]) << 24);
            ++kept.runs_.back().length;
        }
        if (clearSince > 0) {
            Run& run = kept.runs_.back();
            run.length -= clearSince;
            kept.words_.resize(run.at + size_t(run.length));
        }
    }
    kept.rowFirst_.push_back(kept.runs_.size());
    kept.words_.shrink_to_fit();
    kept.runs_.shrink_to_fit();
    *this = std::move(kept);
    return true;
}

void PixelRuns::restart(int width, int height)
{
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    runs_.clear();
    words_.clear();
    rowFirst_.clear();
}

void PixelRuns::add(int x, int y, const uint32_t* word, int count)
{
    while (rowFirst_.size() <= size_t(y)) rowFirst_.push_back(runs_.size());
    const bool inRow = runs_.size() > rowFirst_.back();
    if (inRow && runs_.back().x + runs_.back().length == x) runs_.back().length += count;
    else runs_.push_back(Run{x, count, words_.size()});
    words_.insert(words_.end(), word, word + count);
}

void PixelRuns::finish()
{
    while (rowFirst_.size() <= size_t(height_)) rowFirst_.push_back(runs_.size());
}

bool TurnTiledPictureIntoRuns(const TiledPicture& T, int W, int H, bool Centred, double Angle,
                              int X, int Y, PixelRuns& runs)
{
    if (T.greyQuads().empty() || !hasAvx2()) return false;
    runs.restart(W, H);
    const uint32_t colour = T.flatColour() & 0xFFFFFF;
    FramePlane plane{nullptr, std::max(0, W), std::max(0, H), 0};
    if (T.width() > 0 && T.height() > 0)
        greyGridRows(T, plane, Centred, Angle, X, Y,
                     [&](int v, const GreyGrid& g, const GridSource& src, const Rotation& r,
                         double rowSin, double rowCos, int a, int b) {
                         GreyRunsSink sink{runs, v, colour};
                         greyRowAvx2(g, src, r, X, rowSin, rowCos, a, b, sink);
                     });
    runs.finish();
    return true;
}

size_t PixelRuns::bytes() const
{
    return words_.size() * sizeof(uint32_t) + runs_.size() * sizeof(Run) + rowFirst_.size() * sizeof(size_t);
}

void MaskedBlit(const PixelRuns& R, QImage& F, int Mode, int Opacity)
{
    const int opacity = clampOpacity(Opacity);
    if (opacity == 0 || R.empty()) return;
    onBgraFrame(F, int64_t(R.words() ? R.bytes() / 4 : 0), [&](const FramePlane& plane) {
        byMode<RunsCall<4>::At>(Mode, R, plane, 255 - opacity);
    });
}

void RotatedMaskedBlitReference(const WorkBitmap& P, const WorkBitmap& M, WorkBitmap& F, int Mode,
                                bool Centred, double Angle, int Opacity, int X, int Y)
{
    const int opacity = clampOpacity(Opacity);
    const int cut = 255 - opacity;
    const int w = std::min(P.width, M.width), h = std::min(P.height, M.height);
    const int W = F.width, H = F.height;
    const double theta = Angle * M_PI / 180.0;
    const double sn = std::sin(theta), cs = std::cos(theta);
    const double offsetX = Centred ? double(int64_t(X) - (int64_t(W) - w) / 2) : 0.0;
    const double offsetY = Centred ? double(int64_t(Y) - (int64_t(H) - h) / 2) : 0.0;
    const Tables& t = tables();
    auto sample = [&](const WorkBitmap& B, int x0, int y0, int x1, int y1, double fx, double fy,
                      int c) {
        const double top = double(B.pixel(x0, y0)[c]) +
                           fx * double(B.pixel(x1, y0)[c] - B.pixel(x0, y0)[c]);
        const double bottom = double(B.pixel(x0, y1)[c]) +
                              fx * double(B.pixel(x1, y1)[c] - B.pixel(x0, y1)[c]);
        return int(std::clamp(std::nearbyint(top + fy * (bottom - top)), 0.0, 255.0));
    };
    for (int v = 0; v < H; ++v)
        for (int u = 0; u < W; ++u) {
            const double du = double(int64_t(u) - X) + 0.5, dv = double(int64_t(v) - Y) + 0.5;
            const double sx = ((du * cs - dv * sn) - 0.5) + offsetX;
            const double sy = ((du * sn + dv * cs) - 0.5) + offsetY;
            const double rx = std::nearbyint(sx), ry = std::nearbyint(sy);
            if (!(rx >= 0 && rx <= w - 1 && ry >= 0 && ry <= h - 1)) continue;
            const int x0 = int(rx), y0 = int(ry);
            const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
            uint8_t S[3], A[3];
            for (int c = 0; c < 3; ++c) {
                S[c] = uint8_t(sample(P, x0, y0, x1, y1, sx - rx, sy - ry, c));
                A[c] = uint8_t(sample(M, x0, y0, x1, y1, sx - rx, sy - ry, c));
            }
            uint8_t* f = F.pixel(u, v);
            for (int c = 0; c < 3; ++c) {
                const int Fc = f[c];
                const int Sc = blendChannel(Mode, S[c], Fc);
                const int a = std::max(0, A[c] - cut);
                f[c] = uint8_t(Fc + t.blend.entries[a][Sc - Fc + 255]);
            }
        }
}

}  // namespace qv
