// Drives an encoder in tests: events are collected, the batch is awaited.
#pragma once

#include "engine/EngineApi.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qvtest {

qv::IEngine& testEngine();

struct EncoderRun {
    // The encoder is made with the collecting events, the hook and an extra look at every end.
    explicit EncoderRun(std::function<void(int, qv::VideoFrame&)> hook = nullptr,
                        std::function<void(const qv::TTerminateInfo&)> onTerminate = nullptr);
    // Waits for the end of the batch (index -1); false when it did not come in a long while.
    bool waitForEnd();
    std::vector<qv::TTerminateInfo> terminations();
    std::vector<qv::TProgressInfo> progress();

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<qv::TTerminateInfo> ends;
    std::vector<qv::TProgressInfo> steps;
    std::vector<std::string> order;  // "P0", "T0", "T-1" in arrival order
    bool batchEnded = false;
    // Last, so that it is destroyed first: its worker may still be leaving an event that
    // holds the mutex above.
    std::unique_ptr<qv::TFFEncoder> encoder;
};

struct EncodeResult {
    int setOutput = -1;
    bool finished = false;
    std::string error;
    int64_t damagedPackets = 0;
};

// One task: the inputs (file, options), the output and its options.
EncodeResult encodeOnce(const std::vector<std::pair<std::string, std::string>>& inputs, const std::string& output,
                        const std::string& options, bool hook = false,
                        std::function<void(int, qv::VideoFrame&)> onHook = nullptr);

// Collects the logger's lines while alive.
struct LogLines {
    LogLines();
    ~LogLines();
    bool contains(const std::string& text);
    std::mutex mutex;
    std::vector<std::string> lines;
    std::function<void(int, int, const std::string&)> previous;
};

}  // namespace qvtest
