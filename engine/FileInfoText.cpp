/*
 * Builds a multi-line description of an opened media file in the style of FFmpeg's own dump, with
 * lines ending in CRLF. The file lines give name, size, duration, start and overall bitrate,
 * followed by one line per stream. The number helpers turn sizes, durations and rates into text,
 * and streamLine copies each stream's parameters into a temporary codec context so that
 * avcodec_string can describe it.
 */
#include "engine/FileInfoText.h"

#include "engine/FFObjects.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
}

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace qv::engine {
namespace {

// Text longer than 1023 characters is cut short by snprintf.
std::string format(const char* fmt, auto... args)
{
    char text[1024];
    std::snprintf(text, sizeof text, fmt, args...);
    return text;
}

// A rate as FFmpeg's own dump writes it: whole numbers plainly, others with two decimals.
std::string rateText(double rate)
{
    // The rate is scaled by 100 to test for decimals. 29.97 gives 2997, which is not a multiple of
    // 100, so it prints "29.97". 25 gives 2500 and prints "25". 90000 gives 9000000, a multiple of
    // 100000, so it prints "90k".
    const uint64_t v = llrint(rate * 100);
    if (v % 100) return format("%3.2f", rate);
    if (v % (100 * 1000)) return format("%1.0f", rate);
    return format("%1.0fk", rate / 1000);
}

std::string streamLine(const AVFormatContext* ctx, unsigned index)
{
    const AVStream* st = ctx->streams[index];
    std::string line = format("  Stream #%u", index);
    if (ctx->iformat && (ctx->iformat->flags & AVFMT_SHOW_IDS)) line += format("[0x%x]", st->id);
    if (const AVDictionaryEntry* lang = av_dict_get(st->metadata, "language", nullptr, 0))
        line += format("(%s)", lang->value);
    line += ": ";

    char description[512] = {};
    // avcodec_string needs a codec context, so the parameters are copied into a temporary one. If
    // that allocation or copy fails, the line falls back to the media type and codec name.
    const CodecContextPtr avctx(avcodec_alloc_context3(nullptr));
    if (avctx && avcodec_parameters_to_context(avctx.get(), st->codecpar) >= 0) {
        avctx->properties = 0;
        avcodec_string(description, sizeof description, avctx.get(), 0);
    } else {
        std::snprintf(description, sizeof description, "%s: %s",
                      av_get_media_type_string(st->codecpar->codec_type) ?: "Unknown",
                      avcodec_get_name(st->codecpar->codec_id));
    }
    line += description;

    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        if (st->avg_frame_rate.den && st->avg_frame_rate.num)
            line += ", " + rateText(av_q2d(st->avg_frame_rate)) + " fps";
        if (st->r_frame_rate.den && st->r_frame_rate.num)
            line += ", " + rateText(av_q2d(st->r_frame_rate)) + " tbr";
        // Inverts the time base, so 1/90000 prints "90k tbn".
        if (st->time_base.den && st->time_base.num)
            line += ", " + rateText(1 / av_q2d(st->time_base)) + " tbn";
    }
    return line;
}

}  // namespace

std::string fileSizeText(int64_t bytes)
{
    const double b = double(bytes);
    // The thresholds are inclusive: 1024 prints "1024 Byte" and 1025 prints "1.00 KB".
    if (bytes <= 1024) return format("%d Byte", int(bytes));
    if (bytes <= 1048576) return format("%.2f KB", b / 1024);
    if (bytes <= 1073741824) return format("%.2f MB", b / 1048576);
    return format("%.2f GB", b / 1073741824);
}

std::string durationText(int64_t durationUs)
{
    if (durationUs == AV_NOPTS_VALUE || durationUs < 0) return "N/A";
    // 5000 µs is added before truncating, but not near INT64_MAX, where the sum would overflow.
    // 1,234,567 µs becomes 1,239,567 and prints 00:00:01.239.
    const int64_t d = durationUs + (durationUs <= INT64_MAX - 5000 ? 5000 : 0);
    const int64_t secs = d / AV_TIME_BASE;
    const int ms = int((d % AV_TIME_BASE) / 1000);
    return format("%.2d:%.2d:%.2d.%.3d", int(secs / 3600), int((secs / 60) % 60), int(secs % 60), ms);
}

std::string fileInfoText(const AVFormatContext* ctx, const std::string& fileName, int64_t fileSize)
{
    std::string text = "File Name: " + fileName + "\r\n";
    text += "File Size: " + fileSizeText(fileSize) + "\r\n";
    text += "Duration: " + durationText(ctx->duration);
    if (ctx->start_time != AV_NOPTS_VALUE) {
        // Both parts are made positive and a single "-" is prefixed, so -1,500,000 µs prints
        // "-1.500000".
        const int64_t secs = std::llabs(ctx->start_time / AV_TIME_BASE);
        const int64_t us = std::llabs(ctx->start_time % AV_TIME_BASE);
        text += format(", start: %s%" PRId64 ".%06" PRId64, ctx->start_time >= 0 ? "" : "-", secs, us);
    }
    text += ", bitrate: ";
    // The bit rate is in bits per second and is divided by 1000 with truncation.
    text += ctx->bit_rate > 0 ? format("%d kb/s", int(ctx->bit_rate / 1000)) : std::string("N/A");
    text += "\r\n";
    for (unsigned i = 0; i < ctx->nb_streams; ++i) text += streamLine(ctx, i) + "\r\n";
    return text;
}

}  // namespace qv::engine
