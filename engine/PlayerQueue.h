// Bounded queues between the player's threads. Every item carries the serial of the seek it
// belongs to; an abort or a new serial wakes whoever waits, so nobody blocks on stale work.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace qv::engine {

template <class T>
class BoundedQueue {
public:
    explicit BoundedQueue(size_t capacity) : capacity_(capacity) {}

    // Waits while full; false (item dropped) when cancel() turns true first.
    bool push(T item, const std::function<bool()>& cancel)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return items_.size() < capacity_ || cancel(); });
        if (cancel()) return false;
        items_.push_back(std::move(item));
        changed_.notify_all();
        return true;
    }

    // The oldest item, waiting up to timeout; empty when none came or cancel() turned true.
    std::optional<T> pop(std::chrono::milliseconds timeout, const std::function<bool()>& cancel)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return !items_.empty() || cancel(); });
        if (items_.empty() || cancel()) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        changed_.notify_all();
        return item;
    }

    std::optional<T> tryPop()
    {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        changed_.notify_all();
        return item;
    }

    // Looks at the oldest item without taking it.
    template <class F>
    auto peek(F&& look) const
    {
        std::lock_guard lock(mutex_);
        return look(items_.empty() ? nullptr : &items_.front());
    }

    bool full() const
    {
        std::lock_guard lock(mutex_);
        return items_.size() >= capacity_;
    }

    void clear()
    {
        std::deque<T> gone;
        {
            std::lock_guard lock(mutex_);
            gone.swap(items_);
        }
        changed_.notify_all();
    }

    // Wakes every waiter so that it looks at its cancel condition again.
    void wake()
    {
        { std::lock_guard lock(mutex_); }
        changed_.notify_all();
    }

private:
    const size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<T> items_;
};

}  // namespace qv::engine
