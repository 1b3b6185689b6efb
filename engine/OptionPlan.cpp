/*
 * Turns ffmpeg-style option texts into InputPlan and OutputPlan values. splitOptionText cuts a
 * text into words. parseOutputOptions then looks each "-name" up in a static table whose entries
 * say whether the option takes the next word as its value and hold a handler that parses that
 * value into OutputPlan fields. Small parsers check integers, bit rates, strictness names, codec
 * tags and stream maps, and applyTarget fills many fields at once. Input options use a short fixed
 * list instead of the table. Parsing stops at the first bad word, keeping what earlier options
 * set.
 */
#include "engine/OptionPlan.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/eval.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/parseutils.h>
}

#include <cstdlib>
#include <functional>
#include <map>

namespace qv::engine {
namespace {

// Accepts a whole decimal number with nothing after it, within [minimum, INT_MAX]. strtol skips
// leading blanks and takes a sign, so " -3" parses, while "3x" and "" fail. out changes only on
// success.
bool parseInt(const std::string& text, int& out, int minimum = INT_MIN)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < minimum || v > INT_MAX) return false;
    out = int(v);
    return true;
}

// "1500k", "12.2k", "2M", "128000".
bool parseBitRate(const std::string& text, int64_t& out)
{
    char* end = nullptr;
    // av_strtod takes SI suffixes, so "1500k" gives 1500000 and "12.2k" gives 12200. The value
    // must lie between 0 and 1e12 with no trailing text, and it is rounded to the nearest integer.
    const double v = av_strtod(text.c_str(), &end);
    if (text.empty() || *end || v < 0 || v > 1e12) return false;
    out = int64_t(v + 0.5);
    return true;
}

bool parseStrict(const std::string& text, int& out)
{
    // The names map to 2 down to -2; any other text must be a plain integer of either sign, so
    // "-1" equals "unofficial".
    static const std::map<std::string, int> names = {
        {"very", 2}, {"strict", 1}, {"normal", 0}, {"unofficial", -1}, {"experimental", -2}};
    if (auto it = names.find(text); it != names.end()) {
        out = it->second;
        return true;
    }
    return parseInt(text, out);
}

bool parseTag(const std::string& text, uint32_t& out)
{
    char* end = nullptr;
    // Numbers come first, in any base strtoul recognises: "0x10" is 16 and "12" is 12. Text such
    // as "12ab" stops early and falls through to the character form.
    const unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (!text.empty() && !*end) {
        out = uint32_t(v);
        return true;
    }
    // Up to four characters, padded with spaces, are read little-endian, so the first character
    // lands in the lowest byte: "mp4" becomes 'm','p','4',' '.
    if (text.empty() || text.size() > 4) return false;
    char fourcc[4] = {' ', ' ', ' ', ' '};
    for (size_t i = 0; i < text.size(); ++i) fourcc[i] = text[i];
    out = AV_RL32(fourcc);
    return true;
}

bool parseMap(const std::string& text, StreamSelector& out)
{
    // The forms are "in", "in:type", "in:stream" and "in:type:stream", with type v, a or s. "0"
    // and "0:v" leave stream at -1. "0:a:1" sets type 'a' and stream 1. "1:" fails because the
    // empty rest is not an integer.
    const size_t colon = text.find(':');
    // Without a colon, substr(0, npos) is the whole text.
    if (!parseInt(text.substr(0, colon), out.input, 0)) return false;
    if (colon == std::string::npos) return true;
    std::string rest = text.substr(colon + 1);
    if (!rest.empty() && (rest[0] == 'v' || rest[0] == 'a' || rest[0] == 's')) {
        out.type = rest[0];
        if (rest.size() == 1) return true;
        if (rest[1] != ':') return false;
        rest = rest.substr(2);
    }
    return parseInt(rest, out.stream, 0);
}

// The preset values that "-target" applies, as the ffmpeg program applies them.
bool applyTarget(const std::string& value, OutputPlan& plan)
{
    // The text is norm-kind, such as "ntsc-dvd". Without a dash the whole text is the kind and the
    // norm is pal, so "vcd" means "pal-vcd". An unknown norm or kind returns false before any
    // field is set.
    const size_t dash = value.find('-');
    const std::string norm = dash == std::string::npos ? "pal" : value.substr(0, dash);
    const std::string kind = dash == std::string::npos ? value : value.substr(dash + 1);
    const bool pal = norm == "pal";
    if (!pal && norm != "ntsc" && norm != "film") return false;
    // pal gets 25 fps, 288 or 576 lines and a GOP of 15. ntsc and film share 240 or 480 lines and
    // a GOP of 18, but differ in rate: 30000/1001 against 24000/1001.
    const AVRational rate = pal ? AVRational{25, 1} : norm == "ntsc" ? AVRational{30000, 1001}
                                                                    : AVRational{24000, 1001};
    if (kind == "vcd") {
        plan.videoCodec = "mpeg1video";
        plan.audioCodec = "mp2";
        plan.format = "vcd";
        plan.width = 352;
        plan.height = pal ? 288 : 240;
        plan.frameRate = rate;
        plan.pixelFormat = "yuv420p";
        plan.gopSize = pal ? 15 : 18;
        // As with the ffmpeg program, a bit rate given by -b:v / -b:a stays (kept within the
        // target's limits when the encoder is set up).
        if (!plan.videoBitRateGiven) plan.videoBitRate = 1150000;
        // The rate limits are set even when -b:v was given, so -target overrides earlier -maxrate,
        // -minrate and -bufsize, while options after it override the target.
        plan.maxRate = plan.minRate = 1150000;
        plan.bufSize = 327680;
        if (!plan.audioBitRateGiven) plan.audioBitRate = 224000;
        plan.sampleRate = 44100;
        plan.channels = 2;
        plan.packetSize = 2324;
        plan.muxRate = 1411200;
        // Evaluates to 0.44.
        plan.muxPreload = (36000 + 3 * 1200) / 90000.0;
        return true;
    }
    if (kind == "dvd") {
        plan.videoCodec = "mpeg2video";
        plan.audioCodec = "ac3";
        plan.format = "dvd";
        plan.width = 720;
        plan.height = pal ? 576 : 480;
        plan.frameRate = rate;
        plan.pixelFormat = "yuv420p";
        plan.gopSize = pal ? 15 : 18;
        if (!plan.videoBitRateGiven) plan.videoBitRate = 6000000;
        plan.maxRate = 9000000;
        // Unlike vcd, dvd leaves channels and muxPreload as earlier options set them.
        plan.minRate = 0;
        plan.bufSize = 1835008;
        plan.packetSize = 2048;
        plan.muxRate = 10080000;
        if (!plan.audioBitRateGiven) plan.audioBitRate = 448000;
        plan.sampleRate = 48000;
        return true;
    }
    return false;
}

using Handler = std::function<bool(OutputPlan&, const std::string&)>;
struct OptionSpec {
    bool takesValue;
    Handler apply;
};

// Each factory lambda binds a pointer to one OutputPlan member, so one handler body serves every
// option that sets a member of that type. The static table is built on the first call only and
// shared by every later call.
const std::map<std::string, OptionSpec>& outputOptions()
{
    auto codec = [](std::string OutputPlan::*field) {
        // Stores the text, then rejects it when empty; the same helper serves the format and
        // pix_fmt names.
        return OptionSpec{true, [field](OutputPlan& p, const std::string& v) {
                              p.*field = v;
                              return !v.empty();
                          }};
    };
    auto bitRate = [](int64_t OutputPlan::*field) {
        return OptionSpec{true, [field](OutputPlan& p, const std::string& v) {
                              return parseBitRate(v, p.*field);
                          }};
    };
    // The given flag is set before parsing, so a later -target leaves this bit rate alone; a bad
    // value still fails the whole parse.
    auto givenBitRate = [](int64_t OutputPlan::*field, bool OutputPlan::*given) {
        return OptionSpec{true, [field, given](OutputPlan& p, const std::string& v) {
                              p.*given = true;
                              return parseBitRate(v, p.*field);
                          }};
    };
    auto flag = [](bool OutputPlan::*field) {
        // Flags take no value, and the empty string passed in is ignored.
        return OptionSpec{false, [field](OutputPlan& p, const std::string&) {
                              p.*field = true;
                              return true;
                          }};
    };
    auto positive = [](int OutputPlan::*field) {
        return OptionSpec{true, [field](OutputPlan& p, const std::string& v) {
                              // Values below 1 fail, so -g 0, -ac 0 and -ar 0 are rejected.
                              return parseInt(v, p.*field, 1);
                          }};
    };
    auto strict = [](int OutputPlan::*field) {
        return OptionSpec{true, [field](OutputPlan& p, const std::string& v) {
                              return parseStrict(v, p.*field);
                          }};
    };
    auto tag = [](uint32_t OutputPlan::*field) {
        return OptionSpec{true, [field](OutputPlan& p, const std::string& v) {
                              return parseTag(v, p.*field);
                          }};
    };
    const OptionSpec qscale{true, [](OutputPlan& p, const std::string& v) {
                                // strtod takes fractions such as 2.5; trailing text, empty text or
                                // a negative value fails.
                                char* end = nullptr;
                                p.qscale = std::strtod(v.c_str(), &end);
                                return !v.empty() && !*end && p.qscale >= 0;
                            }};
    const OptionSpec rate{true, [](OutputPlan& p, const std::string& v) {
                              // av_parse_video_rate reads forms like "25", "30000/1001" or a named
                              // rate; a numerator of zero or less fails.
                              return av_parse_video_rate(&p.frameRate, v.c_str()) >= 0 &&
                                     p.frameRate.num > 0;
                          }};
    const OptionSpec filter{true, [](OutputPlan& p, const std::string& v) {
                                p.videoFilter = v;
                                return !v.empty();
                            }};
    const OptionSpec size{true, [](OutputPlan& p, const std::string& v) {
                              // av_parse_video_size reads "WxH", such as "640x480", or a named
                              // size, and writes both width and height.
                              return av_parse_video_size(&p.width, &p.height, v.c_str()) >= 0;
                          }};
    // Several names point at one field: c:v, vcodec and codec:v all set videoCodec, and whichever
    // comes later in the text wins.
    static const std::map<std::string, OptionSpec> table = {
        {"f", codec(&OutputPlan::format)},
        {"c:v", codec(&OutputPlan::videoCodec)},
        {"vcodec", codec(&OutputPlan::videoCodec)},
        {"codec:v", codec(&OutputPlan::videoCodec)},
        {"c:a", codec(&OutputPlan::audioCodec)},
        {"acodec", codec(&OutputPlan::audioCodec)},
        {"codec:a", codec(&OutputPlan::audioCodec)},
        {"c:s", codec(&OutputPlan::subtitleCodec)},
        {"scodec", codec(&OutputPlan::subtitleCodec)},
        {"b:v", givenBitRate(&OutputPlan::videoBitRate, &OutputPlan::videoBitRateGiven)},
        {"b", givenBitRate(&OutputPlan::videoBitRate, &OutputPlan::videoBitRateGiven)},
        {"vb", givenBitRate(&OutputPlan::videoBitRate, &OutputPlan::videoBitRateGiven)},
        {"b:a", givenBitRate(&OutputPlan::audioBitRate, &OutputPlan::audioBitRateGiven)},
        {"ab", givenBitRate(&OutputPlan::audioBitRate, &OutputPlan::audioBitRateGiven)},
        {"maxrate", bitRate(&OutputPlan::maxRate)},
        {"minrate", bitRate(&OutputPlan::minRate)},
        {"bufsize", bitRate(&OutputPlan::bufSize)},
        {"g", positive(&OutputPlan::gopSize)},
        {"qscale", qscale},
        {"qscale:v", qscale},
        {"q", qscale},
        {"q:v", qscale},
        {"r", rate},
        {"ac", positive(&OutputPlan::channels)},
        {"ar", positive(&OutputPlan::sampleRate)},
        {"vol", OptionSpec{true, [](OutputPlan& p, const std::string& v) { return parseInt(v, p.volume, 0); }}},
        {"an", flag(&OutputPlan::noAudio)},
        {"vn", flag(&OutputPlan::noVideo)},
        {"sn", flag(&OutputPlan::noSubtitle)},
        {"map", OptionSpec{true, [](OutputPlan& p, const std::string& v) {
                               StreamSelector s;
                               if (!parseMap(v, s)) return false;
                               p.maps.push_back(s);
                               return true;
                           }}},
        {"t", OptionSpec{true, [](OutputPlan& p, const std::string& v) {
                             // The 1 makes av_parse_time read a duration, so "90" and "1:30" both
                             // give 90000000 µs; a negative duration fails.
                             return av_parse_time(&p.durationUs, v.c_str(), 1) >= 0 && p.durationUs >= 0;
                         }}},
        {"aspect", OptionSpec{true, [](OutputPlan& p, const std::string& v) {
                                  // Takes "16:9" or a decimal, which becomes a fraction with parts
                                  // up to 255; both parts must be positive.
                                  return av_parse_ratio(&p.aspect, v.c_str(), 255, 0, nullptr) >= 0 &&
                                         p.aspect.num > 0 && p.aspect.den > 0;
                              }}},
        {"vf", filter},
        {"filter:v", filter},
        {"s", size},
        {"pix_fmt", codec(&OutputPlan::pixelFormat)},
        {"target", OptionSpec{true, [](OutputPlan& p, const std::string& v) { return applyTarget(v, p); }}},
        {"tag:v", tag(&OutputPlan::videoTag)},
        {"vtag", tag(&OutputPlan::videoTag)},
        {"tag:a", tag(&OutputPlan::audioTag)},
        {"atag", tag(&OutputPlan::audioTag)},
        {"vstrict", strict(&OutputPlan::videoStrict)},
        {"strict:v", strict(&OutputPlan::videoStrict)},
        {"astrict", strict(&OutputPlan::audioStrict)},
        {"strict:a", strict(&OutputPlan::audioStrict)},
        {"strict", OptionSpec{true, [](OutputPlan& p, const std::string& v) {
                                  // Sets both fields; if the value is bad, the second parse is
                                  // skipped and the option fails.
                                  return parseStrict(v, p.videoStrict) && parseStrict(v, p.audioStrict);
                              }}},
        {"threads", OptionSpec{true, [](OutputPlan& p, const std::string& v) {
                                   // "auto" stores 0 and succeeds; anything else must be an
                                   // integer of 0 or more.
                                   if (v == "auto") return (p.threads = 0), true;
                                   return parseInt(v, p.threads, 0);
                               }}},
    };
    return table;
}

}  // namespace

// A quote toggles a mode that keeps blanks inside the word, and it also starts a word, so "" gives
// an empty word and a"b c"d gives the single word "ab cd". There is no escape for a quote, and an
// unclosed quote runs to the end of the text.
std::vector<std::string> splitOptionText(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

bool parseOutputOptions(const std::string& text, OutputPlan& plan, std::string& error)
{
    const auto words = splitOptionText(text);
    // Each word is either an option name or the value taken by the option before it.
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone "-" or a word without a leading dash is rejected.
        if (word.size() < 2 || word[0] != '-') {
            error = "Unexpected text '" + word + "' in the output options.";
            return false;
        }
        const std::string name = word.substr(1);
        const auto it = outputOptions().find(name);
        if (it == outputOptions().end()) {
            error = "Unrecognized option '" + name + "'.";
            return false;
        }
        std::string value;
        if (it->second.takesValue) {
            if (i + 1 >= words.size()) {
                error = "Missing argument for option '" + name + "'.";
                return false;
            }
            // The value is always the next word, even one that starts with '-', so "-f -x" sets
            // format to "-x".
            value = words[++i];
        }
        // On failure the plan keeps the changes made by options before this one.
        if (!it->second.apply(plan, value)) {
            error = "Invalid value '" + value + "' for option '" + name + "'.";
            return false;
        }
    }
    return true;
}

bool parseInputOptions(const std::string& text, InputPlan& plan, std::string& error)
{
    const auto words = splitOptionText(text);
    for (size_t i = 0; i < words.size(); ++i) {
        // A word without a leading dash, or a lone "-", gives an empty name, which is reported as
        // unexpected text.
        const std::string name = words[i].size() > 1 && words[i][0] == '-' ? words[i].substr(1) : "";
        if (name != "f" && name != "ar" && name != "ac" && name != "sample_fmt") {
            error = name.empty() ? "Unexpected text '" + words[i] + "' in the input options."
                                 : "Unrecognized option '" + name + "'.";
            return false;
        }
        // All four input options take a value.
        if (i + 1 >= words.size()) {
            error = "Missing argument for option '" + name + "'.";
            return false;
        }
        const std::string& value = words[++i];
        bool ok = true;
        if (name == "f") plan.format = value;
        else if (name == "ar") ok = parseInt(value, plan.sampleRate, 1);
        else if (name == "ac") ok = parseInt(value, plan.channels, 1) && plan.channels <= 8;
        else {
            plan.sampleFormat = value;
            // Only u8, s16 and s32 pass; the text is stored either way.
            ok = value == "u8" || value == "s16" || value == "s32";
        }
        if (!ok) {
            error = "Invalid value '" + value + "' for option '" + name + "'.";
            return false;
        }
    }
    return true;
}

}  // namespace qv::engine
