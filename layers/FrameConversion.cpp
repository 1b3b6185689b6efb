/*
 * Copies pixels between QImage frames and 24-bit working bitmaps by raw byte access to 32-bit
 * scanlines. It takes the first three bytes (blue, green, red) of each pixel. Images in other
 * formats are converted to RGB32 for reading. copyToFrame writes through such a converted copy and
 * then copies it back into the caller's image. Both directions clip to the image and offset rows
 * by the rectangle's origin.
 */
#include "layers/FrameConversion.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace qv {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "32-bit pixels are read as blue, green, red, alpha");

namespace {

bool isBgra(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

QImage asBgra(const QImage& image)
{
    return isBgra(image.format()) ? image : image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

WorkBitmap toWorkBitmap(const QImage& image)
{
    WorkBitmap out;
    toWorkBitmap(image, out);
    return out;
}

void toWorkBitmap(const QImage& image, WorkBitmap& out)
{
    copyToWork(image, QRect(0, 0, image.width(), image.height()), out);
}

void copyToWork(const QImage& image, const QRect& area, WorkBitmap& out)
{
    // Reuses out's buffer when the size already matches, zeroing it so that pixels of area lying
    // outside the image do not keep earlier values.
    if (out.width != area.width() || out.height != area.height())
        out.resize(area.width(), area.height());
    else
        std::fill(out.bytes.begin(), out.bytes.end(), uint8_t(0));
    if (image.isNull()) return;
    // Example: area (−10, −5, 100×50) on a 40×30 image gives inside (0, 0, 40×30), which is
    // written starting at (10, 5) in out.
    const QRect inside = area.intersected(image.rect());
    if (inside.isEmpty()) return;
    const QImage source = asBgra(image);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const uint8_t* in = source.constScanLine(y) + ptrdiff_t(inside.left()) * 4;
        uint8_t* to = out.pixel(inside.left() - area.left(), y - area.top());
        for (int x = 0; x < inside.width(); ++x, in += 4, to += 3) {
            to[0] = in[0];
            to[1] = in[1];
            to[2] = in[2];
        }
    }
}

QImage toQImage(const WorkBitmap& bitmap)
{
    QImage image(bitmap.width, bitmap.height, QImage::Format_RGB32);
    copyToFrame(bitmap, image);
    return image;
}

void copyToFrame(const WorkBitmap& bitmap, QImage& image, const QPoint& at)
{
    if (image.isNull()) return;
    const QRect inside = QRect(at, QSize(bitmap.width, bitmap.height)).intersected(image.rect());
    if (inside.isEmpty()) return;
    const bool direct = isBgra(image.format());
    QImage bgra = direct ? QImage() : image.convertToFormat(QImage::Format_RGB32);
    QImage& target = direct ? image : bgra;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const uint8_t* from = bitmap.pixel(inside.left() - at.x(), y - at.y());
        uint8_t* to = target.scanLine(y) + ptrdiff_t(inside.left()) * 4;
        for (int x = 0; x < inside.width(); ++x, from += 3, to += 4) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 255;
        }
    }
    if (direct) return;
    // Back into the image's own memory, in its own format.
    const QImage converted = bgra.convertToFormat(image.format());
    // Copies the shorter of the two line widths per row so that neither buffer is overrun. Writing
    // through scanLine keeps the image's own format and size instead of replacing the image.
    const size_t bytes = size_t(std::min(image.bytesPerLine(), converted.bytesPerLine()));
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), converted.constScanLine(y), bytes);
}

}  // namespace qv
