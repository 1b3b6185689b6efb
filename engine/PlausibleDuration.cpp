/*
 * Decides how long a file really is when its claimed duration is more than its byte count can
 * carry. It takes the file's claim and its size on disk. If the implied bit rate is too low, it
 * either reads every packet of a second reader to find the last packet's end, or takes the length
 * the size allows. Either way the result never exceeds the claim.
 */
#include "engine/PlausibleDuration.h"

#include "engine/EngineInternal.h"
#include "engine/FFObjects.h"

#include <sys/stat.h>

#include <algorithm>

namespace qv::engine {
namespace {

// The end of the last packet, from the file's start; -1 when nothing could be read.
int64_t scannedEndUs(const std::string& fileName)
{
    InterruptGuard guard;
    AVFormatContext* raw = nullptr;
    if (openInputGuarded(&raw, fileName, nullptr, nullptr, guard) < 0) return -1;
    const InputContextPtr ctx(raw);
    const PacketPtr packet = makePacket();
    if (!packet) return -1;
    const int64_t start = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    int64_t end = -1;
    for (;;) {
        guard.arm(stallTimeoutUs());
        const int ret = av_read_frame(ctx.get(), packet.get());
        guard.disarm();
        if (ret < 0) break;
        const AVStream* st = ctx->streams[packet->stream_index];
        // pts is used when it is set, and dts otherwise; a packet with neither leaves end
        // unchanged.
        const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        // The end is the packet's time plus its duration (a negative duration counts as 0), in
        // microseconds and measured from the file's start.
        if (ts != AV_NOPTS_VALUE)
            end = std::max(end, av_rescale_q(ts + std::max<int64_t>(packet->duration, 0), st->time_base, AV_TIME_BASE_Q) - start);
        av_packet_unref(packet.get());
    }
    return end;
}

}  // namespace

int64_t plausibleDurationUs(const AVFormatContext* ctx, const std::string& fileName)
{
    if (!ctx || ctx->duration == AV_NOPTS_VALUE || ctx->duration <= 0) return -1;
    struct stat info {};
    // When the size cannot be learned, the claim is believed.
    if (::stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return ctx->duration;
    const int64_t bytes = info.st_size;
    const double seconds = double(ctx->duration) / AV_TIME_BASE;
    // Example: 131,072 bytes claiming 4,996,800 s gives about 0.2 bits per second, which is far
    // below 16,000. sizeAllows is then 65,536,000 µs.
    if (double(bytes) * 8 / seconds >= double(kLeastBitsPerSecond)) return ctx->duration;
    const int64_t sizeAllows = bytes * 8 * AV_TIME_BASE / kLeastBitsPerSecond;
    const int64_t scanned = bytes <= kMostScannedBytes ? scannedEndUs(fileName) : -1;
    // A scan that found no timed packet falls back to the size limit.
    const int64_t length = scanned > 0 ? std::min(scanned, ctx->duration) : std::min(sizeAllows, ctx->duration);
    logf(AV_LOG_WARNING, "%s: says %.0f s, holds about %.1f s; the shorter length is used.", fileName.c_str(), seconds,
         double(length) / AV_TIME_BASE);
    return length;
}

}  // namespace qv::engine
