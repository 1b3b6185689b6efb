// Carries out one encoder task: demux, decode, hook, filter, encode (or copy) and mux.
#pragma once

#include "engine/TaskSetup.h"

#include <atomic>
#include <functional>

namespace qv::engine {

struct TranscodeHooks {
    std::function<void(VideoFrame&)> videoHook;               // empty: no hook
    std::function<HookReach(int64_t timeUs, int width, int height)> videoReach;  // empty: every row
    std::function<void(int64_t currentUs)> progress;          // called often; the caller throttles
    std::function<void()> pausePoint;                         // blocks while paused
    const std::atomic<bool>* stop = nullptr;                  // ends the task early
};

struct TranscodeResult {
    bool ok = false;
    bool stopped = false;
    std::string error;
    int64_t damagedPackets = 0;  // packets the decoders could not read and skipped
};

// Inputs already opened and not yet read are used as they are (a probe of a large file costs);
// the others are opened afresh from their names and options.
TranscodeResult transcode(const std::vector<std::pair<std::string, std::string>>& inputs,
                          std::vector<TaskInput>&& opened, const OutputSetup& setup, TranscodeHooks& hooks);

// The length the task will have: -t, or the first input's duration (0 when unknown).
int64_t expectedDuration(const std::vector<TaskInput>& inputs, const OutputSetup& setup);

}  // namespace qv::engine
