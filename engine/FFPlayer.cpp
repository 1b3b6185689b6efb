// The preview player: one session per opened file. Stop closes the session's door on the hook
// and present callbacks before it returns; the rest of the closing may finish on a thread of
// its own.
#include "engine/PlayerSession.h"

#include <mutex>

namespace qv::engine {
namespace {

// Each Open creates a PlayerSession tagged with a new generation. Stop aborts and detaches the
// session, then destroys it inline or on a closer thread. PlayerShared holds settings and events
// that outlive sessions, and it stays alive for callbacks still in flight.
class Player final : public TFFPlayer {
public:
    explicit Player(TPlayerEvents events) : shared_(std::make_shared<PlayerShared>(std::move(events))) {}

    // alive is cleared first so the psStop event posted by Stop does nothing. Every closer thread
    // is then joined so that no session outlives the player.
    ~Player() override
    {
        shared_->alive = false;
        Stop(true);
        std::lock_guard lock(closersMutex_);
        for (std::thread& t : closers_) t.join();
    }

    // Always returns true. Stop(false) lets the old session finish closing in the background, so
    // the new file starts without waiting for it.
    bool Open(const std::string& fileName, bool startPaused) override
    {
        installFFmpegLogHook();
        Stop(false);
        // Stop also increments the generation, so the first Open gets 1, and a later Open gets 3
        // after Stop has made it 2.
        const uint64_t generation = ++shared_->generation;
        session_ = std::make_unique<PlayerSession>(fileName, startPaused, shared_, generation);
        fileName_ = fileName;
        session_->start();
        return true;
    }

    void Stop(bool wait) override
    {
        if (!session_) return;
        session_->abort();  // the barrier: no hook or present call runs or will start
        ++shared_->generation;  // what the old session posted is dropped on arrival
        std::unique_ptr<PlayerSession> old = std::move(session_);
        fileName_.clear();
        // With wait the session is destroyed here on the caller's thread. Otherwise a closer
        // thread destroys it and sets its flag so reapClosers can join it later.
        if (wait) {
            old.reset();
        } else {
            std::lock_guard lock(closersMutex_);
            // Finished closers are joined and removed each time a new one is added, so the lists
            // do not keep growing across many Opens.
            reapClosers();
            auto done = std::make_shared<std::atomic<bool>>(false);
            closers_.emplace_back([s = std::move(old), done]() mutable {
                s.reset();
                *done = true;
            });
            closerDone_.push_back(done);
        }
        // psStop is sent even for Stop(false), through the dispatcher when there is one. The
        // copied shared_ptr keeps the state valid if the player is destroyed first, and alive then
        // suppresses the event.
        auto shared = shared_;
        auto deliver = [shared] {
            if (shared->alive && shared->events.OnState) shared->events.OnState(psStop);
        };
        if (shared->events.dispatcher) shared->events.dispatcher(std::move(deliver));
        else deliver();
    }

    bool Pause() override { return session_ && session_->pause(); }
    bool Resume() override { return session_ && session_->resume(); }
    // With no session the player counts as paused.
    bool Paused() const override { return !session_ || session_->paused(); }
    bool Seek(int flags, int64_t timeUs) override { return session_ && session_->seek(flags, timeUs); }
    int VideoStreamIndex() const override { return session_ ? session_->videoIndex() : -1; }
    int AudioStreamIndex() const override { return session_ ? session_->audioIndex() : -1; }
    FrameBuffer CurrentFrame() const override { return session_ ? session_->currentFrame() : FrameBuffer{}; }

    void SetBitsPixel(int bits) override
    {
        if (bits != 32) logf(AV_LOG_WARNING, "only 32 bits per pixel are supported, not %d", bits);
    }
    // Ratios of zero or below are stored as 0.
    void SetAspectRatio(double ratio) override { shared_->aspect = ratio > 0 ? ratio : 0; }
    double AspectRatio() const override { return shared_->aspect; }
    void SetAudioVolume(int volume) override { shared_->volume = std::clamp(volume, 0, 255); }
    int AudioVolume() const override { return shared_->volume; }
    void SetMute(bool mute) override { shared_->mute = mute; }
    bool Mute() const override { return shared_->mute; }
    void SetScreenSize(int width, int height) override
    {
        shared_->screenWidth = std::max(0, width);
        shared_->screenHeight = std::max(0, height);
    }
    int ScreenWidth() const override { return shared_->screenWidth; }
    int ScreenHeight() const override { return shared_->screenHeight; }
    void SetDisplaySize(int width, int height) override
    {
        shared_->displayWidth = std::max(0, width);
        shared_->displayHeight = std::max(0, height);
    }
    std::string FileName() const override { return fileName_; }

private:
    // closers_ and closerDone_ are parallel lists. The index advances only when nothing was
    // erased, because erasing shifts the following entries down.
    void reapClosers()
    {
        for (size_t i = 0; i < closers_.size();) {
            if (*closerDone_[i]) {
                closers_[i].join();
                closers_.erase(closers_.begin() + long(i));
                closerDone_.erase(closerDone_.begin() + long(i));
            } else {
                ++i;
            }
        }
    }

    std::shared_ptr<PlayerShared> shared_;
    std::unique_ptr<PlayerSession> session_;
    std::string fileName_;
    std::mutex closersMutex_;
    std::vector<std::thread> closers_;
    std::vector<std::shared_ptr<std::atomic<bool>>> closerDone_;
};

}  // namespace

std::unique_ptr<TFFPlayer> createPlayer(TPlayerEvents events) { return std::make_unique<Player>(std::move(events)); }

}  // namespace qv::engine
