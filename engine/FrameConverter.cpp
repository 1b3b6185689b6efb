#include "engine/FrameConverter.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <thread>

namespace qv::engine {

FrameConverter::~FrameConverter() = default;

bool FrameConverter::convert(const AVFrame* src, AVFrame* dst, AVPixelFormat format, int width, int height)
{
    const auto srcFormat = AVPixelFormat(src->format);
    if (!ctx_ || srcW_ != src->width || srcH_ != src->height || srcFormat_ != srcFormat ||
        dstW_ != width || dstH_ != height || dstFormat_ != format) {
        // Slice threads only for widths of whole 16-pixel blocks: FFmpeg 5.1's threaded YUV to
        // BGRA conversion of other widths (321, 322, 1366 ...) leaves the first pixels of a
        // slice's first row different from run to run.
        const int threads =
            width % 16 == 0 ? int(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u)) : 1;
        ctx_ = makeScaler(src->width, src->height, srcFormat, width, height, format, threads);
        if (!ctx_) return false;
        srcW_ = src->width;
        srcH_ = src->height;
        srcFormat_ = srcFormat;
        dstW_ = width;
        dstH_ = height;
        dstFormat_ = format;
    }
    // Reuse the last picture's memory when nobody else holds it: fresh large buffers cost a
    // page fault per 4 KiB on every picture.
    if (dst->buf[0] && (dst->format != format || dst->width != width || dst->height != height ||
                        !av_frame_is_writable(dst)))
        av_frame_unref(dst);
    if (!dst->buf[0]) {
        dst->format = format;
        dst->width = width;
        dst->height = height;
        if (av_frame_get_buffer(dst, 0) < 0) return false;
    }
    return sws_scale_frame(ctx_.get(), dst, src) >= 0;
}

FramePool::FramePool(AVPixelFormat format, int width, int height)
    : format_(format), width_(width), height_(height)
{
    // Rows as av_frame_get_buffer lays them out: 64-byte aligned, so SIMD code may read whole
    // vectors.
    constexpr int kAlign = 64;
    if (width <= 0 || height <= 0 ||
        av_image_fill_linesizes(linesize_, format, FFALIGN(width, kAlign)) < 0)
        return;
    ptrdiff_t linesizes[4];
    for (int i = 0; i < 4; ++i) {
        linesize_[i] = FFALIGN(linesize_[i], kAlign);
        linesizes[i] = linesize_[i];
    }
    // One row more than the height: some converters write a little past the last one.
    if (av_image_fill_plane_sizes(planeSize_, format, FFALIGN(height, 32) + 1, linesizes) < 0)
        return;
    size_t total = 0;
    for (size_t size : planeSize_) total += size + kAlign;
    if (total > size_t(INT32_MAX)) return;
    pool_.reset(av_buffer_pool_init(total, av_buffer_alloc));
}

FramePtr FramePool::get()
{
    if (!pool_) return nullptr;
    FramePtr frame = makeFrame();
    if (!frame) return nullptr;
    frame->buf[0] = av_buffer_pool_get(pool_.get());
    if (!frame->buf[0]) return nullptr;
    frame->format = format_;
    frame->width = width_;
    frame->height = height_;
    uint8_t* at = frame->buf[0]->data;
    for (int i = 0; i < 4 && planeSize_[i] > 0; ++i) {
        frame->data[i] = at;
        frame->linesize[i] = linesize_[i];
        at += FFALIGN(planeSize_[i], 64);
    }
    frame->extended_data = frame->data;
    return frame;
}

}  // namespace qv::engine
