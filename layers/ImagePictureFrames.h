// Reading the frames of a picture file for the image layer: colour over white plus the alpha as
// a grey mask, with each frame's display time. Decoded frames are kept so that an animation
// replays from memory after its first pass.
#pragma once

#include "layers/WorkBitmap.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <memory>
#include <vector>

class QImageReader;

namespace qv {

// Splits a decoded picture into its colour drawn over white and its alpha as grey (all three
// channels equal; 255 = opaque). A picture without alpha gets an all-255 mask.
void splitPictureAndMask(const QImage& image, WorkBitmap& picture, WorkBitmap& mask);

// Display times (1/100 s) of the frames of a GIF file as stored, in frame order; empty when the
// data is not a GIF. Qt's reader reports stored delays of 0 and 1 as 10, so the file is read
// directly where the short delays matter.
std::vector<int> gifFrameDelays(const QByteArray& data);

// Reads the next picture of reader as the image layer takes it: pictures larger than the
// layers' limit are refused, large ones are read scaled down to what a layer holds. False with
// the reason, in the user's words, when the picture cannot be used. Without scaleDown a large
// picture is decoded at its own size: what a check needs, at less than half the time of
// decoding and then scaling it.
bool readLayerPicture(QImageReader& reader, QImage& image, QString& reason, bool scaleDown = true);

// Reads every frame of the picture file at path as the image layer will; false with the reason
// when one cannot be used.
bool checkPictureFile(const QString& path, QString& reason);

struct PictureFrame {
    WorkBitmap picture;
    WorkBitmap mask;
    int delayMs = 0;  // display time the reader reports for this frame
};

class PictureFrameSource {
public:
    // Frames kept in memory per file; frames past it are decoded again when asked for.
    static constexpr size_t DefaultCacheBudget = size_t(128) << 20;

    explicit PictureFrameSource(size_t cacheBudgetBytes = DefaultCacheBudget);
    ~PictureFrameSource();
    PictureFrameSource(const PictureFrameSource&) = delete;
    PictureFrameSource& operator=(const PictureFrameSource&) = delete;

    // Frame index of the file at path (decoding it, or from memory when the same file on disk
    // was read before); nullptr when the file cannot be read or has no such frame. The result
    // stays valid until the next call.
    const PictureFrame* frame(const QString& path, int index);
    // Number of frames of the file last asked for (at least 1 once a frame was read).
    int frameCount() const { return frameCount_; }
    // Why the last frame asked for could not be read (empty after a frame was read).
    const QString& lastError() const { return lastError_; }
    // Frees the copy of an uncached frame once its reader has taken it over.
    void releaseScratch() { scratch_ = {}; }

private:
    bool sameFileOnDisk(const QString& path) const;
    void reset(const QString& path);
    bool readNext(PictureFrame& out);

    QString path_;
    qint64 size_ = -1;
    QDateTime modified_;
    int frameCount_ = 0;
    std::unique_ptr<QImageReader> reader_;
    int nextIndex_ = 0;  // index of the frame reader_ returns next
    std::vector<int> gifDelays_;  // as stored in a GIF file, 1/100 s
    std::vector<std::unique_ptr<PictureFrame>> cache_;
    size_t cachedBytes_ = 0;
    size_t cacheBudget_;
    PictureFrame scratch_;
    QString lastError_;
};

}  // namespace qv
