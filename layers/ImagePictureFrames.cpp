/*
 * Reads picture files for image layers and checks their size and frame count against the layer
 * limits. Each decoded frame is turned into a colour-over-white picture plus a grey alpha mask.
 * readLayerPicture is the one decode step, used by both checkPictureFile and PictureFrameSource.
 * PictureFrameSource keeps one forward-reading QImageReader per file and drops everything when the
 * path, size or modification time changes. It also keeps the decoded frames of animations, up to a
 * byte budget.
 */
#include "layers/ImagePictureFrames.h"

#include "layers/LayerLimits.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cmath>

namespace qv {

// Walks the GIF blocks after the header and global colour table. Each graphic control extension
// sets the delay, in hundredths of a second and little-endian, for the next image descriptor. That
// delay is pushed and reset to 0, so an image without its own extension gets 0.
std::vector<int> gifFrameDelays(const QByteArray& data)
{
    std::vector<int> delays;
    const auto* b = reinterpret_cast<const uint8_t*>(data.constData());
    const qsizetype n = data.size();
    if (n < 13 || !data.startsWith("GIF8")) return delays;
    auto colourTableSize = [](uint8_t flags) -> qsizetype {
        // Gives the colour table's byte count when the table flag is set: 3 × 2^(size bits + 1).
        // For example, flags 0x87 give 3 × 256 = 768.
        return (flags & 0x80) ? 3 * (qsizetype(2) << (flags & 7)) : 0;
    };
    // Skips a chain of data sub-blocks starting at i; returns the index after its terminator.
    auto skipSubBlocks = [&](qsizetype i) -> qsizetype {
        while (i < n && b[i] != 0) i += b[i] + 1;
        return i + 1;
    };
    qsizetype i = 13 + colourTableSize(b[10]);
    int pending = 0;
    while (i < n) {
        if (b[i] == 0x21 && i + 1 < n) {
            if (b[i + 1] == 0xF9 && i + 5 < n && b[i + 2] == 4)
                pending = b[i + 4] | (b[i + 5] << 8);
            i = skipSubBlocks(i + 2);
        } else if (b[i] == 0x2C && i + 9 < n) {
            delays.push_back(pending);
            pending = 0;
            i = skipSubBlocks(i + 10 + colourTableSize(b[i + 9]) + 1);
        } else {
            break;  // trailer or damaged data
        }
    }
    return delays;
}

namespace {

// Qt refuses pictures above its own allocation limit; raise it once, as far as the largest
// picture the layers take needs (its 32-bit pixels), and no further.
void allowLargestLayerPicture()
{
    static const bool done = [] {
        // QImageReader's limit is counted in megabytes, so this is the largest picture's 4-byte
        // pixels, plus one.
        const int64_t needed = (limits::LargestPicturePixels * 4 >> 20) + 1;
        if (QImageReader::allocationLimit() < needed) QImageReader::setAllocationLimit(int(needed));
        return true;
    }();
    (void)done;
}

QString millions(int64_t pixels) { return QString::number(double(pixels) / 1e6, 'g', 4); }

}  // namespace

bool readLayerPicture(QImageReader& reader, QImage& image, QString& reason, bool scaleDown)
{
    allowLargestLayerPicture();
    const QSize size = reader.size();
    // An invalid size means the reader cannot tell the size in advance, and the picture is then
    // read with no size check.
    if (size.isValid()) {
        const int64_t pixels = int64_t(size.width()) * size.height();
        if (size.isEmpty()) {
            reason = QStringLiteral("the picture has no pixels (%1×%2)").arg(size.width()).arg(size.height());
            return false;
        }
        if (pixels > limits::LargestPicturePixels) {
            reason = QStringLiteral("the picture is too large: %1×%2 pixels (at most %3 million)")
                         .arg(size.width())
                         .arg(size.height())
                         .arg(millions(limits::LargestPicturePixels));
            return false;
        }
        if (scaleDown && pixels > limits::HeldPicturePixels) {
            // Scales both sides by the square root of the pixel ratio, so the area ends up near
            // the held limit. For example, a picture four times the limit gives k = 0.5, which
            // halves each side.
            const double k = std::sqrt(double(limits::HeldPicturePixels) / double(pixels));
            reader.setScaledSize(QSize(std::max(1, int(size.width() * k)), std::max(1, int(size.height() * k))));
        }
    }
    if (!reader.read(&image) || image.isNull()) {
        const QString why = reader.errorString();
        reason = QStringLiteral("the picture is damaged or incomplete (%1)").arg(why);
        image = QImage();
        return false;
    }
    return true;
}

bool checkPictureFile(const QString& path, QString& reason)
{
    QImageReader reader(path);
    if (!reader.canRead()) {
        reason = QStringLiteral("not a picture this program can read");
        return false;
    }
    // A reported count below one is checked as a single frame.
    const int count = std::max(1, reader.imageCount());
    if (count > limits::MostPictureFrames) {
        reason = QStringLiteral("the picture has too many frames (%1; at most %2)").arg(count).arg(limits::MostPictureFrames);
        return false;
    }
    for (int index = 0; index < count; ++index) {
        // Animated formats advance on each read, while others must jump to the page. A failed jump
        // ends the check, and the frames read so far count as good.
        if (index > 0 && !reader.supportsAnimation() && !reader.jumpToImage(index)) break;
        QImage image;
        if (!readLayerPicture(reader, image, reason, false)) {
            if (count > 1) reason = QStringLiteral("frame %1: ").arg(index + 1) + reason;
            return false;
        }
    }
    return true;
}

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
            // Composites the colour over white with rounding. Alpha 0 gives (65025 + 127) / 255 =
            // 255, which is white. Alpha 128 over black gives 32512 / 255 = 127.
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

PictureFrameSource::PictureFrameSource(size_t cacheBudgetBytes) : cacheBudget_(cacheBudgetBytes) {}
PictureFrameSource::~PictureFrameSource() = default;

bool PictureFrameSource::sameFileOnDisk(const QString& path) const
{
    if (path != path_) return false;
    const QFileInfo info(path);
    // A changed size or modification time counts as a different file, so an edited file is read
    // again.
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
    // A separate reader counts the frames, clamped to 1..MostPictureFrames, or gives 0 for an
    // unreadable file. With 0 frames, every frame request fails and lastError_ is kept.
    frameCount_ = counter.canRead() ? std::clamp(counter.imageCount(), 1, limits::MostPictureFrames) : 0;
    lastError_ = counter.canRead() ? QString() : QStringLiteral("not a picture this program can read");
    gifDelays_.clear();
    if (frameCount_ > 1 && counter.format() == "gif") {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) gifDelays_ = gifFrameDelays(file.readAll());
    }
    cache_.resize(size_t(frameCount_));
}

bool PictureFrameSource::readNext(PictureFrame& out)
{
    // Animated formats decode frame after frame; multi-image ones (icons, TIFF pages) are
    // addressed by index.
    if (nextIndex_ > 0 && !reader_->supportsAnimation()) reader_->jumpToImage(nextIndex_);
    QImage image;
    if (!readLayerPicture(*reader_, image, lastError_)) return false;
    // GIF delays taken from the file are in hundredths of a second and are turned into
    // milliseconds here; other formats use the reader's own delay.
    out.delayMs = size_t(nextIndex_) < gifDelays_.size() ? gifDelays_[size_t(nextIndex_)] * 10
                                                         : reader_->nextImageDelay();
    splitPictureAndMask(image, out.picture, out.mask);
    ++nextIndex_;
    return true;
}

const PictureFrame* PictureFrameSource::frame(const QString& path, int index)
{
    if (!sameFileOnDisk(path)) reset(path);
    // This returns before lastError_ is cleared, so the reason set by reset survives for an
    // unreadable file.
    if (index < 0 || index >= frameCount_) return nullptr;
    lastError_.clear();
    if (cache_[size_t(index)]) return cache_[size_t(index)].get();
    // The reader decodes only forward, so asking for a frame before the next one to read starts a
    // fresh reader from frame 0.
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
        // A still picture is read once, by the layer that keeps it.
        if (frameCount_ > 1 && cachedBytes_ + bytes <= cacheBudget_) {
            cache_[size_t(current)] = std::make_unique<PictureFrame>(scratch_);
            cachedBytes_ += bytes;
        }
    }
    if (cache_[size_t(index)]) return cache_[size_t(index)].get();
    // An uncached result lives in scratch_, which the next read overwrites, so the caller must
    // copy it before asking again.
    return &scratch_;
}

}  // namespace qv
