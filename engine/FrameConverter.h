// Picture format and size conversion, cut into slices that run in parallel.
#pragma once

#include "engine/FFObjects.h"

namespace qv::engine {

class FrameConverter {
public:
    FrameConverter() = default;
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;
    ~FrameConverter();
    // Converts src into dst (allocated here when it has no buffer) of the given format and size.
    bool convert(const AVFrame* src, AVFrame* dst, AVPixelFormat format, int width, int height);

private:
    ScalerPtr ctx_;
    int srcW_ = 0, srcH_ = 0, dstW_ = 0, dstH_ = 0;
    AVPixelFormat srcFormat_ = AV_PIX_FMT_NONE, dstFormat_ = AV_PIX_FMT_NONE;
};

// Pictures of one format and size whose memory comes back for a later picture once the last
// holder lets go (the encoder may keep some a while): no fresh pages, which the kernel zeroes,
// for every picture.
class FramePool {
public:
    FramePool(AVPixelFormat format, int width, int height);
    // A picture with writable memory of the pool's format and size; null when it cannot be had.
    FramePtr get();

private:
    AVPixelFormat format_;
    int width_, height_;
    int linesize_[4] = {};
    size_t planeSize_[4] = {};
    BufferPoolPtr pool_;
};

}  // namespace qv::engine
