// Lets an engine object's events through until the object is stopped, and lets the stop wait
// for the events already running. An event that would start after the stop is dropped.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::engine {

class EventGate {
public:
    // The current opening; events posted now carry it and are dropped after the next close.
    uint64_t opening() const
    {
        std::lock_guard lock(mutex_);
        return opening_;
    }

    // Runs event unless the gate was closed since opening was taken.
    template <class Event>
    void pass(uint64_t opening, Event&& event)
    {
        {
            std::lock_guard lock(mutex_);
            if (opening != opening_) return;
            running_.push_back(std::this_thread::get_id());
        }
        struct Leave {
            EventGate& gate;
            ~Leave() { gate.leave(); }
        } leave{*this};
        event();
    }

    // Drops every event not yet started and waits for those running on other threads (an
    // event that closes the gate itself is not waited for).
    void close()
    {
        std::unique_lock lock(mutex_);
        ++opening_;
        const auto self = std::this_thread::get_id();
        ended_.wait(lock, [&] {
            return std::all_of(running_.begin(), running_.end(), [&](auto id) { return id == self; });
        });
    }

private:
    // Notifies under the lock: once close() sees the event gone it may return and the gate be
    // destroyed, so nothing may touch the gate after the lock is released.
    void leave()
    {
        std::lock_guard lock(mutex_);
        running_.erase(std::find(running_.begin(), running_.end(), std::this_thread::get_id()));
        ended_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable ended_;
    std::vector<std::thread::id> running_;
    uint64_t opening_ = 0;
};

}  // namespace qv::engine
