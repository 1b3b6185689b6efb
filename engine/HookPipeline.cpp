#include "engine/HookPipeline.h"

extern "C" {
#include <libavutil/mathematics.h>
}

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
    for (AVFrame* f : waiting_) av_frame_free(&f);
    for (AVFrame* f : done_) av_frame_free(&f);
    av_frame_free(&bgra_);
}

void HookPipeline::push(const AVFrame* frame)
{
    AVFrame* copy = av_frame_clone(frame);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.size() + busy_ < kDepth || failed_; });
    if (!copy || failed_) {
        failed_ = true;
        av_frame_free(&copy);
        return;
    }
    waiting_.push_back(copy);
    changed_.notify_all();
}

AVFrame* HookPipeline::pop(bool wait)
{
    std::unique_lock lock(mutex_);
    if (wait) changed_.wait(lock, [this] { return !done_.empty() || (waiting_.empty() && !busy_); });
    if (done_.empty()) return nullptr;
    AVFrame* f = done_.front();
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
        AVFrame* in = nullptr;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !waiting_.empty() || closing_; });
            if (waiting_.empty()) return;
            in = waiting_.front();
            waiting_.pop_front();
            ++busy_;
        }
        AVFrame* out = av_frame_alloc();
        bool ok = toBgra_.convert(in, bgra_, AV_PIX_FMT_BGRA, in->width, in->height);
        if (ok) {
            VideoFrame view{bgra_->data[0], bgra_->width, bgra_->height, bgra_->linesize[0],
                            av_rescale_q(in->pts, timeBase_, AVRational{1, 1000000})};
            hook_(view);
            ok = fromBgra_.convert(bgra_, out, format_, width_, height_) && av_frame_copy_props(out, in) >= 0;
        }
        av_frame_free(&in);
        if (!ok) av_frame_free(&out);
        {
            std::lock_guard lock(mutex_);
            --busy_;
            if (out) done_.push_back(out);
            else failed_ = true;
        }
        changed_.notify_all();
    }
}

}  // namespace qv::engine
