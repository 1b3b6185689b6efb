// One opened file of the player: a reading thread, a video decoding thread, a hook thread,
// a presenting thread that scales for the display and keeps time, and SDL's audio callback.
// Stale work from before a seek is dropped by its serial.
#pragma once

#include "engine/EngineApi.h"
#include "engine/EngineInternal.h"
#include "engine/EventGate.h"
#include "engine/FFObjects.h"
#include "engine/PlayerClock.h"
#include "engine/PlayerPool.h"
#include "engine/PlayerQueue.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include <SDL2/SDL_audio.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace qv::engine {

// What the player object and its sessions share: the events, the generation that tells a
// session's late events from the current one's, and the settings the caller may change at
// any time.
struct PlayerShared {
    explicit PlayerShared(TPlayerEvents e) : events(std::move(e)) {}
    const TPlayerEvents events;
    std::atomic<uint64_t> generation{0};
    std::atomic<uint64_t> seeks{0};  // positions taken before the newest seek are dropped
    std::atomic<bool> alive{true};
    std::atomic<int> volume{255};
    std::atomic<bool> mute{false};
    std::atomic<double> aspect{0};
    std::atomic<int> screenWidth{0}, screenHeight{0};
    std::atomic<int> displayWidth{0}, displayHeight{0};
};

struct PacketItem {
    PacketPtr packet;  // null: the end of the stream
    int serial = 0;
};
struct FrameItem {
    FramePtr frame;  // null: the end of the stream
    std::shared_ptr<FrameBuffer> bgra;  // the frame in 32 bits, made on the decoding thread
    int64_t timeUs = 0;
    int serial = 0;
};
struct PictureItem {
    std::shared_ptr<FrameBuffer> shown;  // decoded size, with what the hook drew
    AVRational sampleAspect{0, 1};
    int64_t timeUs = 0;
    int serial = 0;
    bool end = false;
};

class PlayerSession {
public:
    PlayerSession(std::string fileName, bool startPaused, std::shared_ptr<PlayerShared> shared,
                  uint64_t generation);
    ~PlayerSession();
    PlayerSession(const PlayerSession&) = delete;
    PlayerSession& operator=(const PlayerSession&) = delete;

    void start();
    // Raises the abort flag and returns once no hook or present call runs or will start.
    void abort();
    void join();

    bool pause();
    bool resume();
    bool paused() const;
    bool seek(int flags, int64_t timeUs);
    int videoIndex() const { return videoIndex_.load(); }
    int audioIndex() const { return audioIndex_.load(); }
    FrameBuffer currentFrame() const;

private:
    enum class Mode { Opening, Playing, Paused, Ended, Failed };

    // Reading (PlayerSession.cpp)
    void readLoop();
    bool openFile();
    void performSeek();
    bool routePacket(PacketPtr packet);
    bool routePacket(PacketPtr packet, BoundedQueue<PacketItem>& queue);
    void waitForWork();
    // Video (PlayerVideo.cpp)
    bool openVideo();
    void decodeLoop();
    void deliverDecoded(int serial, FramePtr& held, bool& delivered);
    bool pushDecoded(FramePtr frame, int64_t timeUs, int serial);
    void hookLoop();
    bool lateForHook(int64_t timeUs, int serial);
    void pushDrawn(const FrameItem& item);
    PictureItem drawPicture(const FrameItem& item);
    void presentLoop();
    void scaleForDisplay(const PictureItem& item);
    void present(PictureItem& item);
    void checkEnd(int64_t lastPosition);
    // Audio (PlayerAudio.cpp)
    bool openAudio();
    void closeAudio();
    static void audioCallback(void* self, uint8_t* stream, int len);
    void fillAudio(uint8_t* out, int len);
    bool decodeAudioChunk();
    bool takeAudioFrame();

    void setMode(Mode mode);
    void post(std::function<void(const TPlayerEvents&)> call);
    bool aborted() const { return abort_.load(); }
    bool stale(int serial) const { return serial != serial_.load(); }
    int64_t frameDurationUs() const;

    const std::string fileName_;
    const std::shared_ptr<PlayerShared> shared_;
    const uint64_t generation_;
    std::atomic<bool> abort_{false};
    EventGate gate_;  // hook and present calls; closed by abort
    const uint64_t opening_ = gate_.opening();
    InterruptGuard guard_;

    InputContextPtr ctx_;  // after the guard it reads through
    int64_t startUs_ = 0;
    int64_t durationUs_ = 0;
    std::atomic<int> videoIndex_{-1}, audioIndex_{-1};
    CodecContextPtr videoCodec_;
    CodecContextPtr audioCodec_;

    mutable std::mutex stateMutex_;
    std::condition_variable stateChanged_;
    Mode mode_ = Mode::Opening;
    bool startPaused_;
    bool seekPending_ = false;
    int seekFlags_ = 0;
    int64_t seekTargetUs_ = 0;

    std::atomic<int> serial_{1};
    std::atomic<int64_t> accurateTargetUs_{-1};  // of the current serial; -1: none
    std::atomic<bool> readEnded_{false};
    std::atomic<int> videoEndSerial_{0}, audioEndSerial_{0};
    PlayerClock clock_;

    BoundedQueue<PacketItem> videoPackets_{48};
    BoundedQueue<PacketItem> audioPackets_{256};
    static constexpr size_t kFramesAhead = 2, kPicturesAhead = 3;
    BoundedQueue<FrameItem> frames_{kFramesAhead};
    BoundedQueue<PictureItem> pictures_{kPicturesAhead};
    // Pictures at decoded size: the decoding thread's, those queued for the hook and for
    // showing, the hook's, the next to show and the one shown. The pool's limit bounds what
    // playing holds in memory (8 MB a 1080p picture).
    const std::shared_ptr<PicturePool> shownPool_ = PicturePool::make(kFramesAhead + kPicturesAhead + 2);

    // Hook thread
    ScalerPtr toBgraScaler_;
    ScalerPtr decodeScaler_;  // decoding thread
    int64_t decodedTimeUs_ = 0;  // decoding thread
    int64_t heldTimeUs_ = 0;
    // Presenting thread: the next picture scaled to the display while it waits for its time
    FrameBuffer display_;
    mutable std::mutex currentMutex_;
    std::shared_ptr<FrameBuffer> current_;
    int shownSerial_ = 0;
    int64_t lastTimeUs_ = 0;

    // Audio callback
    SDL_AudioDeviceID audioDevice_ = 0;
    bool audioAcquired_ = false;
    SDL_AudioSpec audioSpec_{};
    ResamplerPtr resampler_;
    FramePtr audioFrame_;
    std::vector<uint8_t> audioBuffer_;
    size_t audioBufferPos_ = 0;
    int64_t audioChunkEndUs_ = 0;
    int audioChunkSerial_ = 0;
    int audioDecoderSerial_ = 0;

    std::thread reader_, decoder_, hooker_, presenter_;
};

}  // namespace qv::engine
