#include "layers/CoverageRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace qv {

namespace {

// v / 255 rounded to nearest, for v in 0 .. 255 × 255.
inline uint32_t divideBy255(uint32_t v)
{
    v += 128;
    return (v + (v >> 8)) >> 8;
}

// colour (straight, not premultiplied) over a premultiplied pixel with weight a of 255: two
// channels at a time, each (colour × a + pixel × (255 − a)) / 255 rounded.
inline uint32_t blended(uint32_t pixel, uint32_t colour, uint32_t a)
{
    const uint32_t keep = 255 - a;
    auto mix = [&](uint32_t c, uint32_t d) {
        uint32_t t = c * a + d * keep + 0x00800080u;
        return ((t + ((t >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    };
    return mix(colour & 0x00ff00ffu, pixel & 0x00ff00ffu) |
           (mix((colour >> 8) & 0x00ff00ffu, (pixel >> 8) & 0x00ff00ffu) << 8);
}

// colour over a row of premultiplied pixels, each pixel with its weight (weightOf its
// coverage): four pixels at a time, with the same arithmetic as blended.
void blendRow(uint32_t* pixels, const uint8_t* coverage, int count, const uint8_t* weightOf, uint32_t colour)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(colour)), zero);
    const __m128i full = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
    const __m128i solid = _mm_set1_epi32(int(colour));
    auto mix = [&](__m128i d, __m128i w) {
        __m128i t = _mm_add_epi16(_mm_mullo_epi16(colour16, w), _mm_mullo_epi16(d, _mm_sub_epi16(full, w)));
        t = _mm_add_epi16(t, half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const uint32_t w4 = uint32_t(weightOf[coverage[i]]) | uint32_t(weightOf[coverage[i + 1]]) << 8 |
                            uint32_t(weightOf[coverage[i + 2]]) << 16 | uint32_t(weightOf[coverage[i + 3]]) << 24;
        if (w4 == 0) continue;
        if (w4 == 0xffffffffu) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), solid);
            continue;
        }
        // Each weight spread over its pixel's four channels.
        const __m128i w8 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(w4)), _mm_cvtsi32_si128(int(w4)));
        const __m128i w16 = _mm_unpacklo_epi16(w8, w8);
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        const __m128i low = mix(_mm_unpacklo_epi8(px, zero), _mm_unpacklo_epi8(w16, zero));
        const __m128i high = mix(_mm_unpackhi_epi8(px, zero), _mm_unpackhi_epi8(w16, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), _mm_packus_epi16(low, high));
    }
    for (; i < count; ++i) {
        const uint32_t weight = weightOf[coverage[i]];
        if (weight != 0) pixels[i] = blended(pixels[i], colour, weight);
    }
}

inline uint8_t coverageOf(float sum) { return uint8_t(std::min(1.0f, std::abs(sum)) * 255.0f + 0.5f); }

QPointF lerpAtY(const QPointF& a, const QPointF& b, double y)
{
    const double t = (y - a.y()) / (b.y() - a.y());
    return {a.x() + (b.x() - a.x()) * t, y};
}

}  // namespace

CoverageRaster::CoverageRaster(const QRect& frame)
    : frame_(frame), width_(std::max(0, frame.width())), height_(std::max(0, frame.height()))
{
}

void CoverageRaster::addContour(const QPointF* points, size_t count)
{
    if (count < 3) return;
    const QPointF origin = frame_.topLeft();
    for (size_t i = 0, j = count - 1; i < count; j = i++) addEdge(points[j] - origin, points[i] - origin);
}

void CoverageRaster::addLine(const std::vector<QPointF>& line, bool closed, double width)
{
    const double half = width / 2.0;
    if (!(half > 0)) return;
    std::vector<QPointF> points;
    for (const QPointF& p : line)
        if (points.empty() || p != points.back()) points.push_back(p);
    if (closed && points.size() > 2 && points.back() == points.front()) points.pop_back();
    const size_t n = points.size();
    if (n < 2) return;
    const size_t segments = closed ? n : n - 1;
    // The pen's half across each segment, on its left, and the segments' lengths.
    std::vector<QPointF> across(segments);
    std::vector<double> length(segments);
    for (size_t i = 0; i < segments; ++i) {
        const QPointF d = points[(i + 1) % n] - points[i];
        length[i] = std::hypot(d.x(), d.y());
        across[i] = QPointF(-d.y(), d.x()) * (half / length[i]);
    }
    // One side of the outline: the offset segments in order, joined with a bevel where the side
    // opens (outer) and through the line's own point where it folds (inner). The outline is then
    // exactly the segments' quads and the outer bevels, turned the same way. Where the line
    // turns a little, and its segments are long enough for each quad to hold the other's inner
    // corner, the inner side is joined straight: the small triangle that leaves out or adds
    // lies where both quads cover it. (Flattened curves under a wide pen turn a little at
    // thousands of points, and the way through the line's point crosses the pen at each.)
    auto side = [&](double sign, std::vector<QPointF>& out) {
        for (size_t i = 0; i < segments; ++i) {
            const QPointF offset = sign * across[i];
            if (i > 0 || closed) {
                const size_t before = (i + segments - 1) % segments;
                const QPointF& a = across[before];
                const double cross = (a.x() * across[i].y() - a.y() * across[i].x()) / (half * half);
                const double dot = (a.x() * across[i].x() + a.y() * across[i].y()) / (half * half);
                // cross > 0: the turn goes toward the left side, which is then the inner one.
                const bool inner = cross * sign > 0;
                const bool straight = dot > 0 && half * std::abs(cross) <= std::min(length[before], length[i]);
                if (inner && !straight) out.push_back(points[i]);
            }
            out.push_back(points[i] + offset);
            out.push_back(points[(i + 1) % n] + offset);
        }
    };
    std::vector<QPointF> outline, back;
    side(1, outline);
    side(-1, back);
    if (closed) {
        addContour(outline);
        std::reverse(back.begin(), back.end());
        addContour(back);
        return;
    }
    // Square caps: the ends pushed out along the line by half the pen.
    const QPointF startOut = (points[0] - points[1]) * (half / std::hypot(points[0].x() - points[1].x(), points[0].y() - points[1].y()));
    const QPointF endOut = (points[n - 1] - points[n - 2]) * (half / std::hypot(points[n - 1].x() - points[n - 2].x(), points[n - 1].y() - points[n - 2].y()));
    outline.front() += startOut;
    back.front() += startOut;
    outline.back() += endOut;
    back.back() += endOut;
    outline.insert(outline.end(), back.rbegin(), back.rend());
    addContour(outline);
}

// An edge in frame-relative pixels: the rows above and below the frame are cut off, and what
// lies left or right of it is pressed onto its sides, where it still winds round the same
// pixels inside.
void CoverageRaster::addEdge(QPointF a, QPointF b)
{
    const double W = width_, H = height_;
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y()) ||
        a.y() == b.y())
        return;
    if (std::max(a.y(), b.y()) <= 0 || std::min(a.y(), b.y()) >= H) return;
    if (a.y() < 0 || a.y() > H) a = lerpAtY(a, b, std::clamp(a.y(), 0.0, H));
    if (b.y() < 0 || b.y() > H) b = lerpAtY(a, b, std::clamp(b.y(), 0.0, H));
    QPointF parts[4] = {a};
    int count = 1;
    if (a.x() != b.x()) {
        double t[2] = {(0 - a.x()) / (b.x() - a.x()), (W - a.x()) / (b.x() - a.x())};
        if (t[0] > t[1]) std::swap(t[0], t[1]);
        for (double at : t)
            if (at > 0 && at < 1) parts[count++] = a + (b - a) * at;
    }
    parts[count++] = b;
    auto pressed = [&](const QPointF& p) { return QPointF(std::clamp(p.x(), 0.0, W), p.y()); };
    for (int i = 0; i + 1 < count; ++i) addEdgeInside(pressed(parts[i]), pressed(parts[i + 1]));
}

void CoverageRaster::addEdgeInside(const QPointF& from, const QPointF& to)
{
    if (from.y() == to.y()) return;
    const bool down = from.y() < to.y();
    const QPointF& a = down ? from : to;
    const QPointF& b = down ? to : from;
    edges_.push_back({float(a.x()), float(a.y()), float(b.x()), float(b.y()),
                      float((b.x() - a.x()) / (b.y() - a.y())), down ? 1.0f : -1.0f});
}

// The edge's part in rows [rowFrom, rowTo) of the band that starts at row bandTop.
void CoverageRaster::layEdge(const Edge& e, int bandTop, int rowFrom, int rowTo)
{
    const double W = width_;
    const double x0 = e.x0, y0 = e.y0, y1 = e.y1, dxdy = e.dxdy;
    for (int y = rowFrom; y < rowTo; ++y) {
        const double top = std::max(double(y), y0), bottom = std::min(y + 1.0, y1);
        if (!(bottom > top)) continue;
        const double xTop = std::clamp(x0 + dxdy * (top - y0), 0.0, W);
        const double xBottom = std::clamp(x0 + dxdy * (bottom - y0), 0.0, W);
        const float d = float(bottom - top) * e.direction;
        const double left = std::min(xTop, xBottom), right = std::max(xTop, xBottom);
        const double x0Floor = std::floor(left);
        const int i0 = int(x0Floor), i1 = int(std::ceil(right));
        const int bandRow = y - bandTop;
        float* row = band_.data() + size_t(bandRow) * size_t(width_ + 2);
        if (i1 <= i0 + 1) {
            // Within one cell: the part right of the edge's middle goes to this cell, the rest
            // of the row from the next one on.
            const float rightOfMiddle = float(0.5 * (xTop + xBottom) - x0Floor);
            row[i0] += d - d * rightOfMiddle;
            row[i0 + 1] += d * rightOfMiddle;
            touch(bandRow, i0, i0 + 1);
            continue;
        }
        // Across several cells: the first and last take a triangle, the ones between a strip
        // each of the same area.
        const double perCell = 1.0 / (right - left);
        const double x0Part = left - x0Floor;
        const double first = 0.5 * perCell * (1.0 - x0Part) * (1.0 - x0Part);
        const double x1Part = right - i1 + 1.0;
        const double last = 0.5 * perCell * x1Part * x1Part;
        row[i0] += float(d * first);
        if (i1 == i0 + 2) {
            row[i0 + 1] += float(d * (1.0 - first - last));
        } else {
            const double second = perCell * (1.5 - x0Part);
            row[i0 + 1] += float(d * (second - first));
            const float strip = float(d * perCell);
            for (int i = i0 + 2; i < i1 - 1; ++i) row[i] += strip;
            const double upToLast = second + (i1 - i0 - 3) * perCell;
            row[i1 - 1] += float(d * (1.0 - upToLast - last));
        }
        row[i1] += float(d * last);
        touch(bandRow, i0, i1);
    }
}

void CoverageRaster::touch(int bandRow, int from, int to)
{
    rowFrom_[size_t(bandRow)] = std::min(rowFrom_[size_t(bandRow)], from);
    rowTo_[size_t(bandRow)] = std::max(rowTo_[size_t(bandRow)], to);
    uint8_t* runs = runsTouched_.data() + size_t(bandRow) * size_t(runsPerRow());
    for (int run = from / kRunCells; run <= to / kRunCells; ++run) runs[run] = 1;
}

// Calls out(y, from, coverage, count) for the rows laid: coverage[i] (0 .. 255) is how much of
// pixel from + i is covered. Then forgets the edges. The rows are laid a band at a time, each band's edges into a buffer that
// stays in the cache: edges cross many rows, and a buffer of the whole frame would be read
// from memory at each.
template <class PixelOut>
void CoverageRaster::sweep(PixelOut&& out)
{
    // The edges in the order of the band where they start.
    const int bands = (height_ + kBandRows - 1) / kBandRows;
    std::vector<uint32_t> firstOfBand(size_t(bands) + 1, 0);
    for (const Edge& e : edges_) ++firstOfBand[size_t(int(e.y0) / kBandRows) + 1];
    for (int b = 0; b < bands; ++b) firstOfBand[size_t(b) + 1] += firstOfBand[size_t(b)];
    std::vector<uint32_t> order(edges_.size());
    {
        std::vector<uint32_t> next(firstOfBand.begin(), firstOfBand.end() - 1);
        for (uint32_t i = 0; i < edges_.size(); ++i) order[next[size_t(int(edges_[i].y0) / kBandRows)]++] = i;
    }
    band_.assign(size_t(width_ + 2) * kBandRows, 0.0f);
    rowFrom_.assign(kBandRows, width_ + 2);
    rowTo_.assign(kBandRows, -1);
    coverage_.resize(size_t(width_));
    runsTouched_.assign(size_t(runsPerRow()) * kBandRows, 0);
    std::vector<uint32_t> active;
    for (int b = 0; b < bands; ++b) {
        const int bandTop = b * kBandRows, bandEnd = std::min(height_, bandTop + kBandRows);
        active.insert(active.end(), order.begin() + firstOfBand[size_t(b)], order.begin() + firstOfBand[size_t(b) + 1]);
        size_t kept = 0;
        for (const uint32_t i : active) {
            const Edge& e = edges_[i];
            const int from = std::max(bandTop, int(std::floor(e.y0)));
            const int to = std::min(bandEnd, int(std::ceil(e.y1)));
            layEdge(e, bandTop, from, to);
            if (e.y1 > bandEnd) active[kept++] = i;
        }
        active.resize(kept);
        for (int y = bandTop; y < bandEnd; ++y) {
            const int bandRow = y - bandTop;
            const int from = rowFrom_[size_t(bandRow)], to = rowTo_[size_t(bandRow)];
            if (from > to) continue;
            float* row = band_.data() + size_t(bandRow) * size_t(width_ + 2);
            // Past the last cell touched the sum is back to nothing: every contour is closed.
            const int last = std::min(to, width_ - 1);
            uint8_t* runs = runsTouched_.data() + size_t(bandRow) * size_t(runsPerRow());
            uint8_t* coverage = coverage_.data();
            float sum = 0;
            int stretch = -1;  // where the pixels handed out next begin
            for (int run = from / kRunCells; from <= last && run <= last / kRunCells; ++run) {
                const int start = std::max(from, run * kRunCells), end = std::min(last + 1, (run + 1) * kRunCells);
                if (runs[run]) {
                    for (int x = start; x < end; ++x) {
                        sum += row[x];
                        coverage[x] = coverageOf(sum);
                    }
                } else {
                    const uint8_t a = coverageOf(sum);
                    if (a == 0) {
                        if (stretch >= 0) out(y, stretch, coverage + stretch, start - stretch);
                        stretch = -1;
                        continue;
                    }
                    std::memset(coverage + start, a, size_t(end - start));
                }
                if (stretch < 0) stretch = start;
            }
            if (stretch >= 0) out(y, stretch, coverage + stretch, last + 1 - stretch);
            std::fill(row + from, row + to + 1, 0.0f);
            std::memset(runs + from / kRunCells, 0, size_t(to / kRunCells - from / kRunCells + 1));
            rowFrom_[size_t(bandRow)] = width_ + 2;
            rowTo_[size_t(bandRow)] = -1;
        }
    }
    edges_.clear();
}

void CoverageRaster::paint(QPainter& p, const QColor& colour)
{
    if (empty()) return;
    const uint32_t alpha = uint32_t(colour.alpha());
    const uint32_t straight = 0xff000000u | (colour.rgb() & 0xffffffu);
    // The colour's weight at each coverage.
    uint8_t weightOf[256];
    for (uint32_t a = 0; a < 256; ++a) weightOf[a] = uint8_t(divideBy255(a * alpha));
    QPaintDevice* device = p.device();
    QImage* image = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    const bool inPlace = image && !p.hasClipping() && p.transform().isIdentity() &&
                         p.compositionMode() == QPainter::CompositionMode_SourceOver &&
                         (image->format() == QImage::Format_RGB32 ||
                          image->format() == QImage::Format_ARGB32_Premultiplied) &&
                         image->rect().contains(frame_);
    if (inPlace) {
        uchar* bits = image->bits();
        const qsizetype stride = image->bytesPerLine();
        const int left = frame_.left(), top = frame_.top();
        sweep([&](int y, int from, const uint8_t* coverage, int count) {
            blendRow(reinterpret_cast<uint32_t*>(bits + (top + y) * stride) + left + from, coverage, count, weightOf,
                     straight);
        });
        return;
    }
    // Through a picture of the rows laid, premultiplied, put over with the painter.
    double topEdge = height_, bottomEdge = 0;
    for (const Edge& e : edges_) {
        topEdge = std::min(topEdge, double(e.y0));
        bottomEdge = std::max(bottomEdge, double(e.y1));
    }
    const int top = int(topEdge);
    QImage band(width_, std::max(1, int(std::ceil(bottomEdge)) - top), QImage::Format_ARGB32_Premultiplied);
    band.fill(0);
    sweep([&](int y, int from, const uint8_t* coverage, int count) {
        uint32_t* pixels = reinterpret_cast<uint32_t*>(band.scanLine(y - top)) + from;
        for (int i = 0; i < count; ++i) pixels[i] = blended(0, straight, weightOf[coverage[i]]);
    });
    p.drawImage(QPoint(frame_.left(), frame_.top() + top), band);
}

}  // namespace qv
