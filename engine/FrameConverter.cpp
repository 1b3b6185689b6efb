#include "engine/FrameConverter.h"

extern "C" {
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
        ctx_.reset(sws_alloc_context());
        if (!ctx_) return false;
        const int threads = int(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
        av_opt_set_int(ctx_.get(), "srcw", src->width, 0);
        av_opt_set_int(ctx_.get(), "srch", src->height, 0);
        av_opt_set_int(ctx_.get(), "src_format", srcFormat, 0);
        av_opt_set_int(ctx_.get(), "dstw", width, 0);
        av_opt_set_int(ctx_.get(), "dsth", height, 0);
        av_opt_set_int(ctx_.get(), "dst_format", format, 0);
        av_opt_set_int(ctx_.get(), "sws_flags", SWS_BICUBIC, 0);
        av_opt_set_int(ctx_.get(), "threads", threads, 0);
        if (sws_init_context(ctx_.get(), nullptr, nullptr) < 0) {
            ctx_.reset();
            return false;
        }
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

}  // namespace qv::engine
