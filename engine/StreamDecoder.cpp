/*
 * Opens the decoder for one input stream in four steps: find a decoder for the stream's codec id,
 * allocate its context, copy the stream's parameters into it, then open it. Each step that fails
 * returns null with a message in error naming the step and, where there is one, the library's
 * reason.
 */
#include "engine/StreamDecoder.h"

#include "engine/EngineInternal.h"

namespace qv::engine {

CodecContextPtr openStreamDecoder(const AVStream* stream, int threads, std::string& error)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        error = std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id);
        return nullptr;
    }
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder) {
        error = "out of memory";
        return nullptr;
    }
    int ret = avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    if (ret < 0) {
        error = std::string("cannot set up the ") + codec->name + " decoder: " + errorText(ret);
        return nullptr;
    }
    // Both are set before avcodec_open2, since the thread count is read when the decoder opens.
    // The packet time base tells the decoder which units the stream's packet time stamps are in.
    decoder->pkt_timebase = stream->time_base;
    decoder->thread_count = threads;
    ret = avcodec_open2(decoder.get(), codec, nullptr);
    if (ret < 0) {
        error = std::string("cannot open the ") + codec->name + " decoder: " + errorText(ret);
        return nullptr;
    }
    return decoder;
}

}  // namespace qv::engine
