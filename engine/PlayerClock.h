// The player's clock: a time that runs with the monotonic clock from the moment it was last
// set, frozen while paused. The audio output sets it from what it has handed to the device;
// without audio, the first picture after an open or a seek sets it and it runs on its own.
#pragma once

#include "engine/EngineInternal.h"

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
    }

    // -1 when the clock was not set since the seek of serial.
    int64_t get(int serial) const
    {
        std::lock_guard lock(mutex_);
        if (serial_ != serial) return -1;
        return paused_ ? timeUs_ : timeUs_ + (monotonicUs() - setAtUs_);
    }

    void setPaused(bool paused)
    {
        std::lock_guard lock(mutex_);
        if (paused == paused_) return;
        const int64_t now = monotonicUs();
        if (paused) timeUs_ += now - setAtUs_;
        setAtUs_ = now;
        paused_ = paused;
    }

private:
    mutable std::mutex mutex_;
    int64_t timeUs_ = 0;
    int64_t setAtUs_ = 0;
    int serial_ = -1;
    bool paused_ = true;
};

}  // namespace qv::engine
