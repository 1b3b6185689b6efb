/*
 * Draws text as antialiased glyph outlines. OutlineFont takes outlines at a fixed reference pixel
 * size and scales them to the requested cell height; the renderer places them with its angle and
 * scale, rasterises them into Alpha8 masks and blends those over 32-bit images. Straight lines go
 * through lineCoverage, which snaps the position to a quarter pixel and reuses a mask whenever
 * every setting in its key repeats. drawOnPath spreads grapheme clusters along a fixed-point
 * polyline by arc length. The font's run and coverage caches are mutable hashes, emptied once a
 * count or byte budget is passed, so a returned reference lasts only until a later insertion
 * empties them.
 */
#include "layers/TextServices.h"

#include "layers/PolygonClip.h"
#include "layers/TextLayerGeometry.h"

#include <QDataStream>
#include <QFontDatabase>
#include <QIODevice>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTextBoundaryFinder>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>

namespace qv {

namespace {

// Outlines are taken at this size and scaled, so that any fractional size is exact.
constexpr int kReferencePixels = 512;
// Face used whenever hasOutlines rejects the requested one; the font's cell scaling is then
// measured on this face instead.
const QString kFallbackFace = QStringLiteral("Arial");

int roundToInt(double v) { return roundedInt(v); }

// v / 255 rounded to nearest, exact for 0 ≤ v ≤ 255 × 255.
inline int div255(int v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// Source over a pixel whose colour is not premultiplied by its alpha, without rounding in
// between: each channel is the alpha-weighted mean of source and destination.
void blendStraight(uint8_t* pixel, const int* source, int a)
{
    // With a = 128 over an opaque pixel: destinationWeight = 255 × 127 = 32385, total = 32640 +
    // 32385 = 65025 = 255², so the result stays opaque and each channel is (source × 32640 +
    // destination × 32385 + 32512) / 65025.
    const int destinationWeight = pixel[3] * (255 - a);
    const int total = a * 255 + destinationWeight;  // the result's alpha × 255
    // Zero only when a is 0 and the destination is fully transparent; the pixel is then left as it
    // is, which also avoids dividing by zero.
    if (total == 0) return;
    for (int c = 0; c < 3; ++c)
        pixel[c] = uint8_t((source[c] * a * 255 + pixel[c] * destinationWeight + total / 2) / total);
    // total is at most a × 255 + 255 × (255 − a) = 255², so div255 is exact here.
    pixel[3] = uint8_t(div255(total));
}

// Glyph positions are kept to a quarter pixel: far below what the eye can tell on video, and
// text moved by keys then meets at most 16 placements per line, whose coverage is reused.
constexpr int kSubpixels = 4;
// Half the side of the square, centred on the snapped position, to which lineCoverage limits
// rasterisation of a line that lies wholly inside the picture.
constexpr double kLineReach = 4096;
struct Snapped {
    int whole;
    int steps;
};
// Splits v into whole pixels and quarter steps 0..3, the whole part rounded down so that steps
// never go negative. 10.3 gives 41 steps, whole 10, steps 1 (10.25); −0.3 gives −1 step, whole −1,
// steps 3 (−0.25).
Snapped snapped(double v)
{
    // nearbyint follows the current rounding mode, by default to nearest even, so 10.125 (40.5
    // steps) becomes 40 steps.
    const double steps = std::nearbyint(v * kSubpixels);
    const double whole = std::floor(steps / kSubpixels);
    return {int(whole), int(steps - whole * kSubpixels)};
}

// Outlines reaching further than this beyond a mask are cut before they are rasterised.
constexpr double kCutMargin = 8192;

// Antialiased coverage of a path, white on an Alpha8 mask just large enough; penWidth > 0
// strokes the contours instead of filling them.
// Coverage is kept to limit: the part of the outlines that can reach the picture.
OutlineFont::Coverage rasterised(const QPainterPath& path, int penWidth, const QRectF& limit)
{
    QRectF box = path.boundingRect();
    if (path.isEmpty() || !box.isValid()) return {};
    // The whole pen width is added on each side, more than the half width a round-capped stroke
    // reaches.
    if (penWidth > 0) box.adjust(-penWidth, -penWidth, penWidth, penWidth);
    const QRectF whole = box;
    // limit is in the path's own coordinates; whatever lies outside it is never rasterised.
    box = box.intersected(limit);
    if (box.isEmpty()) return {};
    // One spare pixel on each side keeps antialiased edges inside the mask. A box from 3.2 to 10.7
    // gives origin 2 and width ceil(10.7) − 2 + 2 = 11, so columns 2..12.
    const QPoint origin(int(std::floor(box.left())) - 1, int(std::floor(box.top())) - 1);
    const QSize size(int(std::ceil(box.right())) - origin.x() + 2,
                     int(std::ceil(box.bottom())) - origin.y() + 2);
    QImage mask(size, QImage::Format_Alpha8);
    mask.fill(0);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-origin);
    // Outlines that stay within 8192 pixels of the mask are drawn directly; only larger ones pay
    // for the clip.
    if (!QRectF(origin, size).adjusted(-kCutMargin, -kCutMargin, kCutMargin, kCutMargin).contains(whole)) {
        // Outlines far larger than the mask: cut them to it first, or the rasteriser spends
        // its time on what is never seen.
        const QRectF keep = QRectF(origin, size).adjusted(-2, -2, 2, 2);
        QPainterPath area = path;
        if (penWidth > 0) {
            // The stroke is turned into an area first so that clipping cuts the same shape the pen
            // would paint.
            QPainterPathStroker stroker(QPen(Qt::white, penWidth, Qt::SolidLine, Qt::RoundCap,
                                             Qt::RoundJoin));
            area = stroker.createStroke(path);
            // Pieces of a stroke overlap one another; winding fill keeps those overlaps covered
            // instead of leaving holes.
            area.setFillRule(Qt::WindingFill);
        }
        painter.fillPath(clippedFillPath(area, keep), Qt::white);
    } else if (penWidth > 0)
        painter.strokePath(path, QPen(Qt::white, penWidth, Qt::SolidLine, Qt::RoundCap,
                                      Qt::RoundJoin));
    else
        painter.fillPath(path, Qt::white);
    // origin is in the path's coordinates; callers add it to the position the path was placed at.
    return {mask, origin};
}

// Brings any whole angle into −180..180; C++ % keeps the dividend's sign. 540 → 180, −190 → 170,
// 181 → −179.
double normalisedDegrees(int64_t degrees)
{
    int64_t a = degrees % 360;
    if (a > 180) a -= 360;
    if (a < -180) a += 360;
    return double(a);
}

// Maps a run (baseline origin, reference pixels) by scaling first, then turning, then moving it to
// (x, y).
QTransform placement(double x, double y, double angle, double sx, double sy)
{
    QTransform t;
    t.translate(x, y);
    t.rotate(-angle);  // Qt turns clockwise on a y-down surface
    t.scale(sx, sy);
    return t;
}

// Grapheme clusters, so that a base letter and its marks travel together along a path.
QStringList characters(const QString& line)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    int start = 0;
    // Each boundary closes one cluster; the loop ends when toNextBoundary returns −1 past the end
    // of the line.
    while (finder.toNextBoundary() != -1) {
        const int end = finder.position();
        // Skips empty pieces so that no empty cluster takes a place on the path.
        if (end > start) out << line.mid(start, end - start);
        start = end;
    }
    return out;
}

// Converts the fixed points to doubles once and keeps cumulative arc lengths, so that at finds its
// piece by binary search.
struct PathWalker {
    std::vector<QPointF> points;
    std::vector<double> lengths;  // cumulative, lengths[0] = 0

    explicit PathWalker(const FixedPolyline& path)
    {
        for (const FixedPoint& p : path) points.emplace_back(fromFixed(p.x), fromFixed(p.y));
        lengths.push_back(0);
        for (size_t i = 1; i < points.size(); ++i) {
            const QPointF d = points[i] - points[i - 1];
            lengths.push_back(lengths.back() + std::hypot(d.x(), d.y()));
        }
    }
    // lengths always holds at least the leading 0, even for an empty path.
    double total() const { return lengths.back(); }

    // Point and direction (degrees, y-down) at arc length s, clamped to the path.
    void at(double s, QPointF& point, double& direction) const
    {
        direction = 0;
        if (points.size() < 2) {
            point = points.empty() ? QPointF() : points.front();
            return;
        }
        s = std::clamp(s, 0.0, total());
        // First index whose cumulative length exceeds s, which is the end of the piece holding s.
        // With lengths {0, 5, 12}: s = 7 gives i = 2 and t = 2/7; s = 12 gives 3, clamped to 2
        // with t = 1; s = 0 gives 1.
        size_t i = size_t(std::upper_bound(lengths.begin(), lengths.end(), s) - lengths.begin());
        i = std::clamp<size_t>(i, 1, points.size() - 1);
        // Skip back over zero-length pieces so that the direction is defined.
        size_t j = i;
        while (j > 1 && lengths[j] == lengths[j - 1]) --j;
        // piece is 0 only when the clamp brought i back onto zero-length pieces at the end. With
        // lengths {0, 5, 5} and s = 5, i becomes 2 and the point is points[1], while j steps back
        // to 1 so that the direction comes from the first piece.
        const double piece = lengths[i] - lengths[i - 1];
        const double t = piece > 0 ? (s - lengths[i - 1]) / piece : 0;
        point = points[i - 1] + (points[i] - points[i - 1]) * t;
        const QPointF d = points[j] - points[j - 1];
        // Degrees on a y-down surface, the sense QTransform::rotate uses, so drawOnPath can pass
        // it on unchanged; a path whose points all coincide keeps direction 0.
        if (d.x() != 0 || d.y() != 0) direction = std::atan2(d.y(), d.x()) * 180.0 / M_PI;
    }
};

}  // namespace

// 1.5 becomes 98304. Infinities clamp to the int32 range.
int32_t toFixed(double value)
{
    // Saturates: points far off the frame stay far off instead of wrapping round.
    constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    const double fixed = std::nearbyint(value * 65536.0);
    // Only NaN compares unequal to itself; it maps to 0.
    if (!(fixed == fixed)) return 0;
    return int32_t(std::clamp(fixed, lo, hi));
}

// Exact: every int32 is a double, and dividing by a power of two loses nothing.
double fromFixed(int32_t value) { return value / 65536.0; }

FixedPolyline arcPoints(const QRectF& rect, double fromDegrees, double toDegrees)
{
    // fmod leaves a value in (−360, 360); anything not positive gains 360, so equal angles give a
    // full turn and 350° to 10° gives a sweep of 20°.
    double sweep = std::fmod(toDegrees - fromDegrees, 360.0);
    if (sweep <= 0) sweep += 360.0;
    const double cx = (rect.left() + rect.right()) / 2, cy = (rect.top() + rect.bottom()) / 2;
    const double rx = (rect.right() - rect.left()) / 2, ry = (rect.bottom() - rect.top()) / 2;
    // The larger semi-axis sets the segment count, so the flatter side only gets more points than
    // it needs.
    const double radius = std::max(std::abs(rx), std::abs(ry));
    // About two pixels per segment.
    const int segments =
        std::clamp(int(std::ceil(sweep * M_PI / 180.0 * radius / 2.0)), 8, 4096);
    FixedPolyline points;
    // Both ends are included, so segments + 1 points. A full circle of radius 100 has 360 × π /
    // 180 × 100 / 2 ≈ 314.2, so 315 segments of about two pixels.
    points.reserve(size_t(segments) + 1);
    for (int k = 0; k <= segments; ++k) {
        const double a = (fromDegrees + sweep * k / segments) * M_PI / 180.0;
        // y is subtracted because the frame grows downwards; 0° is (cx + rx, cy), and rising
        // angles run counter-clockwise on screen.
        points.push_back({toFixed(cx + rx * std::cos(a)), toFixed(cy - ry * std::sin(a))});
    }
    return points;
}

void reversePoints(FixedPolyline& points) { std::reverse(points.begin(), points.end()); }

void offsetPoints(FixedPolyline& points, double dx, double dy)
{
    // The offset is converted once; the sum is taken in 64 bits and clamped, so points near the
    // int32 limits saturate instead of wrapping.
    const int64_t fx = toFixed(dx), fy = toFixed(dy);
    const auto moved = [](int32_t v, int64_t by) {
        return int32_t(std::clamp<int64_t>(v + by, std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max()));
    };
    for (FixedPoint& p : points) {
        p.x = moved(p.x, fx);
        p.y = moved(p.y, fy);
    }
}

void turnPoints(FixedPolyline& points, double cx, double cy, double degrees)
{
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    for (FixedPoint& p : points) {
        const double dx = fromFixed(p.x) - cx, dy = fromFixed(p.y) - cy;
        // With 90° about the centre, a point one pixel to the right (dx 1, dy 0) goes to (cx, cy −
        // 1), one pixel above: counter-clockwise on the frame.
        p = {toFixed(cx + dx * c + dy * s), toFixed(cy - dx * s + dy * c)};
    }
}

bool OutlineFont::hasOutlines(const QString& face)
{
    if (face.trimmed().isEmpty()) return false;
    // Matched case-insensitively against installed families, and scalability is asked with the
    // installed spelling of the name.
    const QStringList families = QFontDatabase::families();
    const auto found = std::find_if(families.begin(), families.end(), [&](const QString& f) {
        return f.compare(face, Qt::CaseInsensitive) == 0;
    });
    return found != families.end() && QFontDatabase::isScalable(*found);
}

OutlineFont::OutlineFont(const QString& face, int cellHeight, bool bold, bool italic)
    : requestedFace_(face), cellHeight_(cellHeight), bold_(bold), italic_(italic)
{
    // The fallback face is used when the requested one is blank, not installed or not scalable.
    reference_.setFamily(hasOutlines(face) ? face : kFallbackFace);
    reference_.setPixelSize(kReferencePixels);
    reference_.setBold(bold);
    reference_.setItalic(italic);
    reference_.setHintingPreference(QFont::PreferNoHinting);
    // Outlines only, unhinted, so that scaling the reference size gives the same shapes at any
    // size.
    reference_.setStyleStrategy(QFont::StyleStrategy(QFont::ForceOutline | QFont::PreferQuality));
    const QFontMetricsF metrics(reference_);
    ascent_ = metrics.ascent();
    const double cell = metrics.ascent() + metrics.descent();
    // Frame pixels per reference pixel: cellHeight over the reference ascent + descent. If ascent
    // + descent were 570 with cellHeight 57, unit would be 0.1 and emPixels 51.2. A non-positive
    // cell or height gives 0, which shrinks every outline to nothing.
    unit_ = (cell > 0 && cellHeight > 0) ? cellHeight / cell : 0.0;
    emPixels_ = kReferencePixels * unit_;
}

// Compares the requested face, not the resolved family, so a font that fell back still matches the
// name it was asked for.
bool OutlineFont::matches(const QString& face, int cellHeight, bool bold, bool italic) const
{
    return face == requestedFace_ && cellHeight == cellHeight_ && bold == bold_ &&
           italic == italic_;
}

const OutlineFont::Run& OutlineFont::run(const QString& text, int spacing) const
{
    // The NUL keeps spacing and text apart: spacing 1 with "2x" and spacing 12 with "x" give
    // different keys.
    const QString key = QString::number(spacing) + QChar(0) + text;
    auto it = runs_.constFind(key);
    if (it != runs_.constEnd()) return *it;
    // Lines change rarely; when they do, start over rather than grow.
    if (runs_.size() > 4096 || runBytes_ > kRunBudgetBytes) {
        runs_.clear();
        runBytes_ = 0;
    }
    QFont font = reference_;
    // Letter spacing is given in reference pixels: 2 frame pixels at unit 0.1 become 20.
    if (spacing != 0 && unit_ > 0) font.setLetterSpacing(QFont::AbsoluteSpacing, spacing / unit_);
    Run run;
    if (!text.isEmpty()) {
        // addText puts the baseline at y = 0, so glyph tops have negative y.
        run.path.addText(0, 0, font, text);
        run.path.setFillRule(Qt::WindingFill);
        run.advance = QFontMetricsF(font).horizontalAdvance(text);
        // bounds stays empty for blank text; measuredBox and lineCoverage rely on that.
        if (!run.path.isEmpty()) run.bounds = run.path.boundingRect();
    }
    // A size estimate: path elements, key characters and a fixed 64 bytes for each entry.
    runBytes_ += size_t(run.path.elementCount()) * sizeof(QPainterPath::Element) +
                 size_t(key.size()) * sizeof(QChar) + 64;
    return *runs_.insert(key, run);
}

const OutlineFont::Coverage* OutlineFont::findCoverage(const QByteArray& key) const
{
    auto it = coverages_.constFind(key);
    // The pointer stays valid only until a later keepCoverage empties the hash.
    return it != coverages_.constEnd() ? &*it : nullptr;
}

const OutlineFont::Coverage& OutlineFont::keepCoverage(const QByteArray& key,
                                                       Coverage coverage) const
{
    // Moving text: start over now and then.
    if (coverages_.size() >= 128 || coverageBytes_ > kCoverageBudgetBytes) {
        coverages_.clear();
        coverageBytes_ = 0;
    }
    coverageBytes_ += size_t(coverage.mask.sizeInBytes()) + size_t(key.size());
    return *coverages_.insert(key, std::move(coverage));
}

// normalisedDegrees yields a whole number, so the int conversion loses nothing.
void TextRenderer::setAngle(int64_t degrees) { angle_ = int(normalisedDegrees(degrees)); }

void TextRenderer::setScale(double x, double y)
{
    scaleX_ = std::clamp(x, 0.001, 200.0);
    scaleY_ = std::clamp(y, 0.001, 200.0);
}

void TextRenderer::setSpacing(int pixels) { spacing_ = std::clamp(pixels, -5, 20); }

// Without a measure, a box so large it covers every picture.
QRectF TextRenderer::lineReach(double, double, const QString&, const OutlineFont&, int)
{
    constexpr double far = 1e300;
    return QRectF(QPointF(-far, -far), QPointF(far, far));
}

double TextRenderer::pathReach(const QString&, const OutlineFont&)
{
    return std::numeric_limits<double>::infinity();
}

QRectF OutlineTextRenderer::measuredBox(const QString& line, const OutlineFont& font) const
{
    if (line.isEmpty()) return {};
    const OutlineFont::Run& run = font.run(line, spacing());
    // emPixels is kReferencePixels × unit, so this is the font's frame pixels per reference pixel.
    const double unit = font.emPixels() / kReferencePixels;
    const QTransform t = placement(0, 0, angle(), unit * scaleX(), unit * scaleY());
    if (run.bounds.isEmpty()) {
        // The frame ascent converted back to reference pixels, since t scales again; blanks
        // measure as a box from the baseline up by the ascent over the advance.
        const double ascent = font.ascentPixels() / unit;
        return t.mapRect(QRectF(0, -ascent, run.advance, ascent));
    }
    // Unrotated, the mapped bounds are exact; when turned, mapping the path gives a tighter box
    // than the box of a turned rectangle.
    if (angle() == 0) return t.mapRect(run.bounds);
    return t.map(run.path).boundingRect();
}

int OutlineTextRenderer::textHeight(const QString& line, const OutlineFont& font)
{
    return roundToInt(measuredBox(line, font).height());
}

int OutlineTextRenderer::textWidth(const QString& line, const OutlineFont& font)
{
    return roundToInt(measuredBox(line, font).width());
}

int OutlineTextRenderer::textDescent(const QString& line, const OutlineFont& font)
{
    const QRectF box = measuredBox(line, font);
    if (box.isEmpty()) return 0;
    // box.bottom is below the baseline at y = 0, so its ceiling is how far the glyphs descend;
    // lines entirely above the baseline give 0.
    return std::max(0, roundedInt(std::ceil(box.bottom())));
}

QPainterPath OutlineTextRenderer::placedOutline(double x, double y, const QString& line,
                                                const OutlineFont& font) const
{
    if (line.isEmpty()) return {};
    const OutlineFont::Run& run = font.run(line, spacing());
    const double unit = font.emPixels() / kReferencePixels;
    return placement(x, y, angle(), unit * scaleX(), unit * scaleY()).map(run.path);
}

const OutlineFont::Coverage& OutlineTextRenderer::lineCoverage(const QRect& area, double x,
                                                               double y, const QString& line,
                                                               const OutlineFont& font,
                                                               int penWidth, QPoint& at) const
{
    // An empty coverage with a null mask; compositeCoverage returns at once on it.
    static const OutlineFont::Coverage nothing;
    const Snapped sx = snapped(x), sy = snapped(y);
    at = QPoint(sx.whole, sy.whole);
    // The fraction in quarters (0, 0.25, 0.5, 0.75); the whole part is added back only when
    // compositing.
    const double subX = sx.steps / double(kSubpixels), subY = sy.steps / double(kSubpixels);
    // Where the line can reach, and what of the picture it is drawn on, both relative to at.
    const OutlineFont::Run& run = font.run(line, spacing());
    const double unit = font.emPixels() / kReferencePixels;
    // Bounds of the placed line relative to at, with the pen width and two pixels of margin.
    const QRectF reach =
        placement(subX, subY, angle(), unit * scaleX(), unit * scaleY())
            .mapRect(run.bounds)
            .adjusted(-penWidth - 2, -penWidth - 2, penWidth + 2, penWidth + 2);
    const QRectF visible = QRectF(area).translated(-QPointF(at));
    if (!reach.intersects(visible)) return nothing;
    // A line reaches at most this far from where it starts.
    const QRectF lineReach(-kLineReach, -kLineReach, 2 * kLineReach, 2 * kLineReach);
    // When part of the line falls outside the picture, the mask is clipped to it, and the visible
    // rectangle joins the key so that a clipped mask is not reused for a different area.
    const bool cut = !visible.contains(reach);
    QByteArray key;
    QDataStream out(&key, QIODevice::WriteOnly);
    // Every setting that changes the mask; position enters only through its quarter steps, so
    // moving a line by whole pixels reuses its mask. The cache belongs to the font, so face and
    // size need not be in the key.
    out << qint8(penWidth > 0 ? 'S' : 'F') << qint32(penWidth) << qint32(spacing())
        << qint32(angle()) << scaleX() << scaleY() << qint32(sx.steps)
        << qint32(sy.steps) << line;
    if (cut) out << visible;
    if (const OutlineFont::Coverage* known = font.findCoverage(key)) return *known;
    const QPainterPath path = placedOutline(subX, subY, line, font);
    // A line that lies wholly inside the picture is rasterised within ±4096 pixels of at.
    return font.keepCoverage(key, rasterised(path, penWidth, cut ? visible : lineReach));
}

void OutlineTextRenderer::drawText(QImage& target, double x, double y, const QString& line,
                                   const OutlineFont& font, const QColor& colour)
{
    if (colour.alpha() == 0 || line.isEmpty()) return;
    QPoint at;
    const OutlineFont::Coverage& c = lineCoverage(target.rect(), x, y, line, font, 0, at);
    // The mask's origin is relative to the whole-pixel position, so their sum is its top-left
    // pixel on the target.
    compositeCoverage(target, c.mask, at + c.origin, colour);
}

void OutlineTextRenderer::drawOutlined(QImage& target, double x, double y, const QString& line,
                                       const OutlineFont& font, int penWidth,
                                       const QColor& outline, const QColor& fill)
{
    if (line.isEmpty()) return;
    QPoint at;
    // The fill goes first so that the outline stroke lands on top of it; the stroke is drawn even
    // when the fill is skipped.
    if (fill.alpha() > 0) {
        const OutlineFont::Coverage& c = lineCoverage(target.rect(), x, y, line, font, 0, at);
        compositeCoverage(target, c.mask, at + c.origin, fill);
    }
    if (penWidth > 0 && outline.alpha() > 0) {
        const OutlineFont::Coverage& c =
            lineCoverage(target.rect(), x, y, line, font, penWidth, at);
        compositeCoverage(target, c.mask, at + c.origin, outline);
    }
}

void OutlineTextRenderer::drawOnPath(QImage& target, const FixedPolyline& path,
                                     const QString& line, const OutlineFont& font,
                                     const QColor& colour)
{
    if (line.isEmpty() || path.empty() || colour.alpha() == 0) return;
    if (!pathMayReach(path, line, font, target.rect())) return;
    QByteArray key;
    {
        QDataStream out(&key, QIODevice::WriteOnly);
        // Only settings drawOnPath uses: angle and spacing play no part, and the target size is
        // included because the mask is clipped to the target.
        out << qint8('P') << scaleX() << scaleY() << line << target.size();
        out.writeRawData(reinterpret_cast<const char*>(path.data()),
                         int(path.size() * sizeof(FixedPoint)));
    }
    if (const OutlineFont::Coverage* known = font.findCoverage(key)) {
        // Path masks are placed in target coordinates, so their origin needs no offset.
        compositeCoverage(target, known->mask, known->origin, colour);
        return;
    }
    const PathWalker walker(path);
    const double unit = font.emPixels() / kReferencePixels;
    const QStringList glyphs = characters(line);
    std::vector<double> widths;
    double total = 0;
    for (const QString& g : glyphs) {
        // Each cluster is measured alone, with spacing 0.
        widths.push_back(font.run(g, 0).advance * unit * scaleX());
        total += widths.back();
    }
    // The gap each neighbour gets so that the text spans the path: a 100-pixel path and three
    // glyphs totalling 70 give 15. It is negative when the text is longer than the path, and 0 for
    // a single glyph.
    const double extra =
        glyphs.size() > 1 ? (walker.total() - total) / double(glyphs.size() - 1) : 0.0;
    QPainterPath placed;
    placed.setFillRule(Qt::WindingFill);  // neighbours squeezed together must not cancel out
    const QRectF area(target.rect());
    const double reach = glyphReach(glyphs, font);
    double s = 0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const double w = widths[size_t(i)];
        QPointF point;
        double direction = 0;
        // Each glyph is placed at the midpoint of its advance along the arc; positions past either
        // end are clamped to it.
        walker.at(s + w / 2, point, direction);
        // A glyph that cannot reach the picture adds nothing to it.
        if (!QRectF(point.x() - reach, point.y() - reach, 2 * reach, 2 * reach).intersects(area)) {
            s += w + extra;
            continue;
        }
        QTransform t;
        t.translate(point.x(), point.y());
        t.rotate(direction);
        // Centres the glyph's advance on the point and moves the baseline one ascent below the
        // path, so the glyph's top edge lies on it in the glyph's turned frame.
        t.translate(-w / 2, font.ascentPixels() * scaleY());
        t.scale(unit * scaleX(), unit * scaleY());
        placed.addPath(t.map(font.run(glyphs[i], 0).path));
        s += w + extra;
    }
    // Every glyph was passed over, so nothing is rasterised or kept.
    if (placed.isEmpty()) return;
    const OutlineFont::Coverage& c = font.keepCoverage(key, rasterised(placed, 0, area));
    compositeCoverage(target, c.mask, c.origin, colour);
}

QRectF OutlineTextRenderer::lineReach(double x, double y, const QString& line,
                                      const OutlineFont& font, int penWidth)
{
    if (line.isEmpty()) return {};
    const OutlineFont::Run& run = font.run(line, spacing());
    if (run.path.isEmpty()) return {};
    // As lineCoverage places it, plus the quarter-pixel snap and the mask's pixel round it.
    const double unit = font.emPixels() / kReferencePixels;
    const double margin = std::max(0, penWidth) + 3.0;
    // The same placement lineCoverage uses, here at the unsnapped (x, y).
    return placement(x, y, angle(), unit * scaleX(), unit * scaleY())
        .mapRect(run.bounds.isEmpty() ? run.path.boundingRect() : run.bounds)
        .adjusted(-margin, -margin, margin, margin);
}

double OutlineTextRenderer::pathReach(const QString& line, const OutlineFont& font)
{
    // drawOnPath passes over glyphs beyond this from the picture; the mask's pixel round them.
    return glyphReach(characters(line), font) + 3;
}

double OutlineTextRenderer::glyphReach(const QStringList& glyphs, const OutlineFont& font) const
{
    // A glyph sits beside its point on the path: no further from it than its advance or its
    // height, whichever is larger.
    const double unit = font.emPixels() / kReferencePixels;
    double widest = 0;
    for (const QString& g : glyphs) widest = std::max(widest, font.run(g, 0).advance);
    // Widest advance 300 reference pixels at unit 0.1 and scale 1 gives 30; emPixels 51.2 gives
    // 102.4; the reach is then 106.4.
    return std::max(widest * unit * scaleX(), 2.0 * font.emPixels() * scaleY()) + 4;
}

bool OutlineTextRenderer::pathMayReach(const FixedPolyline& path, const QString& line,
                                       const OutlineFont& font, const QRect& area) const
{
    // Needs a non-empty path; drawOnPath checks that before calling.
    int32_t left = path.front().x, right = left, top = path.front().y, bottom = top;
    for (const FixedPoint& p : path) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    const double margin = glyphReach(characters(line), font);
    const QRectF box(QPointF(fromFixed(left) - margin, fromFixed(top) - margin),
                     QPointF(fromFixed(right) + margin, fromFixed(bottom) + margin));
    return box.intersects(QRectF(area));
}

namespace {

// The loop below on four pixels at a time, in 16-bit lanes: every product and sum stays within
// 65407, so the lanes give the same bytes; where the coverage is 0, a is 0 and the pixel keeps
// its bytes. Returns how many pixels of the row it did (a multiple of four).
int sourceOverFour(uint8_t* pixel, const uint8_t* cover, int count, const int source[4], int alpha)
{
    const __m128i zero = _mm_setzero_si128();
    // Colour in B, G, R, A order for two pixels, the byte order of a 32-bit ARGB pixel in memory
    // on x86.
    const __m128i colour = _mm_set_epi16(short(source[3]), short(source[2]), short(source[1]),
                                         short(source[0]), short(source[3]), short(source[2]),
                                         short(source[1]), short(source[0]));
    const __m128i full = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
    const __m128i opacity = _mm_set1_epi16(short(alpha));
    const auto div255 = [&](__m128i v) {
        const __m128i r = _mm_add_epi16(v, half);
        return _mm_srli_epi16(_mm_add_epi16(r, _mm_srli_epi16(r, 8)), 8);
    };
    const auto blend = [&](__m128i p, __m128i a) {
        return div255(_mm_add_epi16(_mm_mullo_epi16(colour, a),
                                    _mm_mullo_epi16(p, _mm_sub_epi16(full, a))));
    };
    int x = 0;
    for (; x + 4 <= count; x += 4, pixel += 16) {
        int32_t four;
        std::memcpy(&four, cover + x, 4);
        if (four == 0) continue;
        // Coverage times opacity over 255 gives the effective alpha of each of the four pixels in
        // the low four lanes.
        const __m128i a = div255(_mm_mullo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), opacity));
        // Duplicating lanes twice spreads each pixel's alpha over its four channels: a0 a0 a0 a0
        // a1 a1 a1 a1 for the low half.
        const __m128i pairs = _mm_unpacklo_epi16(a, a);
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel));
        const __m128i lo = blend(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi32(pairs, pairs));
        const __m128i hi = blend(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi32(pairs, pairs));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel), _mm_packus_epi16(lo, hi));
    }
    // The caller finishes the last count mod 4 pixels one at a time.
    return x;
}

}  // namespace

void compositeCoverage(QImage& target, const QImage& coverage, const QPoint& at,
                       const QColor& colour)
{
    if (target.isNull() || coverage.isNull() || colour.alpha() == 0) return;
    // Only the part of the mask that overlaps the target is touched.
    const QRect area = QRect(at, coverage.size()).intersected(target.rect());
    if (area.isEmpty()) return;
    const QImage::Format format = target.format();
    const bool straightAlpha = format == QImage::Format_ARGB32;
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied &&
        !straightAlpha) {
        // Other formats are composited in a premultiplied copy, converted back and copied row by
        // row.
        QImage premultiplied = target.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        compositeCoverage(premultiplied, coverage, at, colour);
        const QImage back = premultiplied.convertToFormat(format);
        const size_t bytes = size_t(std::min(target.bytesPerLine(), back.bytesPerLine()));
        for (int y = 0; y < target.height(); ++y)
            std::memcpy(target.scanLine(y), back.constScanLine(y), bytes);
        return;
    }
    const int alpha = colour.alpha();
    // The source's alpha byte is 255 so that the pixel's alpha moves towards opaque by a; an RGB32
    // pixel's fourth byte stays 255.
    const int source[4] = {colour.blue(), colour.green(), colour.red(), 255};
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uint8_t* cover = coverage.constScanLine(y - at.y()) + (area.left() - at.x());
        uint8_t* pixel = target.scanLine(y) + ptrdiff_t(area.left()) * 4;
        int x = 0;
        // The four-pixel path works only for premultiplied and RGB32 pixels; straight alpha goes
        // pixel by pixel.
        if (!straightAlpha) {
            x = sourceOverFour(pixel, cover, area.width(), source, alpha);
            pixel += ptrdiff_t(x) * 4;
        }
        for (; x < area.width(); ++x, pixel += 4) {
            if (cover[x] == 0) continue;
            // Coverage 128 under alpha 255 gives 128; under alpha 100 it gives div255(12800) = 50.
            const int a = div255(cover[x] * alpha);
            if (a == 0) continue;
            // An opaque straight-alpha pixel blends as a premultiplied one would, since its colour
            // is already scaled by 255.
            if (straightAlpha && pixel[3] != 255) {
                blendStraight(pixel, source, a);
                continue;
            }
            for (int c = 0; c < 4; ++c) pixel[c] = uint8_t(div255(source[c] * a + pixel[c] * (255 - a)));
        }
    }
}

}  // namespace qv
