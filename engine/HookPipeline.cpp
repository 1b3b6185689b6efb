#include "engine/HookPipeline.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>

namespace qv::engine {

HookPipeline::HookPipeline(std::function<void(VideoFrame&)> hook, AVPixelFormat format, int width, int height,
                           AVRational timeBase)
    : hook_(std::move(hook)), format_(format), width_(width), height_(height), timeBase_(timeBase),
      thread_([this] { run(); })
{
}

HookPipeline::~HookPipeline()
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void HookPipeline::push(const AVFrame* frame)
{
    FramePtr copy(av_frame_clone(frame));
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.size() + busy_ < kDepth || failed_; });
    if (!copy || !bgra_ || failed_) {
        failed_ = true;
        return;
    }
    waiting_.push_back(std::move(copy));
    changed_.notify_all();
}

FramePtr HookPipeline::pop(bool wait)
{
    std::unique_lock lock(mutex_);
    if (wait) changed_.wait(lock, [this] { return !done_.empty() || (waiting_.empty() && !busy_); });
    if (done_.empty()) return nullptr;
    FramePtr f = std::move(done_.front());
    done_.pop_front();
    return f;
}

bool HookPipeline::failed() const
{
    std::lock_guard lock(mutex_);
    return failed_;
}

void HookPipeline::run()
{
    for (;;) {
        FramePtr in;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !waiting_.empty() || closing_; });
            if (waiting_.empty()) return;
            in = std::move(waiting_.front());
            waiting_.pop_front();
            ++busy_;
        }
        const bool rowWise = in->format == format_ && in->width == width_ && in->height == height_ &&
                             RowWriteBack::supports(format_, height_);
        bool ok = toBgra_.convert(in.get(), bgra_.get(), AV_PIX_FMT_BGRA, in->width, in->height) &&
                  (!rowWise || changedRows_.keep(bgra_.get()));
        FramePtr out;
        if (ok) {
            VideoFrame view{bgra_->data[0], bgra_->width, bgra_->height, bgra_->linesize[0],
                            av_rescale_q(in->pts, timeBase_, AVRational{1, 1000000})};
            hook_(view);
            out = writeBack(in.get(), rowWise);
            ok = out && av_frame_copy_props(out.get(), in.get()) >= 0;
        }
        {
            std::lock_guard lock(mutex_);
            --busy_;
            if (ok) done_.push_back(std::move(out));
            else failed_ = true;
        }
        changed_.notify_all();
    }
}

FramePtr HookPipeline::writeBack(const AVFrame* in, bool rowWise)
{
    if (rowWise) {
        if (!changedRows_.find(bgra_.get(), rowsChanged_)) return nullptr;
        if (std::find(rowsChanged_.begin(), rowsChanged_.end(), 1) == rowsChanged_.end()) return FramePtr(av_frame_clone(in));
        FramePtr out = outFrames_.get();
        if (!out || !rowWriteBack_.write(bgra_.get(), in, rowsChanged_, out.get())) return nullptr;
        return out;
    }
    FramePtr out = outFrames_.get();
    if (!out) out = makeFrame();  // the converter makes the picture's memory itself
    if (!out || !fromBgra_.convert(bgra_.get(), out.get(), format_, width_, height_)) return nullptr;
    return out;
}

}  // namespace qv::engine
