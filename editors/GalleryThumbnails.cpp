/*
 * Builds the 66 × 66 BGR cells of the gallery row. readThumbnail reads a file's first image,
 * scaled while it is read when it is huge, finds its place with fittedRect, resamples it
 * bilinearly to that size and copies it onto a white cell; stretchedCell fills the whole cell
 * instead. The highlight frame is built once, on first use, and blendHighlight mixes it into a
 * finished cell through its grey mask.
 */
#include "editors/GalleryThumbnails.h"

#include "layers/ImagePictureFrames.h"
#include "layers/ImageResample.h"

#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

QImage whiteCell()
{
    // Three bytes per pixel with no padding inside a row, which is what copyInto's left × 3 offset
    // relies on.
    QImage cell(CellSize, CellSize, QImage::Format_BGR888);
    cell.fill(Qt::white);
    return cell;
}

// The reader set up for a picture of any size: a huge one is scaled while it is read.
void limitReadSize(QImageReader& reader)
{
    const QSize size = reader.size();
    // The size comes from the file's header; when it is unknown, the picture is read at full size.
    // Example: 8000 × 2000 is read as 1024 × 256, LargestReadSide / 4 keeping the aspect.
    if (size.isValid() && std::max(size.width(), size.height()) > LargestReadSide)
        reader.setScaledSize(size.scaled(LargestReadSide / 4, LargestReadSide / 4, Qt::KeepAspectRatio));
}

std::optional<QImage> readFirstPicture(const QString& path)
{
    if (!QFileInfo(path).isFile()) return std::nullopt;
    QImageReader reader(path);
    limitReadSize(reader);
    QImage image;
    // A null image after a reported success is also treated as unreadable.
    if (!reader.read(&image) || image.isNull()) return std::nullopt;
    return image;
}

void copyInto(QImage& cell, const WorkBitmap& bitmap, int left, int top)
{
    // Copies width × 3 bytes per row as they are, so the bitmap must fit inside the cell at (left,
    // top).
    for (int y = 0; y < bitmap.height; ++y)
        std::memcpy(cell.scanLine(top + y) + left * 3, bitmap.row(y), size_t(bitmap.width) * 3);
}

}  // namespace

QRect fittedRect(QSize picture)
{
    // Zero sides count as 1, so the division below never divides by zero.
    const int w = std::max(1, picture.width()), h = std::max(1, picture.height());
    int fw = CellSize, fh = CellSize;
    // Example: 200 × 100 gives fh = round(66 × 100 / 200) = 33 and the rect (0, 16, 66, 33); a
    // square picture takes the else branch and fills the cell.
    if (w > h)
        fh = std::max(1, int(std::nearbyint(double(CellSize) * h / w)));
    else
        fw = std::max(1, int(std::nearbyint(double(CellSize) * w / h)));
    return {(CellSize - fw) / 2, (CellSize - fh) / 2, fw, fh};
}

std::optional<QImage> readThumbnail(const QString& path)
{
    const std::optional<QImage> image = readFirstPicture(path);
    if (!image) return std::nullopt;
    WorkBitmap picture, mask;
    splitPictureAndMask(*image, picture, mask);
    const QRect place = fittedRect(image->size());
    WorkBitmap fitted;
    resampleBilinear(picture, fitted, place.width(), place.height());
    QImage cell = whiteCell();
    // The cell stays white around the fitted rectangle.
    copyInto(cell, fitted, place.x(), place.y());
    return cell;
}

bool readsAsPicture(const QString& path) { return readFirstPicture(path).has_value(); }

bool isAnimatedPicture(const QString& path)
{
    if (!QFileInfo(path).isFile()) return false;
    QImageReader reader(path);
    // imageCount() is 0 when the reader cannot tell, which counts as not animated.
    return reader.supportsAnimation() && reader.imageCount() > 1;
}

QImage stretchedCell(const WorkBitmap& picture)
{
    WorkBitmap stretched;
    resampleBilinear(picture, stretched, CellSize, CellSize);
    QImage cell = whiteCell();
    copyInto(cell, stretched, 0, 0);
    return cell;
}

namespace {

// A blue frame: opaque on the cell's edge, fading inwards, the middle untouched.
struct Highlight {
    WorkBitmap picture{CellSize, CellSize};
    WorkBitmap mask{CellSize, CellSize};
    Highlight()
    {
        for (int y = 0; y < CellSize; ++y)
            for (int x = 0; x < CellSize; ++x) {
                // Distance to the nearest cell edge, 0 on the border.
                const int edge = std::min({x, y, CellSize - 1 - x, CellSize - 1 - y});
                // Example: edges 0–2 give 255, 3 gives 150, 4 gives 110, 5 gives 70, 6 gives 30,
                // and from 7 on the mask is 0, so the middle is left alone.
                const int a = edge < 3 ? 255 : std::max(0, 150 - (edge - 3) * 40);
                uint8_t* p = picture.pixel(x, y);
                p[0] = 0xE5, p[1] = 0x88, p[2] = 0x1E;
                uint8_t* m = mask.pixel(x, y);
                m[0] = m[1] = m[2] = uint8_t(a);
            }
    }
};

const Highlight& highlight()
{
    // Built on the first call only; both getters share this one instance.
    static const Highlight h;
    return h;
}

}  // namespace

const WorkBitmap& highlightPicture() { return highlight().picture; }
const WorkBitmap& highlightMask() { return highlight().mask; }

void blendHighlight(QImage& cell, const WorkBitmap& picture, const WorkBitmap& mask)
{
    // Clipped to the smallest of the three, so mismatched sizes never read or write out of range.
    const int w = std::min({cell.width(), picture.width, mask.width});
    const int h = std::min({cell.height(), picture.height, mask.height});
    for (int y = 0; y < h; ++y) {
        uint8_t* out = cell.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const uint8_t* m = mask.pixel(x, y);
            if (m[0] == 0 && m[1] == 0 && m[2] == 0) continue;
            const double a = (m[0] + m[1] + m[2]) / 3.0 / 255.0;
            const uint8_t* p = picture.pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                // Each term is rounded on its own. Example: mask 51 gives a = 0.2; highlight 200
                // and cell 100 give 40 + 80 = 120.
                const double v = std::nearbyint(p[c] * a) + std::nearbyint(out[x * 3 + c] * (1 - a));
                out[x * 3 + c] = uint8_t(std::min(255.0, v));
            }
        }
    }
}

}  // namespace qv
