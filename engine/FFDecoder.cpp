// The prober: opens a media file, reports what it holds and decodes its video pictures one by
// one, with times counted from the file's start.
#include "engine/BgraPicture.h"
#include "engine/EngineInternal.h"
#include "engine/FFObjects.h"
#include "engine/FileInfoText.h"
#include "engine/PlausibleDuration.h"
#include "engine/StreamDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>

#include <cstring>

namespace qv::engine {
namespace {

// A file is opened lean, for probing: the first picture and one more after a seek (a
// thumbnail) are too few for frame threads to pay for starting up and for the pictures each
// holds in flight. Any other seek (a preview seeks before its first picture, a texture when it
// loops) is taken as reading a stream of pictures: the decoder, flushed there anyway, is
// reopened with a thread per core. Reading on from the start without a seek stays lean.
constexpr int kProbeDecodingThreads = 1;
constexpr int kStreamDecodingThreads = 0;  // one per core

class Decoder final : public TFFDecoder {
public:
    ~Decoder() override { CloseFile(); }

    bool LoadFile(const std::string& fileName, const std::string& format) override
    {
        CloseFile();
        installFFmpegLogHook();
        const AVInputFormat* forced = nullptr;
        if (!format.empty() && !(forced = av_find_input_format(format.c_str()))) {
            setError("unknown input format: " + format);
            return false;
        }
        AVFormatContext* ctx = nullptr;
        const int ret = openInputGuarded(&ctx, fileName, forced, nullptr, guard_);
        ctx_.reset(ctx);
        if (ret < 0) {
            setError(fileName + ": " + errorText(ret));
            return false;
        }
        fileName_ = fileName;
        struct stat info {};
        fileSize_ = ::stat(fileName.c_str(), &info) == 0 ? int64_t(info.st_size) : avio_size(ctx_->pb);
        startUs_ = ctx_->start_time != AV_NOPTS_VALUE ? ctx_->start_time : 0;
        durationUs_ = plausibleDurationUs(ctx_.get(), fileName);
        videoIndex_ = av_find_best_stream(ctx_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        audioIndex_ = av_find_best_stream(ctx_.get(), AVMEDIA_TYPE_AUDIO, -1, videoIndex_, nullptr, 0);
        if (videoIndex_ >= 0) openVideoDecoder();
        return true;
    }

    bool Decode(int /*streamIndex*/) override
    {
        if (!requireFile()) return false;
        ++picturesTaken_;
        if (havePending_) {  // the picture a seek landed on is delivered first
            havePending_ = false;
            return true;
        }
        return nextPicture();
    }

    int64_t FramePTS() const override { return ctx_ && haveFrame_ ? framePts_ : -1; }
    bool EndOfStream() const override { return !ctx_ || endOfStream_; }

    bool Seek(int flags, int64_t timeUs) override
    {
        if (!requireFile() || !codec_.get()) return false;
        timeUs = std::max<int64_t>(timeUs, 0);
        if (lean_ && (sought_ || picturesTaken_ != 1) && !reopenVideoDecoder(kStreamDecodingThreads)) return false;
        sought_ = true;
        // Demuxers without an index (MPEG-TS/PS) may land after the time: step back further
        // until the first picture is not later than the time, or the file start is reached.
        for (int64_t backoff = 0;; backoff = backoff ? backoff * 2 : 1'000'000) {
            const bool fromStart = timeUs - backoff <= 0;
            seekTo(fromStart ? INT64_MIN : startUs_ + timeUs - backoff);
            if (!nextPicture()) {
                if (fromStart) return false;
                continue;
            }
            if (framePts_ > timeUs && !fromStart && !(flags & SeekKeyFrame)) continue;
            break;
        }
        for (;;) {
            if ((flags & SeekKeyFrame) || framePts_ >= timeUs) {
                havePending_ = true;
                return true;
            }
            if (!nextPicture()) return false;
        }
    }

    std::string FileInfoText() override
    {
        if (!requireFile()) return {};
        return fileInfoText(ctx_.get(), fileName_, fileSize_);
    }

    TStreamRecords StreamRecords() override
    {
        TStreamRecords r;
        if (!requireFile()) return r;
        r.Duration = durationUs_;
        if (videoIndex_ >= 0) {
            AVStream* st = ctx_->streams[videoIndex_];
            const AVCodecParameters* p = st->codecpar;
            r.VideoBitRate = p->bit_rate;
            r.VideoWidth = p->width;
            r.VideoHeight = p->height;
            const AVRational sar = av_guess_sample_aspect_ratio(ctx_.get(), st, nullptr);
            if (p->width > 0 && p->height > 0) {
                const double s = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
                r.VideoDisplayAspect = s * p->width / p->height;
            }
            const AVRational rate = av_guess_frame_rate(ctx_.get(), st, nullptr);
            r.VideoFrameRateNum = rate.num;
            r.VideoFrameRateDen = rate.den;
        }
        if (audioIndex_ >= 0) {
            const AVCodecParameters* p = ctx_->streams[audioIndex_]->codecpar;
            r.AudioBitRate = p->bit_rate;
            r.AudioChannels = p->ch_layout.nb_channels;
            r.AudioSampleRate = p->sample_rate;
        }
        return r;
    }

    void SetBitsPixel(int bits) override
    {
        if (bits != 32) logf(AV_LOG_WARNING, "only 32 bits per pixel are supported, not %d", bits);
    }

    bool CopyToBitmap(FrameBuffer& out) override
    {
        if (!requireFile() || !haveFrame_) return false;
        SwsContext* scaler = sws_.release();  // the copy may replace it
        const bool ok = copyToBgra(scaler, frame_.get(), framePts_, out);
        sws_.reset(scaler);
        return ok;
    }

    void CloseFile() override
    {
        codec_.reset();
        ctx_.reset();
        frame_.reset();
        packet_.reset();
        sws_.reset();
        videoIndex_ = audioIndex_ = -1;
        haveFrame_ = havePending_ = endOfStream_ = drained_ = false;
        lean_ = sought_ = false;
        picturesTaken_ = 0;
        fileName_.clear();
    }

    bool FileLoaded() const override { return ctx_ != nullptr; }
    std::string LastError() const override { return lastError_; }

private:
    bool requireFile()
    {
        if (ctx_.get()) return true;
        logLine(AV_LOG_ERROR, "file not loaded.");
        lastError_ = "file not loaded.";
        return false;
    }

    void setError(const std::string& text) { lastError_ = text; }

    void seekTo(int64_t target)
    {
        guard_.arm(stallTimeoutUs());
        int ret;
        if (target == INT64_MIN) {
            ret = avformat_seek_file(ctx_.get(), -1, INT64_MIN, startUs_, startUs_, 0);
            if (ret < 0 && !(ctx_->iformat->flags & AVFMT_NO_BYTE_SEEK))
                ret = avformat_seek_file(ctx_.get(), -1, 0, 0, 0, AVSEEK_FLAG_BYTE);
        } else {
            ret = avformat_seek_file(ctx_.get(), -1, INT64_MIN, target, target, 0);
            if (ret < 0) ret = av_seek_frame(ctx_.get(), -1, target, AVSEEK_FLAG_BACKWARD);
        }
        guard_.disarm();
        if (ret < 0) logf(AV_LOG_WARNING, "seek failed: %s", errorText(ret).c_str());
        avcodec_flush_buffers(codec_.get());
        endOfStream_ = drained_ = false;
        haveFrame_ = havePending_ = false;
    }

    void openVideoDecoder()
    {
        std::string error;
        codec_ = openStreamDecoder(ctx_->streams[videoIndex_], kProbeDecodingThreads, error);
        if (!codec_) {
            logf(AV_LOG_ERROR, "%s", error.c_str());
            return;
        }
        frame_ = makeFrame();
        packet_ = makePacket();
        if (!frame_ || !packet_) {
            logf(AV_LOG_ERROR, "out of memory");
            codec_.reset();
            return;
        }
        lean_ = true;
    }

    // Only before a seek, which starts the decoder afresh anyway.
    bool reopenVideoDecoder(int threads)
    {
        std::string error;
        CodecContextPtr wider = openStreamDecoder(ctx_->streams[videoIndex_], threads, error);
        if (!wider) {
            logf(AV_LOG_ERROR, "%s", error.c_str());
            return false;
        }
        codec_ = std::move(wider);
        lean_ = false;
        return true;
    }

    // Decodes the next video picture into frame_; false at the end.
    bool nextPicture()
    {
        if (!codec_ || endOfStream_) return false;
        for (;;) {
            int ret = avcodec_receive_frame(codec_.get(), frame_.get());
            if (ret >= 0) {
                takeFrameTime();
                return true;
            }
            if (ret == AVERROR_EOF) break;
            if (ret != AVERROR(EAGAIN)) {
                logf(AV_LOG_WARNING, "decoding error skipped: %s", errorText(ret).c_str());
                continue;
            }
            if (drained_) break;
            if (!feedPacket()) {
                drained_ = true;
                avcodec_send_packet(codec_.get(), nullptr);
            }
        }
        endOfStream_ = true;
        haveFrame_ = false;
        return false;
    }

    // Reads packets until one of the video stream went to the decoder; false at the end.
    bool feedPacket()
    {
        for (;;) {
            guard_.arm(stallTimeoutUs());
            int ret = av_read_frame(ctx_.get(), packet_.get());
            guard_.disarm();
            if (ret < 0) {
                if (ret != AVERROR_EOF) logf(AV_LOG_WARNING, "reading stopped: %s", errorText(ret).c_str());
                return false;
            }
            if (packet_->stream_index != videoIndex_) {
                av_packet_unref(packet_.get());
                continue;
            }
            ret = avcodec_send_packet(codec_.get(), packet_.get());
            av_packet_unref(packet_.get());
            if (ret < 0 && ret != AVERROR(EAGAIN))
                logf(AV_LOG_WARNING, "corrupt packet skipped: %s", errorText(ret).c_str());
            return true;
        }
    }

    void takeFrameTime()
    {
        const AVStream* st = ctx_->streams[videoIndex_];
        int64_t ts = frame_->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) ts = frame_->pts;
        if (ts != AV_NOPTS_VALUE) {
            framePts_ = av_rescale_q(ts, st->time_base, AV_TIME_BASE_Q) - startUs_;
        } else if (haveFrame_) {
            const AVRational rate = av_guess_frame_rate(ctx_.get(), const_cast<AVStream*>(st), nullptr);
            framePts_ += rate.num > 0 ? av_rescale(AV_TIME_BASE, rate.den, rate.num) : 40000;
        } else {
            framePts_ = 0;
        }
        haveFrame_ = true;
    }

    InterruptGuard guard_;
    InputContextPtr ctx_;  // after the guard it reads through
    CodecContextPtr codec_;
    FramePtr frame_;
    PacketPtr packet_;
    ScalerPtr sws_;
    std::string fileName_;
    std::string lastError_;
    int64_t fileSize_ = 0;
    int64_t startUs_ = 0;
    int64_t durationUs_ = -1;  // what the file holds, not only what its headers claim
    int64_t framePts_ = -1;
    int videoIndex_ = -1;
    int audioIndex_ = -1;
    bool haveFrame_ = false;
    bool havePending_ = false;
    bool endOfStream_ = false;
    bool drained_ = false;
    bool lean_ = false;    // opened with kProbeDecodingThreads
    bool sought_ = false;  // since the file was opened
    int picturesTaken_ = 0;  // by Decode since the file was opened
};

}  // namespace

std::unique_ptr<TFFDecoder> createDecoder() { return std::make_unique<Decoder>(); }

}  // namespace qv::engine
