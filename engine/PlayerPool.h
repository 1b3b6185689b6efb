// Picture buffers for the player's threads. A buffer goes back to its pool when its last
// holder lets go, so playing allocates only while the pipeline first fills (large fresh
// buffers cost page faults and leave the allocator's heaps fragmented). The pool lends at
// most `limit` buffers at once: a stage that wants one more waits, so the memory stays
// bounded whatever the queues between the threads hold.
#pragma once

#include "engine/BgraPicture.h"
#include "engine/EngineApi.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qv::engine {

// Gives b the BGRA layout of width × height (its pixels undefined after a change of size).
inline void shapeBgra(FrameBuffer& b, int width, int height)
{
    if (b.width == width && b.height == height) return;
    const BgraLayout layout = bgraLayout(width, height);
    b.width = width;
    b.height = height;
    b.stride = layout.stride;
    b.pixels.resize(layout.bytes);
    b.pixels.shrink_to_fit();
}

class PicturePool : public std::enable_shared_from_this<PicturePool> {
public:
    static std::shared_ptr<PicturePool> make(size_t limit)
    {
        return std::shared_ptr<PicturePool>(new PicturePool(limit));
    }

    // A BGRA buffer of width × height (rows padded as bgraLayout says); waits while the
    // pool's limit is lent out. Null when cancel() turns true first (wake() makes the waiter
    // look again).
    std::shared_ptr<FrameBuffer> take(int width, int height, const std::function<bool()>& cancel)
    {
        std::unique_ptr<FrameBuffer> buffer;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return lent_ < limit_ || cancel(); });
            if (cancel()) return nullptr;
            ++lent_;
            buffer = takeFree(width, height);
        }
        shapeBgra(*buffer, width, height);
        std::weak_ptr<PicturePool> home = weak_from_this();
        return std::shared_ptr<FrameBuffer>(buffer.release(), [home](FrameBuffer* b) {
            if (auto pool = home.lock()) pool->giveBack(std::unique_ptr<FrameBuffer>(b));
            else delete b;
        });
    }

    void wake()
    {
        { std::lock_guard lock(mutex_); }
        changed_.notify_all();
    }

    size_t lent() const
    {
        std::lock_guard lock(mutex_);
        return lent_;
    }

private:
    explicit PicturePool(size_t limit) : limit_(limit) {}

    // A free buffer of the size if there is one, else any free one (its memory is reused),
    // else a new one.
    std::unique_ptr<FrameBuffer> takeFree(int width, int height)
    {
        auto fits = [&](const std::unique_ptr<FrameBuffer>& b) { return b->width == width && b->height == height; };
        auto it = std::find_if(free_.begin(), free_.end(), fits);
        if (it == free_.end() && !free_.empty()) it = free_.end() - 1;
        if (it == free_.end()) return std::make_unique<FrameBuffer>();
        std::unique_ptr<FrameBuffer> b = std::move(*it);
        free_.erase(it);
        return b;
    }

    void giveBack(std::unique_ptr<FrameBuffer> b)
    {
        {
            std::lock_guard lock(mutex_);
            --lent_;
            free_.push_back(std::move(b));
        }
        changed_.notify_all();
    }

    const size_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    size_t lent_ = 0;
    std::vector<std::unique_ptr<FrameBuffer>> free_;
};

}  // namespace qv::engine
