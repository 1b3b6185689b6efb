// Moving pixels between 32-bit frames and pictures (QImage) and 24-bit working bitmaps.
#pragma once

#include "layers/WorkBitmap.h"

#include <QImage>
#include <QRect>

namespace qv {

// The blue, green and red bytes of every pixel; any alpha is dropped as it stands (a colour
// over transparent black stays that colour). Non-32-bit images are converted to RGB32 first.
WorkBitmap toWorkBitmap(const QImage& image);
void toWorkBitmap(const QImage& image, WorkBitmap& out);

// The part of image inside area (clipped to the image) as a working bitmap of area's size;
// pixels of area outside the image stay zero.
void copyToWork(const QImage& image, const QRect& area, WorkBitmap& out);

// An opaque RGB32 image of the bitmap.
QImage toQImage(const WorkBitmap& bitmap);

// Writes the bitmap into image with its top-left pixel at at (clipped), keeping the image's
// size and format; written pixels become opaque.
void copyToFrame(const WorkBitmap& bitmap, QImage& image, const QPoint& at = QPoint(0, 0));

}  // namespace qv
