#include "engine/BgraPicture.h"

extern "C" {
#include <libavutil/macros.h>
#include <libswscale/swscale.h>
}

namespace qv::engine {
namespace {
// Widest store of the scaler's vector code (AVX-512), as FFmpeg aligns its own frame buffers.
constexpr int kVectorBlock = 64;
}  // namespace

BgraLayout bgraLayout(int width, int height)
{
    BgraLayout layout;
    layout.stride = FFALIGN(width * 4, kVectorBlock);
    layout.bytes = size_t(layout.stride) * size_t(height) + kVectorBlock;
    return layout;
}

bool scaleToBgra(SwsContext*& scaler, const AVFrame* picture, uint8_t* dst, int stride)
{
    const int w = picture->width, h = picture->height;
    scaler = sws_getCachedContext(scaler, w, h, AVPixelFormat(picture->format), w, h, AV_PIX_FMT_BGRA,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler) return false;
    uint8_t* planes[4] = {dst};
    int strides[4] = {stride};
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

}  // namespace qv::engine
