// Opening inputs under an interrupt guard, so that a stalled source fails instead of freezing.
#include "engine/EngineInternal.h"

namespace qv::engine {

// av_strerror fills the zeroed buffer with FFmpeg's text for the error code, which comes back as a
// std::string.
std::string errorText(int averror)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    return text;
}

namespace {
// Eight seconds in microseconds; the atomic lets any thread read or replace the timeout.
constexpr int64_t kDefaultStallTimeoutUs = 8'000'000;
std::atomic<int64_t> stallTimeout{kDefaultStallTimeoutUs};
}  // namespace

int64_t stallTimeoutUs() { return stallTimeout.load(); }
// Zero or a negative value restores the 8-second default.
void setStallTimeoutUs(int64_t timeoutUs) { stallTimeout = timeoutUs > 0 ? timeoutUs : kDefaultStallTimeoutUs; }

// The guard is armed twice, so opening and reading stream information each get the full timeout.
// On failure the context has been freed by avformat_open_input or closed here, and the result is a
// negative AVERROR; 0 means success.
int openInputGuarded(AVFormatContext** ctx, const std::string& url, const AVInputFormat* format,
                     AVDictionary** options, InterruptGuard& guard)
{
    *ctx = avformat_alloc_context();
    if (!*ctx) return AVERROR(ENOMEM);
    (*ctx)->interrupt_callback = guard.callback();
    guard.arm(stallTimeoutUs());
    int ret = avformat_open_input(ctx, url.c_str(), format, options);
    if (ret < 0) {
        if (guard.expired()) ret = AVERROR(ETIMEDOUT);  // stalled, not refused
        guard.disarm();
        logf(AV_LOG_ERROR, "%s: %s", url.c_str(), errorText(ret).c_str());
        return ret;
    }
    guard.arm(stallTimeoutUs());
    ret = avformat_find_stream_info(*ctx, nullptr);
    // Expiry is checked even when the call returned success, so a timed-out probe still fails with
    // ETIMEDOUT.
    const bool stalled = guard.expired();
    guard.disarm();
    if (ret < 0 || stalled) {
        logf(AV_LOG_ERROR, "%s: could not read stream information (%s)", url.c_str(),
             stalled ? "timed out" : errorText(ret).c_str());
        avformat_close_input(ctx);
        return stalled ? AVERROR(ETIMEDOUT) : ret;
    }
    return 0;
}

}  // namespace qv::engine
