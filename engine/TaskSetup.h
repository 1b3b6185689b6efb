// One encoder task: its opened inputs and the checked plan of its output.
#pragma once

#include "engine/EngineInternal.h"
#include "engine/FFObjects.h"
#include "engine/OptionPlan.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>
#include <string>
#include <vector>

namespace qv::engine {

// An input whose samples come from a wave input adapter's read event.
struct WaveSource {
    int64_t identity = 0;
    bool dryRun = false;  // opened only to be checked: the adapter is not asked for samples
    TWaveReadInfo info;
    IoContextPtr avio;
};

struct TaskInput {
    std::string fileName;
    InputPlan plan;
    // The context reads through the guard and the wave source: it is declared after them, so
    // that it is closed first.
    std::unique_ptr<InterruptGuard> guard = std::make_unique<InterruptGuard>();
    std::unique_ptr<WaveSource> wave;
    InputContextPtr ctx;
    int64_t startUs = 0;  // the file's start: time stamps are counted from here
    TaskInput() = default;
    TaskInput(TaskInput&& other) noexcept { *this = std::move(other); }
    TaskInput& operator=(TaskInput&& other) noexcept;
};

// Opens an input for a task; false with error. A check (forRun false) never calls a wave
// input adapter's read event.
bool openTaskInput(const std::string& fileName, const std::string& options, TaskInput& input,
                   std::string& error, bool forRun);

struct StreamChoice {
    int input = 0;
    int stream = 0;
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    bool copy = false;
    const AVCodec* encoder = nullptr;
};

struct OutputSetup {
    std::string fileName;
    OutputPlan plan;
    const AVOutputFormat* format = nullptr;
    std::vector<StreamChoice> streams;
    bool hook = false;
};

// Checks the output options against the inputs and chooses the streams and encoders.
bool prepareOutput(const std::vector<TaskInput>& inputs, const std::string& fileName,
                   const TOutputOptions& options, OutputSetup& setup, std::string& error);

}  // namespace qv::engine
