#include "layers/ImagePictureFrames.h"

#include <QFileInfo>
#include <QImageReader>

namespace qv {

void splitPictureAndMask(const QImage& image, WorkBitmap& picture, WorkBitmap& mask)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    picture.resize(argb.width(), argb.height());
    mask.resize(argb.width(), argb.height());
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uint8_t* pic = picture.row(y);
        uint8_t* msk = mask.row(y);
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb c = src[x];
            const int a = qAlpha(c);
            const int white = 255 * (255 - a) + 127;
            pic[0] = uint8_t((qBlue(c) * a + white) / 255);
            pic[1] = uint8_t((qGreen(c) * a + white) / 255);
            pic[2] = uint8_t((qRed(c) * a + white) / 255);
            msk[0] = msk[1] = msk[2] = uint8_t(a);
            pic += 3;
            msk += 3;
        }
    }
}

PictureFrameSource::PictureFrameSource() = default;
PictureFrameSource::~PictureFrameSource() = default;

bool PictureFrameSource::sameFileOnDisk(const QString& path) const
{
    if (path != path_) return false;
    const QFileInfo info(path);
    return info.size() == size_ && info.lastModified() == modified_;
}

void PictureFrameSource::reset(const QString& path)
{
    const QFileInfo info(path);
    path_ = path;
    size_ = info.size();
    modified_ = info.lastModified();
    cache_.clear();
    cachedBytes_ = 0;
    reader_.reset();
    nextIndex_ = 0;
    QImageReader counter(path);
    frameCount_ = counter.canRead() ? std::max(1, counter.imageCount()) : 0;
    cache_.resize(size_t(frameCount_));
}

bool PictureFrameSource::readNext(PictureFrame& out)
{
    // Animated formats decode frame after frame; multi-image ones (icons, TIFF pages) are
    // addressed by index.
    if (nextIndex_ > 0 && !reader_->supportsAnimation()) reader_->jumpToImage(nextIndex_);
    QImage image;
    if (!reader_->read(&image) || image.isNull()) return false;
    out.delayMs = reader_->nextImageDelay();
    splitPictureAndMask(image, out.picture, out.mask);
    ++nextIndex_;
    return true;
}

const PictureFrame* PictureFrameSource::frame(const QString& path, int index)
{
    if (!sameFileOnDisk(path)) reset(path);
    if (index < 0 || index >= frameCount_) return nullptr;
    if (cache_[size_t(index)]) return cache_[size_t(index)].get();
    if (!reader_ || nextIndex_ > index) {
        reader_ = std::make_unique<QImageReader>(path);
        nextIndex_ = 0;
    }
    while (nextIndex_ <= index) {
        const int current = nextIndex_;
        if (cache_[size_t(current)]) {
            // Already kept, yet the reader must still pass it to reach later frames.
            if (!readNext(scratch_)) return nullptr;
            continue;
        }
        if (!readNext(scratch_)) {
            reader_.reset();  // a broken frame: start over on the next request
            return nullptr;
        }
        const size_t bytes = scratch_.picture.bytes.size() + scratch_.mask.bytes.size();
        if (cachedBytes_ + bytes <= CacheBudgetBytes) {
            cache_[size_t(current)] = std::make_unique<PictureFrame>(scratch_);
            cachedBytes_ += bytes;
        }
    }
    if (cache_[size_t(index)]) return cache_[size_t(index)].get();
    return &scratch_;
}

}  // namespace qv
