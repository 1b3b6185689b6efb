/*
 * Pictures go from push into the waiting queue, then to one worker thread that converts each to
 * BGRA, runs the hook on it and converts the result back, and then into the done queue that pop
 * drains. A single mutex and condition variable guard both queues, the busy count and the flags.
 * push blocks while kDepth pictures are queued or in work. A failure sets failed_, and nothing
 * here clears it. When a reach query is given and the picture already has the pipeline's format
 * and size, only the rows the hook may change are converted, and an unchanged picture goes on as a
 * new reference to the decoded one.
 */
#include "engine/HookPipeline.h"

#include "engine/BgraPicture.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cstring>

namespace qv::engine {

// thread_ is declared last, and members are built in declaration order, so every other member,
// bgra_ and outFrames_ included, exists before run starts on the new thread.
HookPipeline::HookPipeline(std::function<void(VideoFrame&)> hook, AVPixelFormat format, int width, int height,
                           AVRational timeBase, HookReachQuery reach)
    : hook_(std::move(hook)), reach_(std::move(reach)), format_(format), width_(width), height_(height), timeBase_(timeBase),
      thread_([this] { run(); })
{
}

// run keeps taking pictures that are still waiting before it sees closing_, so join returns only
// after they are all processed.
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
    // The clone is a new reference to the decoded picture, made before the lock is taken.
    FramePtr copy(av_frame_clone(frame));
    std::unique_lock lock(mutex_);
    // Blocks while kDepth (2) pictures are waiting or in the hook; once failed_ is set it never
    // blocks.
    changed_.wait(lock, [this] { return waiting_.size() + busy_ < kDepth || failed_; });
    // A failed clone or a missing bgra_ frame marks the pipeline failed and drops the picture, and
    // so does every later push.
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
    // With wait it returns once a picture is done or nothing is waiting or busy; busy_ keeps a
    // picture under the hook from looking like an empty pipeline. Without wait, an empty done_
    // gives null at once.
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
            // Waiting pictures are taken before closing ends the loop.
            changed_.wait(lock, [this] { return !waiting_.empty() || closing_; });
            if (waiting_.empty()) return;
            in = std::move(waiting_.front());
            waiting_.pop_front();
            // busy_ counts this picture while the lock is released, for push's depth limit and
            // pop's emptiness test.
            ++busy_;
        }
        // The conversions and the hook run without the lock, so push and pop go on meanwhile; one
        // worker taking the queue in order keeps done_ in input order.
        FramePtr out = hooked(in.get());
        // Copying props puts the decoded picture's pts and other metadata on the new one.
        const bool ok = out && av_frame_copy_props(out.get(), in.get()) >= 0;
        {
            std::lock_guard lock(mutex_);
            --busy_;
            if (ok) done_.push_back(std::move(out));
            else failed_ = true;
        }
        changed_.notify_all();
    }
}

FramePtr HookPipeline::hooked(const AVFrame* in)
{
    // Row-wise work needs the input to match the pipeline's format and size in a layout
    // RowWriteBack supports; otherwise the whole picture is converted both ways.
    const bool rowWise = in->format == format_ && in->width == width_ && in->height == height_ &&
                         RowWriteBack::supports(format_, height_);
    // For example, pts 3003 in time base 1/30000 gives 100100 µs.
    const int64_t timeUs = av_rescale_q(in->pts, timeBase_, AVRational{1, 1000000});
    // Only a picture written back row by row can leave rows alone.
    const std::vector<RowSpan> reach = rowWise ? reachOf(timeUs) : std::vector<RowSpan>{{0, in->height}};
    // With no rows in reach the hook is skipped and the decoded picture goes on as a new
    // reference.
    if (reach.empty()) return FramePtr(av_frame_clone(in));
    // keep runs before the hook so that find in writeBack can tell afterwards which rows the hook
    // changed.
    if (!convertForHook(in, reach, rowWise) || (rowWise && !changedRows_.keep(bgra_.get(), reach))) return nullptr;
    VideoFrame view{bgra_->data[0], bgra_->width, bgra_->height, bgra_->linesize[0], timeUs};
    // The view points into bgra_'s memory, so whatever the hook draws lands in bgra_.
    hook_(view);
    return writeBack(in, rowWise);
}

std::vector<RowSpan> HookPipeline::reachOf(int64_t timeUs) const
{
    const std::vector<RowSpan> everyRow{{0, height_}};
    if (!reach_) return everyRow;
    const HookReach reach = reach_(timeUs, width_, height_);
    if (reach.allRows) return everyRow;
    // Bands are clipped to the picture, empty ones are dropped, and the rest are sorted and merged
    // where they overlap or touch. At height 35, {10,20}, {-5,3}, {18,30} and {30,40} become {0,3}
    // and {10,35}. A reply with no bands gives no rows, so that picture skips the hook.
    std::vector<RowSpan> rows;
    for (const RowBand& band : reach.bands) {
        const int top = std::max(band.top, 0), bottom = std::min(band.bottom, height_);
        if (top < bottom) rows.push_back({top, bottom});
    }
    std::sort(rows.begin(), rows.end(), [](const RowSpan& a, const RowSpan& b) { return a.top < b.top; });
    std::vector<RowSpan> merged;
    for (const RowSpan& span : rows) {
        if (!merged.empty() && span.top <= merged.back().bottom)
            merged.back().bottom = std::max(merged.back().bottom, span.bottom);
        else
            merged.push_back(span);
    }
    return merged;
}

bool HookPipeline::convertForHook(const AVFrame* in, const std::vector<RowSpan>& reach, bool rowWise)
{
    // The bands extend the reach by the rows the conversion back reads (kRowsRead).
    const std::vector<RowSpan> bands =
        rowWise ? BandConverter::bandsFor(reach, RowWriteBack::kRowsRead, in->height) : std::vector<RowSpan>{};
    // When the band rows come to more than half the height, e.g. 600 of 1080, the whole threaded
    // conversion runs instead of band by band.
    int bandRows = 0;
    for (const RowSpan& band : bands) bandRows += band.bottom - band.top;
    if (!makeBgra(in->width, in->height)) return false;
    // Most of the picture: the whole conversion, on several threads.
    if (!rowWise || bandRows * 2 > in->height)
        return toBgra_.convert(in, bgra_.get(), AV_PIX_FMT_BGRA, in->width, in->height);
    return toBgraBands_.convert(in, bgra_.get(), bands);
}

bool HookPipeline::makeBgra(int width, int height)
{
    // Reused only at the same size and when no other holder shares its buffer; the format is
    // always BGRA, so it is not compared.
    if (bgra_->buf[0] && bgra_->width == width && bgra_->height == height && av_frame_is_writable(bgra_.get()))
        return true;
    av_frame_unref(bgra_.get());
    bgra_->format = AV_PIX_FMT_BGRA;
    bgra_->width = width;
    bgra_->height = height;
    // Rows out of reach and the rows' padding are never converted, yet the conversion back
    // reads a little of the padding: they hold zeros, and take no memory until touched.
    return allocateBgraOnDemand(bgra_.get());
}

FramePtr HookPipeline::writeBack(const AVFrame* in, bool rowWise)
{
    if (rowWise) {
        // find fills rowsChanged_ with one entry per row, 1 where the hook changed it; with no 1
        // present the decoded picture goes on and nothing is converted back.
        if (!changedRows_.find(bgra_.get(), rowsChanged_)) return nullptr;
        if (std::find(rowsChanged_.begin(), rowsChanged_.end(), 1) == rowsChanged_.end()) return FramePtr(av_frame_clone(in));
        FramePtr out = outFrames_.get();
        // A pool that cannot give memory fails the picture here.
        if (!out || !rowWriteBack_.write(bgra_.get(), in, rowsChanged_, out.get())) return nullptr;
        return out;
    }
    FramePtr out = outFrames_.get();
    // FrameConverter::convert allocates memory for a frame that has none, so an empty fresh frame
    // serves when the pool gives nothing.
    if (!out) out = makeFrame();  // the converter makes the picture's memory itself
    if (!out || !fromBgra_.convert(bgra_.get(), out.get(), format_, width_, height_)) return nullptr;
    return out;
}

}  // namespace qv::engine
