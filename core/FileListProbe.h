// Probing one media file into a list record, on a worker thread so that the window keeps
// answering, with a time limit for files on which the prober hangs.
#pragma once

#include "core/SourceRecord.h"
#include "engine/EngineApi.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

using DecoderFactory = std::function<std::unique_ptr<TFFDecoder>()>;

enum class ProbeOutcome {
    Added,          // the record is filled
    NotRecognised,  // cannot be opened, no picture, unusable duration, or the probe timed out
    Failed,         // building the record threw
};

struct ProbeResult {
    ProbeOutcome outcome = ProbeOutcome::NotRecognised;
    TList_item item;
    QString problem;  // why, in the user's words, when not recognised
};

// The steps from opening to closing the file, on whatever thread calls it. When abandoned
// becomes true the probe closes the file at its next step and gives up.
ProbeResult probeFile(TFFDecoder& decoder, const QString& fileName,
                      const std::atomic<bool>* abandoned = nullptr);

// Runs probeFile with a fresh decoder on a worker thread while the calling (user-interface)
// thread keeps processing its events. A probe that outlives timeoutMs is reported as not
// recognised; its thread and decoder are left to finish on their own.
ProbeResult probeWithEvents(const DecoderFactory& factory, const QString& fileName, int timeoutMs);

}  // namespace qv
