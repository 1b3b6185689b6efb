// Runs the picture hook on a thread of its own, so that the conversions to and from BGRA and
// the hook overlap with decoding and encoding. Pictures come out in the order they went in.
#pragma once

#include "engine/EngineApi.h"
#include "engine/FFObjects.h"
#include "engine/FrameConverter.h"
#include "engine/RowWriteBack.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::engine {

// The rows the hook may change in a picture of width × height at timeUs.
using HookReachQuery = std::function<HookReach(int64_t timeUs, int width, int height)>;

class HookPipeline {
public:
    // Pictures are handed back in format at width × height; timeBase turns their pts into µs.
    // With reach, only the rows the hook may change (and those their conversion back needs)
    // are converted for it, and a picture it cannot change goes on without the hook.
    HookPipeline(std::function<void(VideoFrame&)> hook, AVPixelFormat format, int width, int height,
                 AVRational timeBase, HookReachQuery reach = {});
    ~HookPipeline();
    // Takes a reference to the picture; waits while too many are in flight.
    void push(const AVFrame* frame);
    // The next finished picture, or null: at once when wait is false, otherwise when the
    // pipeline is empty.
    FramePtr pop(bool wait);
    bool failed() const;

private:
    void run();
    // The picture for the encoder: the decoded one with what the hook drew.
    FramePtr hooked(const AVFrame* in);
    // The rows the hook may change in the picture, within it and ascending; every row when
    // the hook does not say.
    std::vector<RowSpan> reachOf(int64_t timeUs) const;
    // bgra_ gets the rows of in the hook and the conversion back need, or all of them.
    bool convertForHook(const AVFrame* in, const std::vector<RowSpan>& reach, bool rowWise);
    // bgra_ of that size, kept from the last picture or made with every byte zero.
    bool makeBgra(int width, int height);
    // The picture for the encoder after the hook drew on bgra_: the decoded one itself when
    // nothing changed, otherwise the changed rows converted over the decoded bytes.
    FramePtr writeBack(const AVFrame* in, bool rowWise);
    // Pictures waiting or being drawn: each is a decoder picture the decoder cannot reuse yet.
    static constexpr size_t kDepth = 2;
    std::function<void(VideoFrame&)> hook_;
    HookReachQuery reach_;
    AVPixelFormat format_;
    int width_, height_;
    AVRational timeBase_;
    FrameConverter toBgra_, fromBgra_;
    BandConverter toBgraBands_;
    ChangedRows changedRows_;
    std::vector<uint8_t> rowsChanged_;  // per row of bgra_: did the hook change it
    RowWriteBack rowWriteBack_;
    FramePtr bgra_ = makeFrame();
    FramePool outFrames_{format_, width_, height_};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FramePtr> waiting_, done_;
    size_t busy_ = 0;
    bool closing_ = false, failed_ = false;
    std::thread thread_;
};

}  // namespace qv::engine
