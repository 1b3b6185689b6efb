// The player's clock: a time that runs with the monotonic clock from the moment it was last
// set, frozen while paused. The audio output sets it from what it hands to the device;
// without audio, the first picture after an open or a seek sets it and it runs on its own.
#pragma once

#include "engine/EngineInternal.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace qv::engine {

class PlayerClock {
public:
    void set(int64_t timeUs, int serial, int64_t atUs = monotonicUs())
    {
        std::lock_guard lock(mutex_);
        timeUs_ = timeUs;
        setAtUs_ = atUs;
        serial_ = serial;
        handedOver_.clear();
    }

    // Sound of timeUs handed to the device at atUs: it is heard then, or later when the device
    // still holds sound before it (SDL may call for two buffers in a row and play them one
    // after the other). So each hand-over bounds the clock from above; of the recent ones the
    // lowest bound is the sound heard now.
    void setFromSound(int64_t timeUs, int serial, int64_t atUs)
    {
        std::lock_guard lock(mutex_);
        if (serial_ != serial) handedOver_.clear();
        while (!handedOver_.empty() && atUs - handedOver_.front().atUs > kSoundWindowUs) handedOver_.pop_front();
        handedOver_.push_back({timeUs - atUs, atUs});
        const auto lowest = std::min_element(handedOver_.begin(), handedOver_.end(),
                                             [](const HandOver& a, const HandOver& b) { return a.offsetUs < b.offsetUs; });
        timeUs_ = lowest->offsetUs + atUs;
        setAtUs_ = atUs;
        serial_ = serial;
    }

    // -1 when the clock was not set since the seek of serial; before the first sound is heard, 0.
    int64_t get(int serial, int64_t nowUs = monotonicUs()) const
    {
        std::lock_guard lock(mutex_);
        if (serial_ != serial) return -1;
        return std::max<int64_t>(0, paused_ ? timeUs_ : timeUs_ + (nowUs - setAtUs_));
    }

    void setPaused(bool paused)
    {
        std::lock_guard lock(mutex_);
        if (paused == paused_) return;
        const int64_t now = monotonicUs();
        if (paused) timeUs_ += now - setAtUs_;
        setAtUs_ = now;
        paused_ = paused;
        handedOver_.clear();  // the time between is no sound's
    }

private:
    mutable std::mutex mutex_;
    int64_t timeUs_ = 0;
    int64_t setAtUs_ = 0;
    int serial_ = -1;
    bool paused_ = true;
    // Recent hand-overs of sound: sound time less monotonic time, and when. A short window, so
    // that a device running a little fast against the monotonic clock is followed.
    struct HandOver {
        int64_t offsetUs, atUs;
    };
    static constexpr int64_t kSoundWindowUs = 250'000;
    std::deque<HandOver> handedOver_;
};

}  // namespace qv::engine
