#include "layers/TextLayerGeometry.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

int roundToInt(double v) { return roundedInt(v); }

void darken(uint8_t* pixel, double k)
{
    const int amount = roundToInt(k);
    for (int c = 0; c < 3; ++c) pixel[c] = uint8_t(std::max(0, pixel[c] - amount));
}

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

BandLayout bandLayout(bool vertical, int lineHeight, int blockWidth, int lines, int gap,
                      double bandLength, bool shadow, int shadowOffset)
{
    const int sh = shadow ? std::abs(shadowOffset) : 0;
    const int descent = roundToInt(0.38 * lineHeight);
    BandLayout b;
    b.vertical = vertical;
    if (vertical) {
        b.width = roundToInt(0.1 * lineHeight) + blockWidth + sh + 10;
        b.height = roundToInt(bandLength) + sh + descent + 10;
        b.startX = shadowOffset < 1 ? 5 + sh : 5;
        b.startY = b.height + lineHeight;  // just below the band
    } else {
        b.width = roundToInt(bandLength) + 10 + sh;
        b.height = lines * lineHeight + (lines - 1) * gap + 10 + sh + descent;
        b.startX = b.width;  // just right of the band
        // With the shadow up and left the lines sit at the band's bottom: the last line's
        // baseline 5 pixels above it, so that every line stays inside the band.
        b.startY = shadowOffset < 1 ? b.height - 5 - (lines - 1) * (lineHeight + gap)
                                    : lineHeight + 5;
    }
    return b;
}

double scrollShift(int64_t lastTime, int64_t startTime, double scrollSpeed)
{
    if (!(scrollSpeed > 0) || !std::isfinite(scrollSpeed)) return 0;
    return double(lastTime - startTime) / 100000.0 / (scrollSpeed / 100.0);
}

std::vector<double> verticalCopies(double first, double firstAbove, bool loop, int bandHeight,
                                   int lines, int pitch, int gap, int so)
{
    std::vector<double> at;
    double U = first;
    if (U > firstAbove) at.push_back(U);
    const double step = double(lines) * pitch;
    if (!loop || !(step > 0) || !std::isfinite(U)) return at;
    const double rest = double(lines - 1) * pitch;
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
    while (bandWidth > blockWidth + Q + so) {
        Q += blockWidth;
        if (blockWidth + Q + so > 0) at.push_back(Q);
    }
    return at;
}

void fadeIn(WorkBitmap& mask, bool vertical)
{
    const int length = vertical ? mask.height : mask.width;
    const int F = roundToInt(length * 0.25);
    if (F <= 0) return;
    const double s = 255.0 / F;
    if (vertical) {
        double k = s;
        for (int r = 1; r <= mask.height; ++r) {
            if (r < mask.height - F) continue;
            for (int x = 0; x < mask.width; ++x) darken(mask.pixel(x, r - 1), k);
            k += s;
        }
        return;
    }
    for (int y = 0; y < mask.height; ++y) {
        double k = s;
        for (int c = 1; c <= mask.width; ++c) {
            if (c < mask.width - F) continue;
            darken(mask.pixel(c - 1, y), k);
            k += s;
        }
    }
}

void fadeOut(WorkBitmap& mask, bool vertical)
{
    const int length = vertical ? mask.height : mask.width;
    const int F = roundToInt(length * 0.25);
    if (F <= 0) return;
    const double s = 255.0 / F;
    if (vertical) {
        double k = 255;
        for (int r = 1; r <= mask.height; ++r) {
            if (r < F)
                for (int x = 0; x < mask.width; ++x) darken(mask.pixel(x, r - 1), k);
            k = std::max(0.0, k - s);
        }
        return;
    }
    for (int y = 0; y < mask.height; ++y) {
        double k = 255;
        for (int c = 1; c <= mask.width; ++c) {
            if (c < F) darken(mask.pixel(c - 1, y), k);
            k = std::max(0.0, k - s);
        }
    }
}

}  // namespace qv
