// The logger: engine lines and FFmpeg's own log, from information level up, delivered to OnLog
// through the caller's dispatcher.
#include "engine/EngineInternal.h"

extern "C" {
#include <libavutil/log.h>
}

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace qv::engine {
namespace {

int currentThreadId() { return static_cast<int>(::syscall(SYS_gettid)); }

class Logger final : public TFFLogger {
public:
    void SetDispatcher(Dispatcher dispatcher) override
    {
        std::lock_guard lock(mutex_);
        dispatcher_ = std::move(dispatcher);
    }

    void emit(int level, std::string message)
    {
        if (level > AV_LOG_INFO) return;
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
            message.pop_back();
        if (message.empty()) return;
        const int thread = currentThreadId();
        Dispatcher dispatcher;
        {
            std::lock_guard lock(mutex_);
            dispatcher = dispatcher_;
        }
        auto deliver = [this, thread, level, message] {
            if (OnLog) OnLog(thread, level, message);
        };
        if (dispatcher) {
            dispatcher(deliver);
        } else {
            // Without a dispatcher lines arrive on the logging thread; keep them whole.
            std::lock_guard lock(deliverMutex_);
            deliver();
        }
    }

private:
    std::mutex mutex_;
    std::mutex deliverMutex_;
    Dispatcher dispatcher_;
};

Logger& logger()
{
    static Logger instance;
    return instance;
}

// FFmpeg hands over lines in pieces; collect them per thread until the line ends.
void ffmpegLogCallback(void* avcl, int level, const char* format, va_list args)
{
    if (level > AV_LOG_INFO) return;
    thread_local std::string pending;
    thread_local int printPrefix = 1;
    char line[2048];
    av_log_format_line2(avcl, level, format, args, line, sizeof line, &printPrefix);
    pending += line;
    if (!pending.empty() && pending.back() == '\n') {
        logger().emit(level, pending);
        pending.clear();
    }
}

}  // namespace

TFFLogger& loggerInstance() { return logger(); }

void logLine(int level, const std::string& message) { logger().emit(level, message); }

void logf(int level, const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    logger().emit(level, text);
}

void installFFmpegLogHook()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(ffmpegLogCallback); });
}

std::string errorText(int averror)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    return text;
}

namespace {
constexpr int64_t kDefaultStallTimeoutUs = 8'000'000;
std::atomic<int64_t> stallTimeout{kDefaultStallTimeoutUs};
}  // namespace

int64_t stallTimeoutUs() { return stallTimeout.load(); }
void setStallTimeoutUs(int64_t timeoutUs) { stallTimeout = timeoutUs > 0 ? timeoutUs : kDefaultStallTimeoutUs; }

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
