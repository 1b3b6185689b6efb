/*
 * Shrinks pictures into the fixed thumbnail size with a separable quadratic bell filter.
 * contributions precomputes, for one axis, which source samples and normalised weights make each
 * destination sample. bellResize applies those weights first along rows into a float buffer, then
 * down columns into bytes. fitThumbnail takes the size from fittedSize, resamples only when the
 * picture does not already fit, and centres the result on black.
 */
#include "core/FileListThumbnail.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {
namespace {

// The bell below is zero from this distance on, so a destination sample reaches this far on each
// side of its centre, times the stretch.
constexpr double kBellSupport = 1.5;

// Piecewise quadratic bell: 0.75 at 0, 0.5 at ±0.5, 0.125 at ±1 and zero from ±1.5. Its values at
// whole-number offsets add up to 1 (0.75 + 2 x 0.125).
double bell(double x)
{
    x = std::fabs(x);
    if (x < 0.5) return 0.75 - x * x;
    if (x < 1.5) {
        x -= 1.5;
        return 0.5 * x * x;
    }
    return 0.0;
}

// The source samples and normalised weights that make one destination sample.
struct Contribution {
    int first = 0;
    std::vector<float> weights;
};

// When shrinking, the filter is stretched by the scale so that every source sample counts.
std::vector<Contribution> contributions(int sourceLength, int targetLength)
{
    // Example: 400 source samples to 100 gives scale 0.25, stretch 4 and radius 6. Destination 0
    // then centres at source 1.5 and takes samples -5 to 8, and bellResize clamps those indices to
    // the border.
    const double scale = double(targetLength) / double(sourceLength);
    const double stretch = scale < 1.0 ? 1.0 / scale : 1.0;
    const double radius = kBellSupport * stretch;
    std::vector<Contribution> result(static_cast<size_t>(targetLength));
    for (int i = 0; i < targetLength; ++i) {
        // This is the centre of destination sample i in source coordinates, with pixel centres at
        // half steps.
        const double centre = (i + 0.5) / scale - 0.5;
        const int left = int(std::floor(centre - radius));
        const int right = int(std::ceil(centre + radius));
        Contribution& c = result[size_t(i)];
        c.first = left;
        double sum = 0;
        for (int j = left; j <= right; ++j) {
            const double w = bell((centre - j) / stretch);
            c.weights.push_back(float(w));
            sum += w;
        }
        // Normalised so the weights add up to 1, which lets a flat area keep its value at every
        // scale.
        if (sum > 0)
            for (float& w : c.weights) w = float(w / sum);
    }
    return result;
}

// Rounds to nearest and clamps, so float error can never wrap a value past 0 or 255.
uint8_t toByte(float v) { return uint8_t(std::clamp(std::nearbyint(v), 0.0f, 255.0f)); }

}  // namespace

// Example: 640x480 into 100x80 takes scale min(0.15625, 0.1667) and gives 100x75. A size already
// inside bounds comes back unchanged, and an empty or negative size gives 0x0.
QSize fittedSize(QSize size, QSize bounds)
{
    if (size.width() <= 0 || size.height() <= 0) return QSize(0, 0);
    if (size.width() <= bounds.width() && size.height() <= bounds.height()) return size;
    const double scale = std::min(double(bounds.width()) / size.width(),
                                  double(bounds.height()) / size.height());
    // The lower limit of 1 keeps an extreme shape, such as 10000x1, from rounding a side to 0.
    const int w = std::clamp(int(std::nearbyint(size.width() * scale)), 1, bounds.width());
    const int h = std::clamp(int(std::nearbyint(size.height() * scale)), 1, bounds.height());
    return QSize(w, h);
}

QImage bellResize(const QImage& source, int width, int height)
{
    if (source.isNull() || width <= 0 || height <= 0) return QImage();
    // Working in RGB888 lets each pixel be read as three bytes. Reading each row through
    // constScanLine keeps row padding out of the indexing.
    const QImage src = source.convertToFormat(QImage::Format_RGB888);
    const int sw = src.width(), sh = src.height();

    // Horizontal pass into floats, then vertical pass into bytes; edges repeat the border.
    const std::vector<Contribution> across = contributions(sw, width);
    // The intermediate image is destination width by source height, with three floats a pixel. It
    // is left unrounded so the second pass does not round twice.
    std::vector<float> middle(size_t(width) * size_t(sh) * 3);
    for (int y = 0; y < sh; ++y) {
        const uint8_t* row = src.constScanLine(y);
        float* out = middle.data() + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x) {
            const Contribution& c = across[size_t(x)];
            float r = 0, g = 0, b = 0;
            for (size_t k = 0; k < c.weights.size(); ++k) {
                const int sx = std::clamp(c.first + int(k), 0, sw - 1);
                const float w = c.weights[k];
                r += w * row[sx * 3];
                g += w * row[sx * 3 + 1];
                b += w * row[sx * 3 + 2];
            }
            out[x * 3] = r;
            out[x * 3 + 1] = g;
            out[x * 3 + 2] = b;
        }
    }

    const std::vector<Contribution> down = contributions(sh, height);
    QImage result(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        const Contribution& c = down[size_t(y)];
        uint8_t* out = result.scanLine(y);
        // x runs over every byte of the row, channels included. Each byte mixes the same channel
        // of the same column across the intermediate rows.
        for (int x = 0; x < width * 3; ++x) {
            float v = 0;
            for (size_t k = 0; k < c.weights.size(); ++k) {
                const int sy = std::clamp(c.first + int(k), 0, sh - 1);
                v += c.weights[k] * middle[size_t(sy) * size_t(width) * 3 + size_t(x)];
            }
            out[x] = toByte(v);
        }
    }
    return result;
}

QImage fitThumbnail(const QImage& picture)
{
    if (picture.isNull()) return QImage();
    const QSize bounds(kThumbnailWidth, kThumbnailHeight);
    const QSize size = fittedSize(picture.size(), bounds);
    // A picture that already fits is only converted, not resampled.
    const QImage shrunk = size == picture.size() ? picture.convertToFormat(QImage::Format_RGB888)
                                                 : bellResize(picture, size.width(), size.height());
    QImage thumbnail(bounds, QImage::Format_RGB888);
    thumbnail.fill(Qt::black);
    QPainter painter(&thumbnail);
    // Example: a 100x75 shrink is drawn at (0, 2), which leaves 2 black rows above it and 3 below.
    painter.drawImage((bounds.width() - size.width()) / 2, (bounds.height() - size.height()) / 2,
                      shrunk);
    return thumbnail;
}

}  // namespace qv
