// The player's sound: SDL2 pulls samples from its callback, which decodes, resamples to the
// device's format, applies volume and mute, and sets the clock from what it hands over.
// Without a device the session plays without sound and the system clock leads.
#include "engine/PlayerSession.h"
#include "engine/StreamDecoder.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <mutex>

namespace qv::engine {
namespace {

// SDL's audio part is started by each session that plays sound and stopped when the last
// one closes (SDL counts them). A machine without sound is not an error; the next file tries
// again.
std::mutex& audioSubsystemMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool acquireAudioSubsystem()
{
    std::lock_guard lock(audioSubsystemMutex());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
    logf(AV_LOG_WARNING, "no sound output: %s", SDL_GetError());
    return false;
}

void releaseAudioSubsystem()
{
    std::lock_guard lock(audioSubsystemMutex());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void applyVolume(int16_t* samples, size_t count, int volume, bool mute)
{
    if (mute || volume <= 0) {
        std::memset(samples, 0, count * sizeof(int16_t));
    } else if (volume < 255) {
        for (size_t i = 0; i < count; ++i) samples[i] = int16_t(samples[i] * volume / 255);
    }
}

}  // namespace

bool PlayerSession::openAudio()
{
    std::string error;
    audioCodec_ = openStreamDecoder(ctx_->streams[audioIndex_], 1, error);
    if (!audioCodec_) {
        logf(AV_LOG_WARNING, "%s: %s", fileName_.c_str(), error.c_str());
        return false;
    }
    if (!acquireAudioSubsystem()) return false;
    audioAcquired_ = true;
    SDL_AudioSpec want{};
    want.freq = audioCodec_->sample_rate > 0 ? audioCodec_->sample_rate : 44100;
    want.format = AUDIO_S16SYS;
    want.channels = Uint8(std::clamp(audioCodec_->ch_layout.nb_channels, 1, 2));
    want.samples = 1024;
    want.callback = &PlayerSession::audioCallback;
    want.userdata = this;
    audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &audioSpec_,
                                       SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (!audioDevice_) {
        logf(AV_LOG_WARNING, "no sound device: %s", SDL_GetError());
        return false;
    }
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, audioSpec_.channels);
    SwrContext* resampler = nullptr;
    const int ret = swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, audioSpec_.freq,
                                        &audioCodec_->ch_layout, audioCodec_->sample_fmt, audioCodec_->sample_rate, 0, nullptr);
    resampler_.reset(resampler);
    if (ret < 0 || swr_init(resampler_.get()) < 0) {
        logf(AV_LOG_WARNING, "%s: cannot convert its sound", fileName_.c_str());
        closeAudio();
        return false;
    }
    audioFrame_ = makeFrame();
    return true;
}

void PlayerSession::closeAudio()
{
    // Closing waits for a running callback, so nothing below is touched by SDL afterwards.
    if (audioDevice_) SDL_CloseAudioDevice(audioDevice_);
    audioDevice_ = 0;
    if (audioAcquired_) releaseAudioSubsystem();
    audioAcquired_ = false;
    resampler_.reset();
    audioFrame_.reset();
    audioCodec_.reset();
}

void PlayerSession::audioCallback(void* self, uint8_t* stream, int len)
{
    static_cast<PlayerSession*>(self)->fillAudio(stream, len);
}

void PlayerSession::fillAudio(uint8_t* out, int len)
{
    const int64_t calledAt = monotonicUs();
    const int bytesPerSecond = audioSpec_.freq * audioSpec_.channels * 2;
    int written = 0;
    bool played = false;
    while (written < len) {
        if (audioBufferPos_ >= audioBuffer_.size() || stale(audioChunkSerial_)) {
            if (!decodeAudioChunk()) break;
        }
        const size_t n = std::min(size_t(len - written), audioBuffer_.size() - audioBufferPos_);
        std::memcpy(out + written, audioBuffer_.data() + audioBufferPos_, n);
        applyVolume(reinterpret_cast<int16_t*>(out + written), n / 2, shared_->volume, shared_->mute);
        written += int(n);
        audioBufferPos_ += n;
        played = true;
    }
    if (written < len) std::memset(out + written, 0, size_t(len - written));
    if (played && bytesPerSecond > 0) {
        // What is handed over now is heard once the device has played the buffer it holds
        // before it, at the earliest.
        const int64_t ahead = int64_t(audioBuffer_.size() - audioBufferPos_) + written;
        const int64_t heardAt = calledAt + int64_t(len) * 1'000'000 / bytesPerSecond;
        clock_.setFromSound(audioChunkEndUs_ - ahead * 1'000'000 / bytesPerSecond, audioChunkSerial_, heardAt);
    }
}

// Decodes the next piece of sound of the current serial into audioBuffer_; false when none
// is ready (an underrun or the end).
bool PlayerSession::decodeAudioChunk()
{
    audioBuffer_.clear();
    audioBufferPos_ = 0;
    for (;;) {
        if (audioDecoderSerial_ && !stale(audioDecoderSerial_) && takeAudioFrame()) return true;
        std::optional<PacketItem> item = audioPackets_.tryPop();
        if (!item) return false;
        if (stale(item->serial)) continue;
        if (item->serial != audioDecoderSerial_) {
            avcodec_flush_buffers(audioCodec_.get());
            audioDecoderSerial_ = item->serial;
        }
        avcodec_send_packet(audioCodec_.get(), item->packet.get());
        if (!item->packet) {
            while (takeAudioFrame()) {
                if (!audioBuffer_.empty()) return true;
            }
            audioEndSerial_ = item->serial;
            avcodec_flush_buffers(audioCodec_.get());
            audioDecoderSerial_ = 0;
            return false;
        }
    }
}

// Takes one decoded frame into audioBuffer_; false when the decoder has none. Sound before an
// exact seek's target is skipped.
bool PlayerSession::takeAudioFrame()
{
    for (;;) {
        if (avcodec_receive_frame(audioCodec_.get(), audioFrame_.get()) < 0) return false;
        const AVStream* st = ctx_->streams[audioIndex_];
        int64_t ts = audioFrame_->best_effort_timestamp;
        const int64_t startUs = ts == AV_NOPTS_VALUE ? audioChunkEndUs_ : av_rescale_q(ts, st->time_base, AV_TIME_BASE_Q) - startUs_;
        const int64_t lengthUs = audioFrame_->sample_rate > 0 ? int64_t(audioFrame_->nb_samples) * 1'000'000 / audioFrame_->sample_rate : 0;
        const int64_t target = accurateTargetUs_;
        if (target >= 0 && startUs + lengthUs <= target) {
            av_frame_unref(audioFrame_.get());
            continue;
        }
        const int outSamples = swr_get_out_samples(resampler_.get(), audioFrame_->nb_samples);
        audioBuffer_.resize(size_t(std::max(outSamples, 0)) * audioSpec_.channels * 2);
        uint8_t* dst[1] = {audioBuffer_.data()};
        const int got = swr_convert(resampler_.get(), dst, outSamples, const_cast<const uint8_t**>(audioFrame_->extended_data),
                                    audioFrame_->nb_samples);
        av_frame_unref(audioFrame_.get());
        audioBuffer_.resize(size_t(std::max(got, 0)) * audioSpec_.channels * 2);
        audioBufferPos_ = 0;
        audioChunkEndUs_ = startUs + lengthUs;
        audioChunkSerial_ = audioDecoderSerial_;
        return true;
    }
}

}  // namespace qv::engine
