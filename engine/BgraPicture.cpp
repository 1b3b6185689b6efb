/*
 * Converts decoded FFmpeg frames to packed BGRA with libswscale, either into a FrameBuffer or into
 * anonymous mapped memory attached to an AVFrame. bgraLayout sets the rule both paths use: rows
 * padded to 64 bytes and 64 spare bytes at the end. The caller keeps the scaler between calls, and
 * sws_getCachedContext rebuilds it only when size or format change.
 */
#include "engine/BgraPicture.h"

extern "C" {
#include <libavutil/macros.h>
#include <libswscale/swscale.h>
}

#include <sys/mman.h>

namespace qv::engine {
namespace {
// Widest store of the scaler's vector code (AVX-512), as FFmpeg aligns its own frame buffers.
constexpr int kVectorBlock = 64;
}  // namespace

BgraLayout bgraLayout(int width, int height)
{
    BgraLayout layout;
    // Example: width 100 gives 400 bytes per row, padded to 448; 1080 rows take 483,840 bytes,
    // plus 64.
    layout.stride = FFALIGN(width * 4, kVectorBlock);
    layout.bytes = size_t(layout.stride) * size_t(height) + kVectorBlock;
    return layout;
}

bool scaleToBgra(SwsContext*& scaler, const AVFrame* picture, uint8_t* dst, int stride)
{
    const int w = picture->width, h = picture->height;
    // Same size in and out: only the pixel format changes.
    scaler = sws_getCachedContext(scaler, w, h, AVPixelFormat(picture->format), w, h, AV_PIX_FMT_BGRA,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler) return false;
    uint8_t* planes[4] = {dst};
    int strides[4] = {stride};
    // Success means all h rows were written.
    return sws_scale(scaler, picture->data, picture->linesize, 0, h, planes, strides) == h;
}

bool copyToBgra(SwsContext*& scaler, const AVFrame* picture, int64_t pts, FrameBuffer& out)
{
    const BgraLayout layout = bgraLayout(picture->width, picture->height);
    out.width = picture->width;
    out.height = picture->height;
    out.stride = layout.stride;
    out.pts = pts;
    out.pixels.resize(layout.bytes);
    return scaleToBgra(scaler, picture, out.pixels.data(), out.stride);
}

bool allocateBgraOnDemand(AVFrame* frame)
{
    const BgraLayout layout = bgraLayout(frame->width, frame->height);
    // Anonymous private pages read as zero and take memory only as they are first written.
    void* pages = mmap(nullptr, layout.bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return false;
    // The mapping's length travels in the opaque pointer, since the free callback receives only
    // that and the data pointer.
    const auto unmap = [](void* bytes, uint8_t* data) { munmap(data, reinterpret_cast<size_t>(bytes)); };
    AVBufferRef* buffer = av_buffer_create(static_cast<uint8_t*>(pages), layout.bytes, unmap,
                                           reinterpret_cast<void*>(layout.bytes), 0);
    if (!buffer) {
        // If wrapping fails, no buffer owns the pages yet, so they are unmapped here.
        munmap(pages, layout.bytes);
        return false;
    }
    frame->buf[0] = buffer;
    frame->data[0] = buffer->data;
    frame->linesize[0] = layout.stride;
    return true;
}

}  // namespace qv::engine
