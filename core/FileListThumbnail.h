// Thumbnails of the media file list: a bell-filtered shrink of our own, and the fitting of a
// picture into the 100 x 80 thumbnail on black.
#pragma once

#include <QImage>
#include <QSize>

namespace qv {

constexpr int kThumbnailWidth = 100;
constexpr int kThumbnailHeight = 80;

// The largest size of the same proportions that fits into bounds; never larger than size.
QSize fittedSize(QSize size, QSize bounds);

// Resamples a picture to width x height with the bell filter (support 1.5), 24 bits a pixel.
QImage bellResize(const QImage& source, int width, int height);

// The picture shrunk into 100 x 80, centred on black, 24 bits a pixel (RGB888). A null picture
// gives a null result.
QImage fitThumbnail(const QImage& picture);

}  // namespace qv
