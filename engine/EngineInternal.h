// Helpers shared by the engine's parts; never seen by the program.
#pragma once

#include "engine/EngineApi.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <string>

namespace qv::engine {

// Log a line through the engine's logger (information level and up reach OnLog).
void logLine(int level, const std::string& message);
void logf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Route FFmpeg's own log into the logger; idempotent.
void installFFmpegLogHook();
TFFLogger& loggerInstance();

std::string errorText(int averror);

inline int64_t monotonicUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Interrupt guard for demuxers: a read or probe that runs past its deadline, or a raised abort
// flag, makes FFmpeg give up instead of freezing the caller.
class InterruptGuard {
public:
    void arm(int64_t timeoutUs) { deadline_.store(monotonicUs() + timeoutUs); }
    void disarm() { deadline_.store(INT64_MAX); }
    void setAbort(const std::atomic<bool>* flag) { abort_ = flag; }
    bool expired() const { return timedOut(); }
    AVIOInterruptCB callback() { return AVIOInterruptCB{&InterruptGuard::check, this}; }

private:
    bool timedOut() const { return monotonicUs() > deadline_.load(); }
    static int check(void* self)
    {
        auto* g = static_cast<InterruptGuard*>(self);
        return (g->abort_ && g->abort_->load()) || g->timedOut() ? 1 : 0;
    }
    std::atomic<int64_t> deadline_{INT64_MAX};
    const std::atomic<bool>* abort_ = nullptr;
};

// How long opening, probing and one packet read may take before the source counts as stalled.
int64_t stallTimeoutUs();
// 0 restores the default (tests shorten it).
void setStallTimeoutUs(int64_t timeoutUs);

// Opens an input with the guard armed; on failure returns a negative AVERROR and logs.
int openInputGuarded(AVFormatContext** ctx, const std::string& url, const AVInputFormat* format,
                     AVDictionary** options, InterruptGuard& guard);

// Encoder names used by the option builder.
std::string guessDefaultEncoder(const std::string& fileName, const std::string& mediaType);
std::string aacEncoderName();

// Wave input adapters, found by identity when an input says "-f waveinput". The read event
// found is shared: an adapter destroyed meanwhile waits until that read has returned.
bool waveAdapterExists(int64_t identity);
// Calls the adapter's read event; AVERROR_EOF when the adapter is gone or has none.
int readWaveAdapter(int64_t identity, uint8_t* buffer, const TWaveReadInfo& info);
std::unique_ptr<TWaveInputAdapter> createWaveAdapter(TWaveReadEvent onRead);

std::unique_ptr<TFFDecoder> createDecoder();
std::unique_ptr<TFFEncoder> createEncoder(TEncoderEvents events);
std::unique_ptr<TFFPlayer> createPlayer(TPlayerEvents events);

}  // namespace qv::engine
