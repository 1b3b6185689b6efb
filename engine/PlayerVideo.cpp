// The player's pictures: decoding, the hook with the picture scaled for the display, and the
// presenting thread that shows each picture when the clock reaches it.
#include "engine/PlayerSession.h"
#include "engine/StreamDecoder.h"
#include "engine/BgraPicture.h"
#include "engine/PlayerDisplay.h"

#include <cstring>
#include <utility>

namespace qv::engine {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr int64_t kPositionEveryUs = 200'000;
// Pictures too late for the hook are dropped, but never so many in a row that nothing shows.
constexpr int kMaxDropsInARow = 4;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Where the picture goes in the display: the screen size when set, else the largest size of
// the aspect that fits, centred.
Rect placement(int displayW, int displayH, int screenW, int screenH, double aspect)
{
    Rect r;
    if (screenW > 0 && screenH > 0) {
        r.w = std::min(screenW, displayW);
        r.h = std::min(screenH, displayH);
    } else if (aspect > 0 && double(displayW) / displayH > aspect) {
        r.h = displayH;
        r.w = std::clamp(int(std::lround(displayH * aspect)), 1, displayW);
    } else {
        r.w = displayW;
        r.h = aspect > 0 ? std::clamp(int(std::lround(displayW / aspect)), 1, displayH) : displayH;
    }
    r.x = (displayW - r.w) / 2;
    r.y = (displayH - r.h) / 2;
    return r;
}

// scaleToBgra over an owned scaler, which it may replace.
bool scaleToBgra(ScalerPtr& scaler, const AVFrame* picture, uint8_t* dst, int stride)
{
    SwsContext* raw = scaler.release();
    const bool ok = qv::engine::scaleToBgra(raw, picture, dst, stride);
    scaler.reset(raw);
    return ok;
}

}  // namespace

bool PlayerSession::openVideo()
{
    std::string error;
    videoCodec_ = openStreamDecoder(ctx_->streams[videoIndex_], 0, error);
    if (!videoCodec_) logf(AV_LOG_ERROR, "%s: %s", fileName_.c_str(), error.c_str());
    return videoCodec_ != nullptr;
}

void PlayerSession::decodeLoop()
{
    int decoderSerial = 0;
    FramePtr held;  // the last picture before an exact seek's target, shown when no later one comes
    bool delivered = false;
    while (!aborted()) {
        std::optional<PacketItem> item = videoPackets_.pop(kPoll, [this] { return aborted(); });
        if (!item || stale(item->serial)) continue;
        if (item->serial != decoderSerial) {
            avcodec_flush_buffers(videoCodec_.get());
            decoderSerial = item->serial;
            held.reset();
            delivered = false;
        }
        // On the way to an exact seek's target, pictures nothing refers to need no decoding.
        const AVPacket* packet = item->packet.get();
        const int64_t target = accurateTargetUs_;
        const bool beforeTarget =
            !delivered && target >= 0 && packet && packet->pts != AV_NOPTS_VALUE &&
            av_rescale_q(packet->pts, ctx_->streams[videoIndex_]->time_base, AV_TIME_BASE_Q) - startUs_ +
                    frameDurationUs() / 2 <= target;
        videoCodec_->skip_frame = beforeTarget ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        const int ret = avcodec_send_packet(videoCodec_.get(), item->packet.get());
        if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
            logf(AV_LOG_WARNING, "%s: corrupt packet skipped: %s", fileName_.c_str(), errorText(ret).c_str());
        deliverDecoded(decoderSerial, held, delivered);
        if (!item->packet) {
            if (!delivered && held && !stale(decoderSerial)) pushDecoded(std::move(held), heldTimeUs_, decoderSerial);
            frames_.push(FrameItem{nullptr, nullptr, 0, decoderSerial},
                         [this, decoderSerial] { return aborted() || stale(decoderSerial); });
            avcodec_flush_buffers(videoCodec_.get());
            decoderSerial = 0;  // a later packet of this serial starts over after the flush
        }
    }
}

void PlayerSession::deliverDecoded(int serial, FramePtr& held, bool& delivered)
{
    const AVStream* st = ctx_->streams[videoIndex_];
    for (;;) {
        FramePtr frame(av_frame_alloc());
        if (avcodec_receive_frame(videoCodec_.get(), frame.get()) < 0) return;
        int64_t ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) ts = frame->pts;
        const int64_t timeUs = ts == AV_NOPTS_VALUE ? decodedTimeUs_ + frameDurationUs() : av_rescale_q(ts, st->time_base, AV_TIME_BASE_Q) - startUs_;
        decodedTimeUs_ = timeUs;
        const int64_t target = accurateTargetUs_;
        if (!delivered && target >= 0 && timeUs + frameDurationUs() / 2 <= target) {
            held = std::move(frame);
            heldTimeUs_ = timeUs;
            continue;
        }
        delivered = true;
        if (!pushDecoded(std::move(frame), timeUs, serial)) return;
    }
}

// Converted to 32 bits here, so that the hook thread's time goes to the hook; the pool's limit
// holds the decoding back while enough pictures wait.
bool PlayerSession::pushDecoded(FramePtr frame, int64_t timeUs, int serial)
{
    auto cancel = [this, serial] { return aborted() || stale(serial); };
    auto bgra = shownPool_->take(frame->width, frame->height, cancel);
    if (!bgra) return false;
    bgra->pts = timeUs;
    if (!scaleToBgra(decodeScaler_, frame.get(), bgra->pixels.data(), bgra->stride)) return true;
    return frames_.push(FrameItem{std::move(frame), std::move(bgra), timeUs, serial}, cancel);
}

bool PlayerSession::lateForHook(int64_t timeUs, int serial)
{
    std::lock_guard lock(stateMutex_);
    if (mode_ != Mode::Playing) return false;
    const int64_t now = clock_.get(serial);
    return now >= 0 && timeUs + frameDurationUs() < now;
}

void PlayerSession::hookLoop()
{
    int hookedSerial = 0;
    int dropsInARow = 0;
    // The last picture dropped as late: if the end follows it, it is the file's last picture,
    // which is shown all the same, since it stays on screen after the end.
    std::optional<FrameItem> lastDropped;
    while (!aborted()) {
        std::optional<FrameItem> item = frames_.pop(kPoll, [this] { return aborted(); });
        if (lastDropped && stale(lastDropped->serial)) lastDropped.reset();
        if (!item || stale(item->serial)) continue;
        const int serial = item->serial;
        auto cancel = [this, serial] { return aborted() || stale(serial); };
        if (!item->frame) {
            if (lastDropped) pushDrawn(*std::exchange(lastDropped, std::nullopt));
            pictures_.push(PictureItem{nullptr, {0, 1}, 0, serial, true}, cancel);
            continue;
        }
        if (hookedSerial == serial && dropsInARow < kMaxDropsInARow && lateForHook(item->timeUs, serial)) {
            ++dropsInARow;
            lastDropped = std::move(item);
            continue;
        }
        dropsInARow = 0;
        hookedSerial = serial;
        lastDropped.reset();
        pushDrawn(*item);
    }
}

void PlayerSession::pushDrawn(const FrameItem& item)
{
    PictureItem picture = drawPicture(item);
    if (!picture.shown) return;
    const int serial = item.serial;
    pictures_.push(std::move(picture), [this, serial] { return aborted() || stale(serial); });
}

PictureItem PlayerSession::drawPicture(const FrameItem& item)
{
    const AVFrame* frame = item.frame.get();
    PictureItem picture;
    picture.timeUs = item.timeUs;
    picture.serial = item.serial;
    picture.sampleAspect = frame->sample_aspect_ratio.num > 0
                               ? frame->sample_aspect_ratio
                               : av_guess_sample_aspect_ratio(ctx_.get(), ctx_->streams[videoIndex_], nullptr);
    std::shared_ptr<FrameBuffer> shown = item.bgra;
    bool update = true;
    bool hooked = false;
    gate_.pass(opening_, [&] {
        hooked = true;
        const auto& hook = shared_->events.OnVideoHook;
        if (!hook) return;
        VideoFrame view = shown->view();
        try {
            hook(view, item.timeUs, update);
        } catch (const std::exception& e) {
            logf(AV_LOG_ERROR, "picture hook failed: %s", e.what());
            update = false;
        } catch (...) {
            logLine(AV_LOG_ERROR, "picture hook failed");
            update = false;
        }
    });
    if (!hooked) return picture;  // stopped meanwhile
    // Not updated: the picture as decoded.
    if (!update && !scaleToBgra(toBgraScaler_, frame, shown->pixels.data(), shown->stride)) return picture;
    picture.shown = std::move(shown);
    return picture;
}

// Into display_: the picture scaled to the display size, with black bars.
void PlayerSession::scaleForDisplay(const PictureItem& item)
{
    const FrameBuffer& shown = *item.shown;
    const AVRational sar = item.sampleAspect;
    const double fileAspect = (sar.num > 0 ? av_q2d(sar) : 1.0) * shown.width / shown.height;
    const double aspect = shared_->aspect > 0 ? shared_->aspect.load() : fileAspect;
    const int screenW = shared_->screenWidth, screenH = shared_->screenHeight;
    int displayW = shared_->displayWidth, displayH = shared_->displayHeight;
    if (displayW <= 0 || displayH <= 0) {
        const Rect own = placement(shown.width, shown.height, screenW, screenH, aspect);
        displayW = screenW > 0 && screenH > 0 ? screenW : own.w;
        displayH = screenW > 0 && screenH > 0 ? screenH : own.h;
    }
    const Rect r = placement(displayW, displayH, screenW, screenH, aspect);
    shapeBgra(display_, displayW, displayH);
    display_.pts = item.timeUs;
    uint32_t* px = reinterpret_cast<uint32_t*>(display_.pixels.data());
    std::fill(px, px + size_t(display_.stride / 4) * displayH, 0xFF000000u);
    scaleBgra(shown.pixels.data(), shown.width, shown.height, shown.stride,
              display_.pixels.data() + size_t(r.y) * size_t(display_.stride) + size_t(r.x) * 4, r.w, r.h,
              display_.stride);
}

void PlayerSession::presentLoop()
{
    int64_t lastPositionAt = 0;
    std::optional<PictureItem> next;
    int positionSerial = 0;
    int64_t lastPosition = 0;
    while (!aborted()) {
        Mode mode;
        {
            std::lock_guard lock(stateMutex_);
            mode = mode_;
        }
        const int serial = serial_;
        if (next && stale(next->serial)) next.reset();
        if (!next) {
            next = pictures_.pop(std::chrono::milliseconds(5), [this] { return aborted(); });
            // Scaled now, so that it is ready when its time comes.
            if (next && !next->end && !stale(next->serial)) scaleForDisplay(*next);
        }
        if (next && stale(next->serial)) next.reset();
        if (next && next->end) {
            videoEndSerial_ = next->serial;
            next.reset();
        } else if (next && shownSerial_ != next->serial) {
            // The first picture after an open or a seek shows at once, paused or not.
            if (clock_.get(serial) < 0) clock_.set(next->timeUs, serial);
            present(*next);
            next.reset();
        } else if (next && mode == Mode::Playing) {
            int64_t now = clock_.get(serial);
            if (now < 0) {
                clock_.set(next->timeUs, serial);
                now = next->timeUs;
            }
            const int64_t dueInUs = next->timeUs - now;
            if (dueInUs <= 1000) {
                present(*next);
                next.reset();
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(std::min<int64_t>(dueInUs, 10'000)));
            }
        } else if (next) {
            std::unique_lock lock(stateMutex_);
            stateChanged_.wait_for(lock, std::chrono::milliseconds(10));
        }
        if (mode == Mode::Playing && monotonicUs() - lastPositionAt >= kPositionEveryUs && clock_.get(serial_) >= 0) {
            lastPositionAt = monotonicUs();
            int64_t position = std::clamp<int64_t>(clock_.get(serial_), 0, durationUs_);
            // The audio clock may step back a little between callbacks; positions never do
            // until a seek.
            if (positionSerial == serial_) position = std::max(position, lastPosition);
            positionSerial = serial_;
            lastPosition = position;
            const uint64_t seeks = shared_->seeks;
            post([position, seeks, shared = shared_](const TPlayerEvents& e) {
                // A position from before the newest seek would pull a dragged knob back.
                if (e.OnPosition && shared->seeks == seeks) e.OnPosition(position);
            });
        }
        checkEnd(positionSerial == serial_ ? lastPosition : 0);
    }
}

void PlayerSession::present(PictureItem& item)
{

    gate_.pass(opening_, [&] {
        const auto& show = shared_->events.OnPresent;
        if (show) show(display_.view());
    });
    std::lock_guard lock(currentMutex_);
    current_ = std::move(item.shown);
    shownSerial_ = item.serial;
    lastTimeUs_ = item.timeUs;
}

void PlayerSession::checkEnd(int64_t lastPosition)
{
    const int serial = serial_;
    const bool videoDone = videoIndex_ < 0 || videoEndSerial_ == serial;
    const bool audioDone = !audioDevice_ || audioEndSerial_ == serial;
    if (!videoDone || !audioDone) return;
    {
        std::lock_guard lock(stateMutex_);
        if (mode_ != Mode::Playing || seekPending_) return;
        mode_ = Mode::Ended;
    }
    if (audioDevice_) SDL_PauseAudioDevice(audioDevice_, 1);
    clock_.setPaused(true);
    const int64_t end = std::max({lastPosition, videoIndex_ >= 0 ? lastTimeUs_ : clock_.get(serial), int64_t(0)});
    post([end](const TPlayerEvents& e) {
        if (e.OnPosition) e.OnPosition(end);
        if (e.OnState) e.OnState(psEnd);
    });
}

}  // namespace qv::engine
