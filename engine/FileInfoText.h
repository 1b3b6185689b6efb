// The prober's information text: the lines the file list and the information window parse.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>

namespace qv::engine {

std::string fileSizeText(int64_t bytes);
// Duration plus 5 ms as hh:mm:ss.mmm, or "N/A".
std::string durationText(int64_t durationUs);
std::string fileInfoText(const AVFormatContext* ctx, const std::string& fileName, int64_t fileSize);

}  // namespace qv::engine
