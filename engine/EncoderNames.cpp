// Which encoder a container uses by default, as the option builder asks it.
#include "engine/EngineInternal.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace qv::engine {

std::string guessDefaultEncoder(const std::string& fileName, const std::string& mediaType)
{
    // Every step may find nothing (for example "x.vcd" has no muxer): each result is checked
    // before it is handed on, and "not found" is an empty name.
    AVMediaType type;
    if (mediaType == "video") type = AVMEDIA_TYPE_VIDEO;
    else if (mediaType == "audio") type = AVMEDIA_TYPE_AUDIO;
    else return {};
    const AVOutputFormat* format = av_guess_format(nullptr, fileName.c_str(), nullptr);
    if (!format) return {};
    const AVCodecID id = av_guess_codec(format, nullptr, fileName.c_str(), nullptr, type);
    if (id == AV_CODEC_ID_NONE) return {};
    const AVCodec* encoder = avcodec_find_encoder(id);
    return encoder && encoder->name ? encoder->name : std::string();
}

std::string aacEncoderName()
{
    return avcodec_find_encoder_by_name("libfaac") ? "libfaac" : "aac";
}

}  // namespace qv::engine
