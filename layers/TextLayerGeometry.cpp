#include "layers/TextLayerGeometry.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

int roundToInt(double v) { return roundedInt(v); }

}  // namespace

int roundedInt(double v)
{
    constexpr double limit = 1 << 29;
    if (!(v == v)) return 0;
    return int(std::clamp(std::nearbyint(v), -limit, limit));
}

double directionDegrees(double vx, double vy)
{
    if (vx == 0) vx = 0.0001;
    if (vy == 0) vy = 0.0001;
    double degrees = std::atan2(vx, vy) * 180.0 / kTurnPi;
    if (degrees < 0) degrees += 360.0;
    return degrees;
}

void turnAbout(double& x, double& y, double cx, double cy, double angle)
{
    const double d = std::hypot(cx - x, cy - y);
    const double phi = directionDegrees(cx - x, cy - y);
    x = cx - std::sin((angle + phi) * kTurnPi / 180.0) * d;
    y = cy - std::cos((angle + phi) * kTurnPi / 180.0) * d;
}

int64_t normalisedAngle(int64_t degrees)
{
    int64_t a = degrees % 360;
    if (a > 180) a -= 360;
    if (a < -180) a += 360;
    return a;
}

TRect turnedBlockBounds(double left, double top, int width, int height, double cx, double cy,
                        int64_t angle)
{
    double xs[4] = {left, left + width, left + width, left};
    double ys[4] = {top, top, top + height, top + height};
    if (angle > 0) {
        const double turned = double(normalisedAngle(angle));
        for (int i = 0; i < 4; ++i) {
            const double vx = xs[i] - cx, vy = ys[i] - cy;
            const double d = std::nearbyint(std::hypot(vx, vy));
            const double phi = std::nearbyint(directionDegrees(vx, vy));
            xs[i] = cx + std::nearbyint(std::sin((turned + phi) * kTurnPi / 180.0) * d);
            ys[i] = cy + std::nearbyint(std::cos((turned + phi) * kTurnPi / 180.0) * d);
        }
    }
    return {roundToInt(*std::min_element(xs, xs + 4)), roundToInt(*std::min_element(ys, ys + 4)),
            roundToInt(*std::max_element(xs, xs + 4)), roundToInt(*std::max_element(ys, ys + 4))};
}

bool ellipseRingMayReach(const QRectF& rect, double degrees, const QPointF& centre, double reach,
                         const QRectF& area)
{
    const double a = std::abs(rect.width()) / 2, b = std::abs(rect.height()) / 2;
    const QPointF middle = rect.center();
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(reach)) return true;
    // The area's corners in the ellipse's own unturned frame, about its middle.
    const double t = -degrees * M_PI / 180.0, c = std::cos(t), s = std::sin(t);
    double lowX = 1e300, highX = -1e300, lowY = 1e300, highY = -1e300, widest = 0;
    for (const QPointF& corner : {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()}) {
        const double dx = corner.x() - centre.x(), dy = corner.y() - centre.y();
        const double x = centre.x() + dx * c + dy * s - middle.x();
        const double y = centre.y() - dx * s + dy * c - middle.y();
        lowX = std::min(lowX, x);
        highX = std::max(highX, x);
        lowY = std::min(lowY, y);
        highY = std::max(highY, y);
        // The ellipse's own norm: 1 on the ellipse.
        const double rho = std::hypot(a > 0 ? x / a : (x == 0 ? 0 : 1e300), b > 0 ? y / b : (y == 0 ? 0 : 1e300));
        widest = std::max(widest, rho);
    }
    // The turned area misses the ring's box...
    if (lowX > a + reach || highX < -a - reach || lowY > b + reach || highY < -b - reach) return false;
    // ...or lies within the hole: a point of norm ρ < 1 is at least (1 − ρ) × the smaller
    // semi-axis from the ellipse, since ρ times the ellipse plus a disc of that radius stays
    // inside it.
    return !(widest < 1 && (1 - widest) * std::min(a, b) > reach);
}

BandLayout bandLayout(bool vertical, int lineHeight, int blockWidth, int lines, int gap,
                      double bandLength, bool shadow, int shadowOffset)
{
    // Sums in 64 bits, then held in the int range like every rounded size: absurd records
    // give a band far larger than any frame, never a wrapped one.
    const auto held = [](int64_t v) { return roundedInt(double(v)); };
    const int64_t sh = shadow ? std::abs(int64_t(shadowOffset)) : 0;
    const int64_t descent = roundToInt(0.38 * lineHeight);
    const int64_t lh = lineHeight, n = lines, g = gap;
    BandLayout b;
    b.vertical = vertical;
    if (vertical) {
        b.width = held(roundToInt(0.1 * lineHeight) + int64_t(blockWidth) + sh + 10);
        b.height = held(roundToInt(bandLength) + sh + descent + 10);
        b.startX = shadowOffset < 1 ? 5.0 + double(sh) : 5.0;
        b.startY = double(b.height) + lineHeight;  // just below the band
    } else {
        b.width = held(roundToInt(bandLength) + 10 + sh);
        b.height = held(n * lh + (n - 1) * g + 10 + sh + descent);
        b.startX = b.width;  // just right of the band
        // With the shadow up and left the lines sit at the band's bottom: the last line's
        // baseline 5 pixels above it, so that every line stays inside the band.
        b.startY = shadowOffset < 1 ? double(b.height) - 5 - double(n - 1) * double(lh + g)
                                    : double(lineHeight) + 5;
    }
    return b;
}

double scrollShift(int64_t lastTime, int64_t startTime, double scrollSpeed)
{
    if (!(scrollSpeed > 0) || !std::isfinite(scrollSpeed)) return 0;
    return double(lastTime - startTime) / 100000.0 / (scrollSpeed / 100.0);
}

// Copies of a scrolling line follow each other through the band; this many that are already
// gone are passed one by one, as ever, and beyond that in one step.
constexpr double kStepsTakenOneByOne = 4096;

std::vector<double> verticalCopies(double first, double firstAbove, bool loop, int bandHeight,
                                   int lines, int pitch, int gap, int so)
{
    std::vector<double> at;
    double U = first;
    if (U > firstAbove) at.push_back(U);
    const double step = double(lines) * pitch;
    if (!loop || !(step > 0) || !std::isfinite(U)) return at;
    const double rest = double(lines - 1) * pitch;
    // Long after the start the first copy lies far above the band: step over the copies
    // that cannot show all at once (the loop below takes them one by one otherwise).
    const double behind = std::floor((-(rest + pitch + so) - U) / step) - 1;
    if (behind > kStepsTakenOneByOne && bandHeight > rest + U + gap + so) U += behind * step;
    while (bandHeight > rest + U + gap + so) {
        U += step;
        if (rest + U + pitch + so > 0) at.push_back(U);
    }
    return at;
}

std::vector<double> horizontalCopies(double first, bool loop, int bandWidth, int blockWidth,
                                     int so)
{
    std::vector<double> at;
    double Q = first;
    if (blockWidth + Q + so > 0) at.push_back(Q);
    if (!loop || blockWidth <= 0 || !std::isfinite(Q)) return at;
    const double behind = std::floor((-(blockWidth + so) - Q) / blockWidth) - 1;
    if (behind > kStepsTakenOneByOne && bandWidth > blockWidth + Q + so) Q += behind * blockWidth;
    while (bandWidth > blockWidth + Q + so) {
        Q += blockWidth;
        if (blockWidth + Q + so > 0) at.push_back(Q);
    }
    return at;
}

namespace {

// The darkening of each position along a band of the given length, in the order the fades
// walk it (entry edge: the amount grows by s from where the fade starts).
std::vector<int> fadeInAmounts(int length)
{
    std::vector<int> amounts(size_t(std::max(0, length)), 0);
    const int F = roundToInt(length * 0.25);
    if (F <= 0) return {};
    const double s = 255.0 / F;
    double k = s;
    for (int c = 1; c <= length; ++c) {
        if (c < length - F) continue;
        amounts[size_t(c - 1)] = roundToInt(k);
        k += s;
    }
    return amounts;
}

std::vector<int> fadeOutAmounts(int length)
{
    std::vector<int> amounts(size_t(std::max(0, length)), 0);
    const int F = roundToInt(length * 0.25);
    if (F <= 0) return {};
    const double s = 255.0 / F;
    double k = 255;
    for (int c = 1; c <= length; ++c) {
        if (c < F) amounts[size_t(c - 1)] = roundToInt(k);
        k = std::max(0.0, k - s);
    }
    return amounts;
}

void darkenBy(uint8_t* pixel, int amount)
{
    for (int ch = 0; ch < 3; ++ch) pixel[ch] = uint8_t(std::max(0, pixel[ch] - amount));
}

void applyFade(WorkBitmap& mask, bool vertical, const std::vector<int>& amounts, int offset)
{
    if (amounts.empty()) return;
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            const int at = (vertical ? y : x) + offset;
            if (at < 0 || size_t(at) >= amounts.size()) continue;
            if (amounts[size_t(at)] != 0) darkenBy(mask.pixel(x, y), amounts[size_t(at)]);
        }
    }
}

}  // namespace

void fadeIn(WorkBitmap& mask, bool vertical) { fadeIn(mask, vertical, vertical ? mask.height : mask.width, 0); }

void fadeOut(WorkBitmap& mask, bool vertical) { fadeOut(mask, vertical, vertical ? mask.height : mask.width, 0); }

void fadeIn(WorkBitmap& mask, bool vertical, int bandLength, int offset)
{
    applyFade(mask, vertical, fadeInAmounts(bandLength), offset);
}

void fadeOut(WorkBitmap& mask, bool vertical, int bandLength, int offset)
{
    applyFade(mask, vertical, fadeOutAmounts(bandLength), offset);
}

}  // namespace qv
