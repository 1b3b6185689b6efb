// The player's session: opening, reading and routing packets, seeking, and the state machine
// that the caller's Pause, Resume and Seek drive.
#include "engine/PlayerSession.h"

#include <SDL2/SDL.h>

namespace qv::engine {

PlayerSession::PlayerSession(std::string fileName, bool startPaused, std::shared_ptr<PlayerShared> shared,
                             uint64_t generation)
    : fileName_(std::move(fileName)), shared_(std::move(shared)), generation_(generation),
      startPaused_(startPaused)
{
    // Gives the guard the abort flag, which it can consult while an open, read or seek blocks.
    guard_.setAbort(&abort_);
}

PlayerSession::~PlayerSession()
{
    // The order matters: the flag and wakes release every blocked thread, the joins wait for them,
    // and the audio device closes only after that.
    abort();
    join();
    closeAudio();  // SDL calls back no more; the owners free the rest
}

// Opening runs on this thread too; the decoding, hook and presenting threads are started from
// readLoop once the file is open.
void PlayerSession::start() { reader_ = std::thread([this] { readLoop(); }); }

void PlayerSession::abort()
{
    abort_ = true;
    stateChanged_.notify_all();
    // Each queue and the pool are woken so a thread blocked in a push, pop or take returns and
    // sees the flag; otherwise join could wait on a full or empty queue.
    for (auto* q : {&videoPackets_, &audioPackets_}) q->wake();
    frames_.wake();
    pictures_.wake();
    shownPool_->wake();
    gate_.close();
}

void PlayerSession::join()
{
    // The reader is joined first because it is the thread that assigns decoder_, hooker_ and
    // presenter_, so they are settled before they are checked.
    for (std::thread* t : {&reader_, &decoder_, &hooker_, &presenter_})
        if (t->joinable()) t->join();
}

void PlayerSession::post(std::function<void(const TPlayerEvents&)> call)
{
    // The lambda holds its own copy of the shared pointer, so PlayerShared outlives this session
    // if the dispatcher runs the call later.
    auto shared = shared_;
    auto deliver = [shared, generation = generation_, call = std::move(call)] {
        // Events of a session that was stopped meanwhile are late news: dropped.
        if (shared->alive && shared->generation == generation) call(shared->events);
    };
    // With a dispatcher the call runs wherever it sends it; without one it runs at once on the
    // posting thread.
    if (shared->events.dispatcher) shared->events.dispatcher(std::move(deliver));
    else deliver();
}

void PlayerSession::setMode(Mode mode)
{
    {
        std::lock_guard lock(stateMutex_);
        mode_ = mode;
    }
    // Waiters re-check mode and seek state under stateMutex_, so the notify can follow the unlock.
    stateChanged_.notify_all();
}

bool PlayerSession::pause()
{
    {
        std::lock_guard lock(stateMutex_);
        // Before the file is open only the wish is recorded, and readLoop reads startPaused_ to
        // choose Playing or Paused; pausing twice while opening returns false.
        if (mode_ == Mode::Opening && !startPaused_) {
            startPaused_ = true;
            return true;
        }
        // Paused, Ended and Failed refuse, so psPause is posted only on a real change.
        if (mode_ != Mode::Playing) return false;
        mode_ = Mode::Paused;
    }
    if (audioDevice_) SDL_PauseAudioDevice(audioDevice_, 1);
    clock_.setPaused(true);
    stateChanged_.notify_all();
    post([](const TPlayerEvents& e) { if (e.OnState) e.OnState(psPause); });
    return true;
}

bool PlayerSession::resume()
{
    bool restart = false;
    {
        std::lock_guard lock(stateMutex_);
        if (mode_ == Mode::Opening && startPaused_) {
            startPaused_ = false;
            return true;
        }
        // Only Paused and Ended resume; from Ended the reader carries out the queued restart in
        // performSeek.
        if (mode_ != Mode::Paused && mode_ != Mode::Ended) return false;
        restart = mode_ == Mode::Ended;
        if (restart) {
            // After the end the last picture stays; playing again starts from the beginning.
            seekPending_ = true;
            seekFlags_ = SeekAccurate;
            seekTargetUs_ = 0;
        }
        mode_ = Mode::Playing;
    }
    clock_.setPaused(false);
    if (audioDevice_) SDL_PauseAudioDevice(audioDevice_, 0);
    stateChanged_.notify_all();
    // The reader may be blocked pushing into a full queue or idle in waitForWork; waking it lets
    // it see a pending restart seek.
    videoPackets_.wake();
    audioPackets_.wake();
    post([](const TPlayerEvents& e) { if (e.OnState) e.OnState(psResume); });
    return true;
}

bool PlayerSession::paused() const
{
    std::lock_guard lock(stateMutex_);
    // A failed session, and an opening that will start paused, both count as paused.
    return mode_ == Mode::Paused || mode_ == Mode::Ended || mode_ == Mode::Failed ||
           (mode_ == Mode::Opening && startPaused_);
}

bool PlayerSession::seek(int flags, int64_t timeUs)
{
    {
        std::lock_guard lock(stateMutex_);
        // A seek during opening is kept and carried out by the reader once the file is open.
        if (mode_ == Mode::Failed) return false;
        // Only the newest target waits: a drag's earlier ones are replaced.
        seekPending_ = true;
        seekFlags_ = flags;
        // Negative targets become 0; performSeek caps the target at the duration.
        seekTargetUs_ = std::max<int64_t>(0, timeUs);
        // Leaving Ended means a later resume plays from the target instead of restarting at 0.
        if (mode_ == Mode::Ended) mode_ = Mode::Paused;
    }
    // Raising the count makes position events posted before this seek drop themselves.
    ++shared_->seeks;
    stateChanged_.notify_all();
    videoPackets_.wake();
    audioPackets_.wake();
    return true;
}

FrameBuffer PlayerSession::currentFrame() const
{
    std::lock_guard lock(currentMutex_);
    // The copy is made under the lock because the presenter replaces current_; before anything is
    // shown an empty FrameBuffer is returned.
    return current_ ? *current_ : FrameBuffer{};
}

int64_t PlayerSession::frameDurationUs() const
{
    // 40000 µs is one frame at 25 per second, used with no video or no usable rate.
    if (videoIndex_ < 0) return 40000;
    const AVRational rate = av_guess_frame_rate(ctx_.get(), ctx_->streams[videoIndex_], nullptr);
    // For example a rate of 30000/1001 gives 1000000 × 1001 / 30000, about 33367 µs.
    return rate.num > 0 && rate.den > 0 ? av_rescale(AV_TIME_BASE, rate.den, rate.num) : 40000;
}

bool PlayerSession::openFile()
{
    AVFormatContext* ctx = nullptr;
    const int opened = openInputGuarded(&ctx, fileName_, nullptr, nullptr, guard_);
    // Ownership is taken before the result is checked, so whatever the open left in ctx is held by
    // ctx_.
    ctx_.reset(ctx);
    if (opened < 0) return false;
    // Positions elsewhere are stream times minus startUs_, so playback starts at 0.
    startUs_ = ctx_->start_time != AV_NOPTS_VALUE ? ctx_->start_time : 0;
    durationUs_ = ctx_->duration != AV_NOPTS_VALUE ? std::max<int64_t>(0, ctx_->duration) : 0;
    const int video = av_find_best_stream(ctx_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // The audio stream is chosen relative to the chosen video stream.
    const int audio = av_find_best_stream(ctx_.get(), AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
    if (video >= 0) videoIndex_ = video;
    if (audio >= 0) audioIndex_ = audio;
    // A stream whose decoder fails to open is treated as absent, and for video that means
    // videoIndex_ becomes -1.
    const bool haveVideo = videoIndex_ >= 0 && openVideo();
    const bool haveAudio = audioIndex_ >= 0 && openAudio();
    if (!haveVideo) videoIndex_ = -1;
    if (!haveVideo && audioIndex_ < 0) {
        logf(AV_LOG_ERROR, "%s: nothing to play", fileName_.c_str());
        return false;
    }
    (void)haveAudio;
    return true;
}

void PlayerSession::readLoop()
{
    // On failure no other thread starts, so join only waits for this one.
    if (!openFile()) {
        setMode(Mode::Failed);
        return;
    }
    const AVCodecParameters* vp = videoIndex_ >= 0 ? ctx_->streams[videoIndex_]->codecpar : nullptr;
    const int frameW = vp ? vp->width : 0, frameH = vp ? vp->height : 0;
    int screenW = shared_->screenWidth, screenH = shared_->screenHeight;
    // Without a screen size from the caller it is derived: 720×576 with sample aspect 16/15 gives
    // aspect 1.333, and 720/576 = 1.25 is not wider, so the result is 720 × lround(720 / 1.333) =
    // 720×540.
    if (vp && (screenW <= 0 || screenH <= 0)) {
        const AVRational sar = av_guess_sample_aspect_ratio(ctx_.get(), ctx_->streams[videoIndex_], nullptr);
        const double fileAspect = frameH > 0 ? (sar.num > 0 ? av_q2d(sar) : 1.0) * frameW / frameH : 0;
        const double aspect = shared_->aspect > 0 ? shared_->aspect.load() : fileAspect;
        const int dw = shared_->displayWidth > 0 ? shared_->displayWidth.load() : frameW;
        const int dh = shared_->displayHeight > 0 ? shared_->displayHeight.load() : frameH;
        const bool wide = aspect > 0 && double(dw) / dh > aspect;
        screenW = wide ? int(std::lround(dh * aspect)) : dw;
        screenH = wide ? dh : (aspect > 0 ? int(std::lround(dw / aspect)) : dh);
    }
    post([d = durationUs_, frameW, frameH, screenW, screenH](const TPlayerEvents& e) {
        if (e.OnFileOpen) e.OnFileOpen(d, frameW, frameH, screenW, screenH);
    });
    bool playing;
    {
        std::lock_guard lock(stateMutex_);
        // The mode leaves Opening here, and from then on pause and resume act directly.
        playing = !startPaused_;
        mode_ = playing ? Mode::Playing : Mode::Paused;
    }
    post([playing](const TPlayerEvents& e) { if (e.OnState) e.OnState(playing ? psPlay : psPause); });
    clock_.setPaused(!playing);
    if (audioDevice_ && playing) SDL_PauseAudioDevice(audioDevice_, 0);
    // The decoding and hook threads exist only with video; the presenter always runs, since it
    // also detects the end of audio-only files.
    if (videoIndex_ >= 0) {
        decoder_ = std::thread([this] { decodeLoop(); });
        hooker_ = std::thread([this] { hookLoop(); });
    }
    presenter_ = std::thread([this] { presentLoop(); });

    PacketPtr packet(av_packet_alloc());
    while (!aborted()) {
        // Seeks run between reads on this thread, so av_read_frame and the seek calls never
        // overlap.
        performSeek();
        // After the end the reader idles until a seek clears readEnded_ or the session aborts.
        if (readEnded_) {
            waitForWork();
            continue;
        }
        // The guard bounds how long a single read may block.
        guard_.arm(stallTimeoutUs());
        const int ret = av_read_frame(ctx_.get(), packet.get());
        guard_.disarm();
        if (ret < 0) {
            // A read broken by abort is not treated as the file's end.
            if (aborted()) break;
            if (ret != AVERROR_EOF) logf(AV_LOG_WARNING, "%s: reading stopped: %s", fileName_.c_str(), errorText(ret).c_str());
            // The end markers tell the decoders to give out what they still hold.
            readEnded_ = true;
            if (videoIndex_ >= 0) routePacket(PacketPtr{}, videoPackets_);
            // Audio gets an end marker only when a device is open, which is also the only case in
            // which routePacket queues audio.
            if (audioDevice_) routePacket(PacketPtr{}, audioPackets_);
            continue;
        }
        // The read packet is reused: its data moves into a fresh packet that the queue owns.
        PacketPtr taken(av_packet_alloc());
        av_packet_move_ref(taken.get(), packet.get());
        routePacket(std::move(taken));
    }
}

// Carries out the newest seek request, if there is one: everything queued becomes stale.
void PlayerSession::performSeek()
{
    int flags;
    int64_t target;
    {
        std::lock_guard lock(stateMutex_);
        if (!seekPending_) return;
        seekPending_ = false;
        flags = seekFlags_;
        target = std::min(seekTargetUs_, durationUs_);
    }
    // The target is stored before the serial rises, so a thread that sees the new serial also sees
    // its target; everything tagged with the old serial becomes stale.
    const int serial = serial_ + 1;
    accurateTargetUs_ = (flags & SeekKeyFrame) ? -1 : target;
    serial_ = serial;
    // What is already queued is dropped here; anything pushed meanwhile carries the old serial and
    // its consumer drops it.
    videoPackets_.clear();
    audioPackets_.clear();
    frames_.clear();
    pictures_.clear();
    // Wakes a decoder waiting on the pool, so its stale take cancels.
    shownPool_->wake();
    const int64_t ts = startUs_ + target;
    guard_.arm(stallTimeoutUs());
    // Asks for the nearest position at or before ts, and tries av_seek_frame backward when that
    // fails.
    int ret = avformat_seek_file(ctx_.get(), -1, INT64_MIN, ts, ts, 0);
    if (ret < 0) ret = av_seek_frame(ctx_.get(), -1, ts, AVSEEK_FLAG_BACKWARD);
    guard_.disarm();
    if (ret < 0) logf(AV_LOG_WARNING, "%s: seek failed: %s", fileName_.c_str(), errorText(ret).c_str());
    // Reading resumes even after a failed seek, from wherever the demuxer stands.
    readEnded_ = false;
    stateChanged_.notify_all();
}

bool PlayerSession::routePacket(PacketPtr packet)
{
    if (packet->stream_index == videoIndex_) return routePacket(std::move(packet), videoPackets_);
    // Packets of other streams, and audio without a device, are freed with PacketPtr and still
    // count as routed.
    if (packet->stream_index == audioIndex_ && audioDevice_) return routePacket(std::move(packet), audioPackets_);
    return true;
}

// Queues a packet (null: the end of the stream); a seek or the stop while the queue is full
// drops it, since it has become stale.
bool PlayerSession::routePacket(PacketPtr packet, BoundedQueue<PacketItem>& queue)
{
    // The serial is read before the push; a seek during the wait makes the cancel check true.
    const int serial = serial_;
    return queue.push(PacketItem{std::move(packet), serial}, [this, serial] {
        if (aborted() || stale(serial)) return true;
        std::lock_guard lock(stateMutex_);
        // A pending seek also cancels the push, so the reader is not stuck on a full queue while
        // the seek waits.
        return seekPending_;
    });
}

void PlayerSession::waitForWork()
{
    std::unique_lock lock(stateMutex_);
    // The 50 ms limit bounds each idle pass, and the notify from seek or abort ends the wait
    // sooner.
    stateChanged_.wait_for(lock, std::chrono::milliseconds(50),
                           [this] { return aborted() || seekPending_; });
}

}  // namespace qv::engine
