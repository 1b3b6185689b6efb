// Option texts in the ffmpeg command-line syntax, parsed into typed plans. Options apply in
// order and a later one overrides an earlier one, as with the ffmpeg program.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::engine {

// Splits an option text at blanks; double quotes group (and are removed).
std::vector<std::string> splitOptionText(const std::string& text);

struct InputPlan {
    std::string format;  // forced demuxer, or "waveinput"
    int sampleRate = 44100;
    int channels = 2;
    std::string sampleFormat = "s16";
};

struct StreamSelector {
    int input = 0;
    int stream = -1;  // -1: every stream of the type below (or of any type)
    char type = 0;    // 'v', 'a', 's' or 0
};

struct OutputPlan {
    std::string format;  // muxer name; empty: from the file name
    std::string videoCodec, audioCodec, subtitleCodec;  // encoder name, "copy" or empty
    int64_t videoBitRate = -1, audioBitRate = -1;
    bool videoBitRateGiven = false, audioBitRateGiven = false;  // by -b:v / -b:a, not by -target
    int64_t maxRate = -1, minRate = -1, bufSize = -1;
    int gopSize = -1;
    double qscale = -1;
    AVRational frameRate{0, 0};
    int channels = 0, sampleRate = 0;
    int volume = 256;
    bool noVideo = false, noAudio = false, noSubtitle = false;
    std::vector<StreamSelector> maps;
    int64_t durationUs = -1;
    AVRational aspect{0, 0};
    std::string videoFilter;
    int width = 0, height = 0;  // final picture size (-s, -target)
    std::string pixelFormat;
    uint32_t videoTag = 0, audioTag = 0;
    int videoStrict = INT_MIN, audioStrict = INT_MIN;
    int threads = -1;
    int packetSize = -1;
    int64_t muxRate = -1;
    double muxPreload = -1;
};

// Both return false with error naming the option or value that cannot be used.
bool parseInputOptions(const std::string& text, InputPlan& plan, std::string& error);
bool parseOutputOptions(const std::string& text, OutputPlan& plan, std::string& error);

}  // namespace qv::engine
