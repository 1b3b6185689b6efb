// Owners of FFmpeg objects: each frees its object the way FFmpeg asks, once, on every path.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace qv::engine {

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FilterGraphFree {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
struct ScalerFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct ResamplerFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct InputContextClose {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
// An output context closes the file it opened itself before it is freed.
struct OutputContextFree {
    void operator()(AVFormatContext* c) const
    {
        if (c->pb && !(c->oformat->flags & AVFMT_NOFILE) && !(c->flags & AVFMT_FLAG_CUSTOM_IO))
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct BufferPoolFree {
    // Buffers still out stay valid: the pool goes when the last of them comes back.
    void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }
};
// A custom I/O context owns the buffer it was made with (FFmpeg may have replaced it).
struct IoContextFree {
    void operator()(AVIOContext* io) const
    {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphFree>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFree>;

// A bicubic scaler from one size and format to another; threads 0 leaves the count to swscale.
// Null when FFmpeg cannot make it.
inline ScalerPtr makeScaler(int srcWidth, int srcHeight, AVPixelFormat srcFormat, int dstWidth, int dstHeight,
                            AVPixelFormat dstFormat, int threads = 0)
{
    ScalerPtr ctx(sws_alloc_context());
    if (!ctx) return nullptr;
    av_opt_set_int(ctx.get(), "srcw", srcWidth, 0);
    av_opt_set_int(ctx.get(), "srch", srcHeight, 0);
    av_opt_set_int(ctx.get(), "src_format", srcFormat, 0);
    av_opt_set_int(ctx.get(), "dstw", dstWidth, 0);
    av_opt_set_int(ctx.get(), "dsth", dstHeight, 0);
    av_opt_set_int(ctx.get(), "dst_format", dstFormat, 0);
    av_opt_set_int(ctx.get(), "sws_flags", SWS_BICUBIC, 0);
    if (threads > 0) av_opt_set_int(ctx.get(), "threads", threads, 0);
    if (sws_init_context(ctx.get(), nullptr, nullptr) < 0) return nullptr;
    return ctx;
}
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFree>;
using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextClose>;
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextFree>;
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextFree>;
using BufferPoolPtr = std::unique_ptr<AVBufferPool, BufferPoolFree>;

// The open ends of a filter graph description, handed to the parser, which takes and may
// replace them; whatever is left at scope end is freed.
struct FilterEnds {
    AVFilterInOut* inputs = nullptr;
    AVFilterInOut* outputs = nullptr;
    FilterEnds() = default;
    FilterEnds(const FilterEnds&) = delete;
    FilterEnds& operator=(const FilterEnds&) = delete;
    ~FilterEnds()
    {
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
    }
};

// A decoded subtitle, freed at scope end.
struct Subtitle : AVSubtitle {
    Subtitle() : AVSubtitle{} {}
    Subtitle(const Subtitle&) = delete;
    Subtitle& operator=(const Subtitle&) = delete;
    ~Subtitle() { avsubtitle_free(this); }
};

inline FramePtr makeFrame() { return FramePtr(av_frame_alloc()); }
inline PacketPtr makePacket() { return PacketPtr(av_packet_alloc()); }

// A custom I/O context with a buffer of its own (null when either cannot be had; nothing leaks).
inline IoContextPtr makeIoContext(int bufferSize, bool writable, void* opaque,
                                  int (*read)(void*, uint8_t*, int),
                                  int (*write)(void*, uint8_t*, int),
                                  int64_t (*seek)(void*, int64_t, int))
{
    auto* buffer = static_cast<uint8_t*>(av_malloc(size_t(bufferSize)));
    if (!buffer) return nullptr;
    AVIOContext* io = avio_alloc_context(buffer, bufferSize, writable ? 1 : 0, opaque, read, write, seek);
    if (!io) av_free(buffer);
    return IoContextPtr(io);
}

// An AVDictionary filled through FFmpeg's AVDictionary** calls and freed at scope end.
class Dictionary {
public:
    Dictionary() = default;
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;
    ~Dictionary() { av_dict_free(&dict_); }
    AVDictionary** ref() { return &dict_; }
    AVDictionary* get() const { return dict_; }

private:
    AVDictionary* dict_ = nullptr;
};

}  // namespace qv::engine
