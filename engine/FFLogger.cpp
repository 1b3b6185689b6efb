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

}  // namespace qv::engine
