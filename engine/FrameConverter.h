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

}  // namespace qv::engine
