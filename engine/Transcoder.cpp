/*
 * Copies or re-encodes chosen streams of one or more opened media inputs into a single output file
 * with the FFmpeg libraries. run opens any missing inputs, creates one output stream per
 * StreamChoice and writes the header. mainLoop then reads packets from the input that lags
 * furthest behind and routes each packet by input and stream index. A routed packet is either
 * copied with shifted timestamps or decoded, filtered (optionally through a hook thread), encoded
 * and muxed. At the end of each input, and again after the loop, decoders, filter graphs and
 * encoders are flushed in that order; run then writes the trailer. The packet and frame buffers
 * are shared by every stream, and only the first error text is kept for the result.
 */
#include "engine/Transcoder.h"

#include "engine/FFObjects.h"
#include "engine/FrameConverter.h"
#include "engine/HookPipeline.h"
#include "engine/OutputFile.h"
#include "engine/PlausibleDuration.h"
#include "engine/StreamDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <thread>

namespace qv::engine {
namespace {

// Formats into a fixed 1024-byte buffer, so snprintf cuts anything longer to 1023 characters.
std::string textf(const char* format, auto... args)
{
    char text[1024];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// For example {30000, 1001} gives "30000/1001"; this is the form the filter arguments and warnings
// use.
std::string rationalText(AVRational q) { return textf("%d/%d", q.num, q.den); }

// State of one output stream, from its input stream through decoder, filter graph and encoder to
// the muxer. Copied streams use only choice, in, ist, ost, startTs, sawKeyFrame and finished.
struct OutStream {
    StreamChoice choice;
    TaskInput* in = nullptr;
    AVStream* ist = nullptr;
    AVStream* ost = nullptr;
    CodecContextPtr dec;
    CodecContextPtr enc;
    FilterGraphPtr graph;
    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
    // Example: startUs 2,000,000 with a 1/90000 time base gives 180000, which is subtracted from
    // every timestamp of this stream.
    int64_t startTs = 0;  // the file start in the input stream's time base
    // What the filter graph's source was configured with.
    int inWidth = 0, inHeight = 0;
    AVPixelFormat inFormat = AV_PIX_FMT_NONE;
    AVRational inSar{0, 1};
    int inRate = 0;
    AVSampleFormat inSampleFormat = AV_SAMPLE_FMT_NONE;
    AVChannelLayout inLayout{};
    // Chosen by chooseFrameRate; the encoder's time base is its inverse, and the fps filter uses
    // it when constantRate is set.
    AVRational frameRate{0, 0};
    // True when the plan fixes a rate or the container cannot take variable frame rates; it adds
    // an fps filter to the graph.
    bool constantRate = false;
    // INT64_MIN means nothing has been encoded yet. encode drops video pictures that do not move
    // past it, and stampDecodedFrame gives a stampless first picture pts 0 only while it is still
    // INT64_MIN.
    int64_t lastEncodedPts = INT64_MIN;
    // Where the last picture given to the filters ends, in the input stream's time base.
    int64_t videoEndPts = AV_NOPTS_VALUE;
    // AV_NOPTS_VALUE until the first audio frame is stamped; it then holds where the next frame
    // should start.
    int64_t nextAudioPts = AV_NOPTS_VALUE;  // in 1/stampRate
    // The sample rate that nextAudioPts counts in; when the decoder's rate changes, nextAudioPts
    // is rescaled to the new rate.
    int stampRate = 0;
    // A copied video stream drops packets until the first key frame, so the output does not start
    // with undecodable pictures.
    bool sawKeyFrame = false;
    // Once set, routePacket skips the stream and finishStream does nothing, so each encoder is
    // flushed at most once.
    bool finished = false;
    // Converts pictures whose size or format no longer match the graph source back to the source's
    // shape.
    FrameConverter fit;
    std::unique_ptr<HookPipeline> hook;

    ~OutStream()
    {
        hook.reset();  // its thread may still hold pictures of the codecs
        // inLayout may hold an allocated channel map copied from a frame; uninit releases it.
        av_channel_layout_uninit(&inLayout);
    }
};

class Transcoder {
public:
    // setup_ and plan_ are references, so the OutputSetup passed in must outlive the Transcoder.
    Transcoder(const OutputSetup& setup, TranscodeHooks& hooks) : setup_(setup), plan_(setup.plan), hooks_(hooks) {}

    ~Transcoder() { streams_.clear(); }  // the streams before the output they belong to

    // Runs one whole job: inputs, output set-up, main loop, trailer and commit. The result carries
    // either the first error or the stop and damage counts.
    TranscodeResult run(const std::vector<std::pair<std::string, std::string>>& inputs, std::vector<TaskInput>&& opened)
    {
        inputs_ = std::move(opened);
        TranscodeResult result;
        // These buffers come from member initialisers; a null one means allocation failed before
        // anything was opened.
        if (!packet_ || !frame_ || !filtered_ || !scratch_ || !converted_.get()) {
            result.error = "Out of memory.";
            return result;
        }
        // The order matters: the output takes stream layout and metadata from the opened inputs,
        // and the main loop needs a written header.
        if (!openInputs(inputs) || !openOutput() || !mainLoop()) {
            result.error = error_;
            // After a failure the trailer is still written whenever the header was, so the muxer
            // can finish what it has; its result is ignored because error_ already holds the first
            // error.
            if (headerWritten_) av_write_trailer(oc_.get());
            return result;
        }
        const int ret = av_write_trailer(oc_.get());
        if (ret < 0) {
            result.error = "Cannot finish '" + setup_.fileName + "': " + errorText(ret);
            return result;
        }
        // Commit happens only when openOutput attached OutputFile's I/O; formats flagged
        // AVFMT_NOFILE have none.
        if (file_.io() && !file_.commit(result.error)) return result;
        result.ok = true;
        result.stopped = stopped_;
        result.damagedPackets = damagedPackets_;
        // The damaged packet count is reported under the first input's file name.
        if (damagedPackets_ > 0 && !inputs.empty())
            logf(AV_LOG_WARNING, "%s: damaged data skipped: %lld packets", inputs.front().first.c_str(),
                 static_cast<long long>(damagedPackets_));
        return result;
    }

private:
    // Keeps only the first error text for the result but logs every failure. It always returns
    // false so callers can write "return fail(...)".
    bool fail(const std::string& text)
    {
        if (error_.empty()) error_ = text;
        logLine(AV_LOG_ERROR, text);
        return false;
    }

    // hooks_.stop may be null; the stop is then never requested.
    bool stopRequested() const { return hooks_.stop && hooks_.stop->load(); }

    // --- inputs -------------------------------------------------------------------------------

    bool openInputs(const std::vector<std::pair<std::string, std::string>>& inputs)
    {
        // Resizing to the name list adds default TaskInputs with a null ctx for inputs that were
        // not passed in, and those are opened below.
        inputs_.resize(inputs.size());
        for (size_t i = 0; i < inputs.size(); ++i) {
            std::string error;
            // A wave input opened for the check has read silence of its own: open it again.
            if (!inputs_[i].ctx || inputs_[i].wave) {
                inputs_[i] = TaskInput();
                if (!openTaskInput(inputs[i].first, inputs[i].second, inputs_[i], error, true)) return fail(error);
            }
            // Every input's guard gets the same stop flag as the main loop.
            inputs_[i].guard->setAbort(hooks_.stop);
        }
        // Each input gets one route list per container stream, so routePacket can index directly
        // by packet stream_index.
        routes_.resize(inputs_.size());
        for (size_t i = 0; i < inputs_.size(); ++i) routes_[i].resize(inputs_[i].ctx->nb_streams);
        eof_.assign(inputs_.size(), false);
        // INT64_MIN makes pickInput choose inputs that have not been read yet before the others.
        lastReadUs_.assign(inputs_.size(), INT64_MIN);
        return true;
    }

    // --- output set-up ------------------------------------------------------------------------

    bool openOutput()
    {
        AVFormatContext* oc = nullptr;
        // When setup_.format is null, the library picks the muxer from the file name's extension.
        int ret = avformat_alloc_output_context2(&oc, setup_.format, nullptr, setup_.fileName.c_str());
        oc_.reset(oc);
        if (ret < 0 || !oc_.get()) return fail("Cannot create the output '" + setup_.fileName + "': " + errorText(ret));
        // 0.7 seconds in microseconds: the largest decode delay the muxer may allow when it
        // interleaves.
        oc_->max_delay = 700000;
        // Container metadata comes from the first input only.
        if (av_dict_copy(&oc_->metadata, inputs_[0].ctx->metadata, 0) < 0) return fail("Out of memory.");
        for (const StreamChoice& choice : setup_.streams) {
            auto os = std::make_unique<OutStream>();
            os->choice = choice;
            os->in = &inputs_[choice.input];
            os->ist = os->in->ctx->streams[choice.stream];
            // Converts the input's start from microseconds into the stream's time base, so both
            // copied and decoded timestamps start near zero.
            os->startTs = av_rescale_q(os->in->startUs, AV_TIME_BASE_Q, os->ist->time_base);
            os->ost = avformat_new_stream(oc_.get(), nullptr);
            if (!os->ost) return fail("Cannot add a stream to the output.");
            if (av_dict_copy(&os->ost->metadata, os->ist->metadata, 0) < 0) return fail("Out of memory.");
            // Keeps flags such as default or forced on the new stream.
            os->ost->disposition = os->ist->disposition;
            const bool ok = choice.copy ? setUpCopy(*os) : setUpEncode(*os);
            if (!ok) return false;
            // The route is added only after set-up succeeds. Its value is the stream's index in
            // streams_, and one input stream may feed several outputs.
            routes_[choice.input][choice.stream].push_back(int(streams_.size()));
            streams_.push_back(std::move(os));
        }
        // Muxers that write their own files need no pb. For the others, AVFMT_FLAG_CUSTOM_IO tells
        // libavformat that the I/O context belongs to OutputFile and is not to be closed by it.
        if (!(oc_->oformat->flags & AVFMT_NOFILE)) {
            std::string error;
            if (!file_.open(setup_.fileName, error)) return fail(error);
            oc_->pb = file_.io();
            oc_->flags |= AVFMT_FLAG_CUSTOM_IO;
        }
        Dictionary muxOptions;
        if (plan_.packetSize > 0) av_dict_set_int(muxOptions.ref(), "packetsize", plan_.packetSize, 0);
        if (plan_.muxRate > 0) av_dict_set_int(muxOptions.ref(), "muxrate", plan_.muxRate, 0);
        // The preload is given in seconds and set in microseconds, e.g. 0.5 becomes 500000.
        if (plan_.muxPreload >= 0) av_dict_set_int(muxOptions.ref(), "preload", int64_t(plan_.muxPreload * AV_TIME_BASE), 0);
        // The header writer consumes the options it knows. headerWritten_ is set only on success,
        // so run writes a trailer only after a real header.
        ret = avformat_write_header(oc_.get(), muxOptions.ref());
        if (ret < 0) return fail("Cannot write the header of '" + setup_.fileName + "': " + errorText(ret));
        headerWritten_ = true;
        return true;
    }

    // Sets up a stream whose packets pass through unchanged; only the codec tag and the sample
    // aspect ratio may differ from the source.
    bool setUpCopy(OutStream& os)
    {
        const AVCodecParameters* in = os.ist->codecpar;
        AVCodecParameters* out = os.ost->codecpar;
        if (const int ret = avcodec_parameters_copy(out, in); ret < 0)
            return fail("Cannot copy the stream parameters: " + errorText(ret));
        // Keep the source's tag only where the container knows it for this codec.
        unsigned tag = 0;
        // The source tag is kept if the container has no tag table, if its table maps that tag
        // back to the same codec, or if it has no tag for the codec. Otherwise the tag is cleared
        // so the muxer chooses its own.
        if (!oc_->oformat->codec_tag || av_codec_get_id(oc_->oformat->codec_tag, in->codec_tag) == in->codec_id ||
            !av_codec_get_tag2(oc_->oformat->codec_tag, in->codec_id, &tag))
            out->codec_tag = in->codec_tag;
        else
            out->codec_tag = 0;
        // The muxer may still change the time base when the header is written; copyPacket rescales
        // to whatever ost has by then.
        os.ost->time_base = os.ist->time_base;
        os.ost->avg_frame_rate = os.ist->avg_frame_rate;
        os.ost->r_frame_rate = os.ist->r_frame_rate;
        os.ost->sample_aspect_ratio = os.ist->sample_aspect_ratio;
        if (in->codec_type == AVMEDIA_TYPE_VIDEO && plan_.aspect.num > 0 && in->width > 0 && in->height > 0) {
            // plan_.aspect is a display aspect: SAR = DAR × height / width. For example 16/9 at
            // 720×576 gives 64/45.
            const AVRational sar = av_mul_q(plan_.aspect, AVRational{in->height, in->width});
            os.ost->sample_aspect_ratio = out->sample_aspect_ratio = sar;
        }
        return true;
    }

    // Opens the input stream's decoder and capitalises the first letter of its error text for the
    // message.
    bool openDecoder(OutStream& os)
    {
        std::string error;
        os.dec = openStreamDecoder(os.ist, 0, error);
        if (!os.dec) {
            error[0] = char(std::toupper(static_cast<unsigned char>(error[0])));
            return fail(error + ".");
        }
        return true;
    }

    // Applies options shared by video, audio and subtitle encoders. It must run before
    // avcodec_open2, which reads them.
    void applyCommonEncoderOptions(OutStream& os, int strict, uint32_t tag)
    {
        AVCodecContext* enc = os.enc.get();
        // Containers that want codec headers in the stream header get them as extradata instead of
        // in the bitstream.
        if (oc_->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (plan_.qscale >= 0) {
            enc->flags |= AV_CODEC_FLAG_QSCALE;
            // FF_QP2LAMBDA is 118, so a qscale of 2 gives a global quality of 236.
            enc->global_quality = int(FF_QP2LAMBDA * plan_.qscale);
        }
        // INT_MIN leaves the encoder's default strictness, and a tag of 0 leaves its default tag.
        if (strict != INT_MIN) enc->strict_std_compliance = strict;
        if (tag) enc->codec_tag = tag;
        // A negative thread count in the plan becomes 0, which lets libavcodec choose.
        enc->thread_count = plan_.threads >= 0 ? plan_.threads : 0;
    }

    bool openEncoder(OutStream& os)
    {
        int ret = avcodec_open2(os.enc.get(), os.choice.encoder, nullptr);
        if (ret < 0)
            return fail(std::string("Cannot open the encoder ") + os.choice.encoder->name + ": " + errorText(ret));
        // The parameters are taken after opening, so they include the extradata and settings that
        // the encoder fixed.
        ret = avcodec_parameters_from_context(os.ost->codecpar, os.enc.get());
        if (ret < 0) return fail("Cannot describe the encoded stream: " + errorText(ret));
        // This is only a request to the muxer, which may pick another time base when the header is
        // written.
        os.ost->time_base = os.enc->time_base;
        if (os.enc->codec_type == AVMEDIA_TYPE_VIDEO) {
            os.ost->avg_frame_rate = os.enc->framerate;
            os.ost->sample_aspect_ratio = os.enc->sample_aspect_ratio;
        }
        return true;
    }

    // The decoder is opened first because the audio and subtitle set-up read its rate, format,
    // layout and header. Every type other than video and audio goes the subtitle way.
    bool setUpEncode(OutStream& os)
    {
        if (!openDecoder(os)) return false;
        os.enc.reset(avcodec_alloc_context3(os.choice.encoder));
        if (!os.enc.get()) return fail("Out of memory.");
        switch (os.choice.type) {
        case AVMEDIA_TYPE_VIDEO: return setUpVideo(os);
        case AVMEDIA_TYPE_AUDIO: return setUpAudio(os);
        default: return setUpSubtitle(os);
        }
    }

    // --- video --------------------------------------------------------------------------------

    AVRational chooseFrameRate(OutStream& os)
    {
        // Order of preference: the plan's rate, then the rate guessed from the container, then
        // 25/1.
        AVRational rate = plan_.frameRate;
        if (rate.num <= 0) rate = av_guess_frame_rate(os.in->ctx.get(), os.ist, nullptr);
        if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
        // An encoder with a fixed list gets the nearest listed rate, with a warning whenever that
        // differs from the wanted one.
        if (const AVRational* supported = os.choice.encoder->supported_framerates) {
            const int idx = av_find_nearest_q_idx(rate, supported);
            if (av_cmp_q(supported[idx], rate) != 0) {
                logf(AV_LOG_WARNING, "The frame rate %s is not supported by %s; using %s instead.",
                     rationalText(rate).c_str(), os.choice.encoder->name, rationalText(supported[idx]).c_str());
                rate = supported[idx];
            }
        }
        // Some encoders take time bases only up to 16 bits.
        av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
        // Rates whose terms are already below 65536, such as 30000/1001, pass unchanged.
        return rate;
    }

    // A named format in the plan wins. Otherwise the input's format is kept when the encoder lists
    // it or lists nothing, and else libavcodec picks the listed format that loses least. An
    // unknown name gives AV_PIX_FMT_NONE, and then no format filter is added.
    AVPixelFormat choosePixelFormat(const OutStream& os, AVPixelFormat input) const
    {
        if (!plan_.pixelFormat.empty()) return av_get_pix_fmt(plan_.pixelFormat.c_str());
        const AVPixelFormat* list = os.choice.encoder->pix_fmts;
        if (!list) return input;
        for (const AVPixelFormat* p = list; *p != AV_PIX_FMT_NONE; ++p)
            if (*p == input) return input;
        return avcodec_find_best_pix_fmt_of_list(list, input, 0, nullptr);
    }

    // Builds the filter chain: the user's filters, then fps, trim, the plan's scale, a pinned
    // scale and a pinned format. Trim follows fps, so the cut is measured on the constant-rate
    // output. Example: rate 25/1, a 10 s limit and yuv420p give
    // "fps=fps=25/1,trim=duration=10.000000,format=pix_fmts=yuv420p". An empty chain becomes the
    // pass-through "null" filter.
    std::string videoFilterSpec(const OutStream& os, int pinWidth, int pinHeight, AVPixelFormat pinFormat) const
    {
        std::string spec = plan_.videoFilter;
        auto add = [&](const std::string& f) { spec += (spec.empty() ? "" : ",") + f; };
        if (os.constantRate) add("fps=fps=" + rationalText(os.frameRate));
        if (plan_.durationUs >= 0) add(textf("trim=duration=%.6f", plan_.durationUs / 1e6));
        if (plan_.width > 0 && plan_.height > 0) add(textf("scale=%d:%d", plan_.width, plan_.height));
        if (pinWidth > 0) add(textf("scale=%d:%d", pinWidth, pinHeight));
        if (pinFormat != AV_PIX_FMT_NONE) add(std::string("format=pix_fmts=") + av_get_pix_fmt_name(pinFormat));
        return spec.empty() ? "null" : spec;
    }

    // Builds a new graph for the stream, replacing any old one, with source "in" and sink "out"
    // linked through the parsed spec. Any failure along the way ends in one message that names the
    // spec.
    bool buildGraph(OutStream& os, const std::string& sourceName, const std::string& sourceArgs,
                    const std::string& sinkName, const std::string& spec)
    {
        os.src = os.sink = nullptr;
        os.graph.reset(avfilter_graph_alloc());
        if (!os.graph) return fail("Out of memory.");
        int ret = avfilter_graph_create_filter(&os.src, avfilter_get_by_name(sourceName.c_str()), "in",
                                               sourceArgs.c_str(), nullptr, os.graph.get());
        if (ret >= 0)
            ret = avfilter_graph_create_filter(&os.sink, avfilter_get_by_name(sinkName.c_str()), "out",
                                               nullptr, nullptr, os.graph.get());
        FilterEnds ends;
        // The source's open output is labelled "in" and the sink's open input "out", so the spec's
        // unlabelled ends attach to them. FilterEnds holds the lists while parsing.
        ends.outputs = avfilter_inout_alloc();
        ends.inputs = avfilter_inout_alloc();
        if (!ends.outputs || !ends.inputs) ret = AVERROR(ENOMEM);
        if (ret >= 0) {
            ends.outputs->name = av_strdup("in");
            ends.outputs->filter_ctx = os.src;
            ends.inputs->name = av_strdup("out");
            ends.inputs->filter_ctx = os.sink;
            ret = avfilter_graph_parse_ptr(os.graph.get(), spec.c_str(), &ends.inputs, &ends.outputs, nullptr);
        }
        // Configuring fixes the sink's size, format and aspect, which setUpVideo then reads for
        // the encoder.
        if (ret >= 0) ret = avfilter_graph_config(os.graph.get(), nullptr);
        if (ret < 0) return fail("Cannot set up the filters '" + spec + "': " + errorText(ret));
        return true;
    }

    bool buildVideoGraph(OutStream& os, int pinWidth, int pinHeight, AVPixelFormat pinFormat)
    {
        const AVRational tb = os.ist->time_base;
        // An unknown aspect is passed as 0/1 so the buffer source accepts it.
        const AVRational sar = os.inSar.num > 0 ? os.inSar : AVRational{0, 1};
        const std::string args = textf("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                                       os.inWidth, os.inHeight, int(os.inFormat), tb.num, tb.den, sar.num, sar.den);
        return buildGraph(os, "buffer", args, "buffersink", videoFilterSpec(os, pinWidth, pinHeight, pinFormat));
    }

    // A given bit rate outside a target's range would make the encoder refuse to start (the
    // ffmpeg program fails so on "-b:v 2000k -target pal-vcd"): it is brought into the range.
    int64_t videoBitRateWithinLimits() const
    {
        int64_t rate = plan_.videoBitRate;
        // Example: a bit rate of 2,000,000 with a maximum of 1,150,000 becomes 1,150,000.
        if (plan_.maxRate > 0 && rate > plan_.maxRate) rate = plan_.maxRate;
        if (plan_.minRate > 0 && rate < plan_.minRate) rate = plan_.minRate;
        if (rate != plan_.videoBitRate)
            logf(AV_LOG_WARNING, "The video bit rate %lld is outside the target's range; using %lld.",
                 (long long)plan_.videoBitRate, (long long)rate);
        return rate;
    }

    // The graph is built before the encoder is set up, because the encoder's size, pixel format
    // and default aspect come from the configured sink.
    bool setUpVideo(OutStream& os)
    {
        const AVCodecParameters* p = os.ist->codecpar;
        os.inWidth = p->width;
        os.inHeight = p->height;
        // A stream without a known pixel format is treated as yuv420p.
        os.inFormat = p->format != AV_PIX_FMT_NONE ? AVPixelFormat(p->format) : AV_PIX_FMT_YUV420P;
        // The stream's aspect ratio wins over the codec's when it is set.
        os.inSar = os.ist->sample_aspect_ratio.num ? os.ist->sample_aspect_ratio : p->sample_aspect_ratio;
        os.frameRate = chooseFrameRate(os);
        os.constantRate = plan_.frameRate.num > 0 || !(oc_->oformat->flags & AVFMT_VARIABLE_FPS);
        if (!buildVideoGraph(os, 0, 0, choosePixelFormat(os, os.inFormat))) return false;
        // The hook runs only when both the caller supplies one and the setup asks for it. It is
        // given the graph source's shape and the input time base.
        if (hooks_.videoHook && setup_.hook)
            os.hook = std::make_unique<HookPipeline>(hooks_.videoHook, os.inFormat, os.inWidth, os.inHeight,
                                                     os.ist->time_base, hooks_.videoReach);
        AVCodecContext* enc = os.enc.get();
        enc->width = av_buffersink_get_w(os.sink);
        enc->height = av_buffersink_get_h(os.sink);
        enc->pix_fmt = AVPixelFormat(av_buffersink_get_format(os.sink));
        enc->framerate = os.frameRate;
        // One tick per picture, so encode's check against lastEncodedPts drops a second picture on
        // the same tick.
        enc->time_base = av_inv_q(os.frameRate);
        // A display aspect in the plan is turned into a sample aspect for the final output size;
        // otherwise the graph's aspect is used.
        enc->sample_aspect_ratio = plan_.aspect.num > 0
                                       ? av_mul_q(plan_.aspect, AVRational{enc->height, enc->width})
                                       : av_buffersink_get_sample_aspect_ratio(os.sink);
        if (plan_.videoBitRate >= 0) enc->bit_rate = videoBitRateWithinLimits();
        // Negative plan values mean "unset" and leave the encoder's defaults.
        if (plan_.maxRate >= 0) enc->rc_max_rate = plan_.maxRate;
        if (plan_.minRate >= 0) enc->rc_min_rate = plan_.minRate;
        if (plan_.bufSize >= 0) enc->rc_buffer_size = int(plan_.bufSize);
        if (plan_.gopSize > 0) enc->gop_size = plan_.gopSize;
        applyCommonEncoderOptions(os, plan_.videoStrict, plan_.videoTag);
        return openEncoder(os);
    }

    // A new reference to the converted picture with the decoded picture's properties; the
    // converted memory is reused once the filters and the encoder let go of it.
    AVFrame* handOver(AVFrame* converted, const AVFrame* decoded)
    {
        // scratch_ is shared by all streams; the reference it held is dropped here, and the graph
        // keeps its own.
        av_frame_unref(scratch_.get());
        if (av_frame_ref(scratch_.get(), converted) < 0 || av_frame_copy_props(scratch_.get(), decoded) < 0)
            return nullptr;
        return scratch_.get();
    }

    // Brings a decoded picture to what the graph's source expects.
    AVFrame* prepareVideoFrame(OutStream& os, AVFrame* frame)
    {
        // Pictures that changed size or format mid-stream are converted back to the first shape,
        // so the graph never needs rebuilding. For example, 704×576 pictures in a 720×576 stream
        // are scaled to 720×576.
        const bool sameShape = frame->width == os.inWidth && frame->height == os.inHeight && frame->format == os.inFormat;
        if (sameShape) return frame;
        if (!os.fit.convert(frame, converted_.get(), os.inFormat, os.inWidth, os.inHeight)) return nullptr;
        return handOver(converted_.get(), frame);
    }

    // Hooked pictures come back from the hook thread in order; feed those that are ready (all
    // of them when wait is set) to the filters.
    bool feedHooked(OutStream& os, bool wait)
    {
        // Frames are added without AV_BUFFERSRC_FLAG_KEEP_REF, so the graph takes the popped
        // frame's reference. pop returns null when no picture is ready.
        while (FramePtr hooked = os.hook->pop(wait)) {
            noteVideoFed(os, hooked.get());
            const int ret = av_buffersrc_add_frame_flags(os.src, hooked.get(), 0);
            if (ret < 0) return fail(std::string("Filtering failed: ") + errorText(ret));
            if (!pullFiltered(os)) return false;
        }
        // A failure in the hook thread is checked only after the ready pictures have been fed.
        if (os.hook->failed()) return fail("Cannot convert a picture for the hook.");
        return true;
    }

    // --- audio --------------------------------------------------------------------------------

    int chooseSampleRate(const OutStream& os) const
    {
        // Example: 22050 wanted with {44100, 48000, 32000} listed gives 32000, the nearest. On
        // equal distance the earlier entry is kept.
        int rate = plan_.sampleRate > 0 ? plan_.sampleRate : os.dec->sample_rate;
        if (const int* list = os.choice.encoder->supported_samplerates) {
            int best = list[0];
            for (const int* r = list; *r; ++r) {
                if (*r == rate) return rate;
                if (std::abs(*r - rate) < std::abs(best - rate)) best = *r;
            }
            logf(AV_LOG_WARNING, "The sample rate %d is not supported by %s; using %d instead.", rate,
                 os.choice.encoder->name, best);
            rate = best;
        }
        return rate;
    }

    // An unsupported input format is replaced by the first listed format, not by the closest one,
    // and only an info line is logged.
    AVSampleFormat chooseSampleFormat(const OutStream& os) const
    {
        const AVSampleFormat input = os.dec->sample_fmt;
        const AVSampleFormat* list = os.choice.encoder->sample_fmts;
        if (!list) return input;
        for (const AVSampleFormat* f = list; *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == input) return input;
        logf(AV_LOG_INFO, "The sample format %s is not supported by %s; using %s instead.",
             av_get_sample_fmt_name(input) ?: "none", os.choice.encoder->name, av_get_sample_fmt_name(list[0]));
        return list[0];
    }

    // Writes into the encoder's layout. A channel count from the plan gives that count's default
    // layout, and a native decoder layout is copied; anything else gets its count's default, or
    // stereo when the count is 0. The result is returned as it is when the encoder lists it or
    // lists nothing.
    void chooseLayout(const OutStream& os, AVChannelLayout& layout) const
    {
        const int channels = plan_.channels > 0 ? plan_.channels : os.dec->ch_layout.nb_channels;
        if (plan_.channels <= 0 && os.dec->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
            av_channel_layout_copy(&layout, &os.dec->ch_layout);
        else
            av_channel_layout_default(&layout, channels > 0 ? channels : 2);
        const AVChannelLayout* list = os.choice.encoder->ch_layouts;
        if (!list) return;
        const AVChannelLayout* best = nullptr;
        for (const AVChannelLayout* l = list; l->nb_channels; ++l) {
            if (!av_channel_layout_compare(l, &layout)) return;
            // A listed layout with the same channel count but another order is taken first, and a
            // warning is still logged.
            if (l->nb_channels == layout.nb_channels && !best) best = l;
        }
        // Example: 3 channels against {2, 4} gives 2 channels; 6 channels against {1, 2} gives 2.
        if (!best)  // the supported layout nearest in channel count, fewer preferred
            for (const AVChannelLayout* l = list; l->nb_channels; ++l)
                if (!best || std::abs(l->nb_channels - layout.nb_channels) < std::abs(best->nb_channels - layout.nb_channels) ||
                    (std::abs(l->nb_channels - layout.nb_channels) == std::abs(best->nb_channels - layout.nb_channels) &&
                     l->nb_channels < best->nb_channels))
                    best = l;
        char from[64], to[64];
        av_channel_layout_describe(&layout, from, sizeof from);
        av_channel_layout_describe(best, to, sizeof to);
        logf(AV_LOG_WARNING, "The channel layout %s is not supported by %s; using %s instead.", from,
             os.choice.encoder->name, to);
        av_channel_layout_uninit(&layout);
        av_channel_layout_copy(&layout, best);
    }

    // Builds the audio graph from the decoded shape to the encoder's shape. The source time base
    // is 1/input rate, the unit in which stampDecodedFrame counts.
    bool buildAudioGraph(OutStream& os)
    {
        char layoutName[128];
        av_channel_layout_describe(&os.inLayout, layoutName, sizeof layoutName);
        const std::string args = textf("time_base=1/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s", os.inRate, os.inRate, av_get_sample_fmt_name(os.inSampleFormat), layoutName);
        std::string spec;
        auto add = [&](const std::string& f) { spec += (spec.empty() ? "" : ",") + f; };
        // 256 means unity gain, so 512 gives "volume=2.000000".
        if (plan_.volume != 256) add(textf("volume=%.6f", plan_.volume / 256.0));
        char encoderLayout[128];
        av_channel_layout_describe(&os.enc->ch_layout, encoderLayout, sizeof encoderLayout);
        add(textf("aformat=sample_fmts=%s:sample_rates=%d:channel_layouts=%s",
                  av_get_sample_fmt_name(os.enc->sample_fmt), os.enc->sample_rate, encoderLayout));
        if (plan_.durationUs >= 0) add(textf("atrim=duration=%.6f", plan_.durationUs / 1e6));
        if (!buildGraph(os, "abuffer", args, "abuffersink", spec)) return false;
        // Encoders without variable frame size get exactly frame_size samples per frame from the
        // sink.
        if (os.enc->frame_size > 0 && !(os.choice.encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
            av_buffersink_set_frame_size(os.sink, unsigned(os.enc->frame_size));
        return true;
    }

    // The encoder is opened before the graph is built, because frame_size is known only after
    // avcodec_open2 and buildAudioGraph needs it.
    bool setUpAudio(OutStream& os)
    {
        AVCodecContext* enc = os.enc.get();
        enc->sample_rate = chooseSampleRate(os);
        enc->sample_fmt = chooseSampleFormat(os);
        chooseLayout(os, enc->ch_layout);
        enc->time_base = AVRational{1, enc->sample_rate};
        if (plan_.audioBitRate >= 0) enc->bit_rate = plan_.audioBitRate;
        applyCommonEncoderOptions(os, plan_.audioStrict, plan_.audioTag);
        if (!openEncoder(os)) return false;
        os.inRate = os.dec->sample_rate;
        os.inSampleFormat = os.dec->sample_fmt;
        // A layout without channel order is replaced by the default layout for its count, so the
        // source gets a layout name it can parse.
        if (os.dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&os.inLayout, os.dec->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&os.inLayout, &os.dec->ch_layout);
        return buildAudioGraph(os);
    }

    // Only the channel count is compared, not the channel order.
    bool audioFrameMatches(const OutStream& os, const AVFrame* f) const
    {
        return f->sample_rate == os.inRate && f->format == os.inSampleFormat &&
               f->ch_layout.nb_channels == os.inLayout.nb_channels;
    }

    // --- subtitles ----------------------------------------------------------------------------

    bool setUpSubtitle(OutStream& os)
    {
        // Microseconds, the unit of decoded subtitle times, so transcodeSubtitle needs no rescale
        // before encoding.
        AVCodecContext* enc = os.enc.get();
        enc->time_base = AV_TIME_BASE_Q;
        if (os.dec->subtitle_header && os.dec->subtitle_header_size > 0) {
            // One extra zeroed byte leaves the copied header NUL-terminated. The encoder context
            // owns it from here and frees it with the context.
            enc->subtitle_header = static_cast<uint8_t*>(av_mallocz(os.dec->subtitle_header_size + 1));
            memcpy(enc->subtitle_header, os.dec->subtitle_header, os.dec->subtitle_header_size);
            enc->subtitle_header_size = os.dec->subtitle_header_size;
        }
        enc->width = os.dec->width;
        enc->height = os.dec->height;
        applyCommonEncoderOptions(os, INT_MIN, 0);
        return openEncoder(os);
    }

    bool transcodeSubtitle(OutStream& os, AVPacket* packet)
    {
        Subtitle sub;
        int got = 0;
        // Decode errors and packets that yield no subtitle are skipped without failing the job.
        if (avcodec_decode_subtitle2(os.dec.get(), &sub, &got, packet) < 0 || !got) return true;
        std::vector<uint8_t> buffer(1 << 20);
        // sub.pts is in microseconds. Example: 12,500,000 with a start of 2,000,000 gives
        // 10,500,000, which a 10 s limit drops below.
        const int64_t pts = sub.pts != AV_NOPTS_VALUE ? sub.pts - os.in->startUs : 0;
        const int size = avcodec_encode_subtitle(os.enc.get(), buffer.data(), int(buffer.size()), &sub);
        // end_display_time is in milliseconds, hence the factor of 1000.
        const int64_t duration = int64_t(sub.end_display_time) * 1000;
        if (size <= 0) return true;
        if (plan_.durationUs >= 0 && pts >= plan_.durationUs) return true;
        const PacketPtr out = makePacket();
        if (!out || av_new_packet(out.get(), size) < 0) return fail("Out of memory.");
        memcpy(out->data, buffer.data(), size);
        out->pts = out->dts = av_rescale_q(pts, AV_TIME_BASE_Q, os.ost->time_base);
        out->duration = av_rescale_q(duration, AV_TIME_BASE_Q, os.ost->time_base);
        return mux(os, out.get());
    }

    // --- the pipeline -------------------------------------------------------------------------

    bool mux(OutStream& os, AVPacket* packet)
    {
        // Also records the furthest decode time written so far, in microseconds, for progress
        // reports.
        packet->stream_index = os.ost->index;
        const int64_t ts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        if (ts != AV_NOPTS_VALUE)
            currentUs_ = std::max(currentUs_, av_rescale_q(ts, os.ost->time_base, AV_TIME_BASE_Q));
        // The interleaving writer takes the packet's data and leaves the packet blank.
        const int ret = av_interleaved_write_frame(oc_.get(), packet);
        if (ret < 0) return fail("Cannot write to '" + setup_.fileName + "': " + errorText(ret));
        return true;
    }

    // Moves every packet the encoder has ready into the muxer. EAGAIN and EOF both mean that
    // nothing more is ready now.
    bool drainEncoder(OutStream& os)
    {
        for (;;) {
            const int ret = avcodec_receive_packet(os.enc.get(), packet_.get());
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
            if (ret < 0) return fail(std::string("Encoding failed: ") + errorText(ret));
            av_packet_rescale_ts(packet_.get(), os.enc->time_base, os.ost->time_base);
            const bool ok = mux(os, packet_.get());
            av_packet_unref(packet_.get());
            if (!ok) return false;
        }
    }

    bool encode(OutStream& os, AVFrame* frame)
    {
        if (frame) {
            // The sink's time base is converted to the encoder's, which for video is one tick per
            // picture.
            frame->pts = av_rescale_q(frame->pts, av_buffersink_get_time_base(os.sink), os.enc->time_base);
            if (os.choice.type == AVMEDIA_TYPE_VIDEO) {
                // Cleared so the encoder chooses frame types itself instead of taking the
                // decoder's.
                frame->pict_type = AV_PICTURE_TYPE_NONE;
                if (frame->pts <= os.lastEncodedPts) return true;  // two pictures on one tick: keep the first
                os.lastEncodedPts = frame->pts;
            }
        }
        // A null frame flushes the encoder. An EOF from send means it was already flushed, which
        // is not an error.
        const int ret = avcodec_send_frame(os.enc.get(), frame);
        if (ret < 0 && ret != AVERROR_EOF) return fail(std::string("Encoding failed: ") + errorText(ret));
        return drainEncoder(os);
    }

    bool finishStream(OutStream& os)
    {
        if (os.finished) return true;
        os.finished = true;
        // Copied streams have no encoder and subtitle encoders are not flushed; both only get
        // marked finished.
        return !os.enc || os.choice.type == AVMEDIA_TYPE_SUBTITLE || encode(os, nullptr);
    }

    bool pullFiltered(OutStream& os)
    {
        for (;;) {
            const int ret = av_buffersink_get_frame(os.sink, filtered_.get());
            if (ret == AVERROR(EAGAIN)) return true;
            // The graph's end of stream is the signal to flush the encoder.
            if (ret == AVERROR_EOF) return finishStream(os);
            if (ret < 0) return fail(std::string("Filtering failed: ") + errorText(ret));
            const bool ok = encode(os, filtered_.get());
            av_frame_unref(filtered_.get());
            if (!ok) return false;
        }
    }

    // Passes one decoded frame, or the end of input when frame is null, through the stream's
    // filters to the encoder.
    bool filterFrame(OutStream& os, AVFrame* frame)
    {
        if (os.finished) return true;
        if (os.hook) {
            if (!frame) {
                // At the end, every hooked picture is fed before the source is closed.
                return feedHooked(os, true) && endFilterInput(os) && pullFiltered(os);
            }
            os.hook->push(frame);
            return feedHooked(os, false);
        }
        if (!frame) return endFilterInput(os) && pullFiltered(os);
        AVFrame* input = frame;
        if (os.choice.type == AVMEDIA_TYPE_VIDEO) {
            input = prepareVideoFrame(os, frame);
            if (!input) return fail("Cannot convert a picture.");
        } else if (!audioFrameMatches(os, frame)) {
            // The audio changed its shape mid-stream: rebuild the graph; its output stays pinned.
            os.inRate = frame->sample_rate;
            os.inSampleFormat = AVSampleFormat(frame->format);
            av_channel_layout_uninit(&os.inLayout);
            av_channel_layout_copy(&os.inLayout, &frame->ch_layout);
            if (!pullFiltered(os) || !buildAudioGraph(os)) return false;
        }
        noteVideoFed(os, input);
        // KEEP_REF gives the graph its own reference, so receiveDecoded can still unref frame_.
        const int ret = av_buffersrc_add_frame_flags(os.src, input, AV_BUFFERSRC_FLAG_KEEP_REF);
        if (ret < 0) return fail(std::string("Filtering failed: ") + errorText(ret));
        return pullFiltered(os);
    }

    // Tracks where the latest fed picture ends. Example: without a packet duration, 25/1 in a
    // 1/90000 time base gives one picture 3600 ticks long.
    void noteVideoFed(OutStream& os, const AVFrame* frame)
    {
        if (os.choice.type != AVMEDIA_TYPE_VIDEO || frame->pts == AV_NOPTS_VALUE) return;
        int64_t duration = frame->pkt_duration;
        if (duration <= 0) {
            AVRational rate = os.ist->avg_frame_rate.num > 0 ? os.ist->avg_frame_rate : os.ist->r_frame_rate;
            if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
            duration = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), os.ist->time_base));
        }
        const int64_t end = frame->pts + duration;
        if (os.videoEndPts == AV_NOPTS_VALUE || end > os.videoEndPts) os.videoEndPts = end;
    }

    // A constant-rate output ("fps" in the graph) keeps the last picture only when the input is
    // closed at the time that picture ends, not at its start.
    bool endFilterInput(OutStream& os)
    {
        // The buffer source runs in the input time base, so videoEndPts can be used as it is.
        // Audio, or video that never had a stamp, just ends with a null frame.
        const int ret = os.choice.type == AVMEDIA_TYPE_VIDEO && os.videoEndPts != AV_NOPTS_VALUE
                            ? av_buffersrc_close(os.src, os.videoEndPts, AV_BUFFERSRC_FLAG_PUSH)
                            : av_buffersrc_add_frame(os.src, nullptr);
        if (ret < 0 && ret != AVERROR_EOF) return fail(std::string("Filtering failed: ") + errorText(ret));
        return true;
    }

    // Audio times run on by the sample count, in 1/sample rate, as the ffmpeg program counts
    // them: containers such as AVI stamp packets too coarsely for the encoders; only a forward
    // gap of more than half a second in the source moves them.
    void stampDecodedFrame(OutStream& os, AVFrame* frame)
    {
        const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        if (os.choice.type != AVMEDIA_TYPE_AUDIO) {
            // Non-audio frames are shifted to the file start. A stampless frame gets 0 only before
            // anything has been encoded; otherwise it gets no stamp and receiveDecoded drops it.
            frame->pts = ts != AV_NOPTS_VALUE ? ts - os.startTs : (os.lastEncodedPts == INT64_MIN ? 0 : AV_NOPTS_VALUE);
            return;
        }
        const int rate = frame->sample_rate > 0 ? frame->sample_rate : os.inRate;
        // Example: a change from 44100 to 48000 with nextAudioPts 44100 gives 48000, the same
        // moment in the new unit.
        if (os.stampRate > 0 && rate != os.stampRate && os.nextAudioPts != AV_NOPTS_VALUE)
            os.nextAudioPts = av_rescale(os.nextAudioPts, rate, os.stampRate);
        os.stampRate = rate;
        const int64_t sourcePts = ts != AV_NOPTS_VALUE ? av_rescale_q(ts - os.startTs, os.ist->time_base, AVRational{1, rate})
                                                       : AV_NOPTS_VALUE;
        int64_t pts = os.nextAudioPts;
        // Example at 48000 Hz with nextAudioPts 48000: a source stamp of 48100 is within 24000, so
        // the frame gets 48000 and the next 49024; a stamp of 80000 is past 72000, so the count
        // jumps to 80000.
        if (pts == AV_NOPTS_VALUE || (sourcePts != AV_NOPTS_VALUE && sourcePts > pts + rate / 2))
            pts = sourcePts != AV_NOPTS_VALUE ? sourcePts : 0;
        frame->pts = pts;
        os.nextAudioPts = pts + frame->nb_samples;
    }

    bool receiveDecoded(OutStream& os)
    {
        for (;;) {
            const int ret = avcodec_receive_frame(os.dec.get(), frame_.get());
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
            // Decode errors are counted and skipped rather than ending the job.
            if (ret < 0) {
                logf(AV_LOG_WARNING, "Damaged data skipped: %s", errorText(ret).c_str());
                ++damagedPackets_;
                continue;
            }
            stampDecodedFrame(os, frame_.get());
            const bool ok = frame_->pts == AV_NOPTS_VALUE || filterFrame(os, frame_.get());
            av_frame_unref(frame_.get());
            if (!ok) return false;
        }
    }

    // Subtitles take their own decode-and-encode path; other types decode into frames that go on
    // to the filters.
    bool decodePacket(OutStream& os, AVPacket* packet)
    {
        if (os.choice.type == AVMEDIA_TYPE_SUBTITLE) return transcodeSubtitle(os, packet);
        const int ret = avcodec_send_packet(os.dec.get(), packet);
        // A refused packet is counted as damaged, but frames the decoder already holds are still
        // taken.
        if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
            logf(AV_LOG_WARNING, "Damaged packet skipped: %s", errorText(ret).c_str());
            ++damagedPackets_;
        }
        return receiveDecoded(os);
    }

    bool copyPacket(OutStream& os, AVPacket* packet)
    {
        // The key frame test comes before the duration test, so packets before the first key frame
        // never end the stream.
        if (os.choice.type == AVMEDIA_TYPE_VIDEO && !os.sawKeyFrame) {
            if (!(packet->flags & AV_PKT_FLAG_KEY)) return true;
            os.sawKeyFrame = true;
        }
        if (plan_.durationUs >= 0) {
            const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            // The first packet at or past the limit finishes the stream, and later packets for it
            // are then skipped.
            if (ts != AV_NOPTS_VALUE &&
                av_rescale_q(ts - os.startTs, os.ist->time_base, AV_TIME_BASE_Q) >= plan_.durationUs)
                return finishStream(os);
        }
        const PacketPtr out(av_packet_clone(packet));
        if (!out) return fail("Out of memory.");
        if (out->pts != AV_NOPTS_VALUE) out->pts -= os.startTs;
        if (out->dts != AV_NOPTS_VALUE) out->dts -= os.startTs;
        av_packet_rescale_ts(out.get(), os.ist->time_base, os.ost->time_base);
        // The input byte position means nothing in the output file, so it is cleared.
        out->pos = -1;
        return mux(os, out.get());
    }

    bool routePacket(int input, AVPacket* packet)
    {
        // Streams the container added after opening have no route and are ignored.
        if (packet->stream_index >= int(routes_[input].size())) return true;
        for (int index : routes_[input][packet->stream_index]) {
            OutStream& os = *streams_[index];
            if (os.finished) continue;
            if (!(os.choice.copy ? copyPacket(os, packet) : decodePacket(os, packet))) return false;
        }
        return true;
    }

    bool flushInput(int input)
    {
        eof_[input] = true;
        for (auto& os : streams_) {
            if (os->choice.input != input || os->finished) continue;
            // Copied streams and subtitles have nothing buffered to flush.
            if (os->choice.copy || os->choice.type == AVMEDIA_TYPE_SUBTITLE) {
                os->finished = true;
                continue;
            }
            // The decoder hands over what it holds; one already drained has nothing left.
            if (const int ret = avcodec_send_packet(os->dec.get(), nullptr); ret < 0 && ret != AVERROR_EOF)
                return fail(std::string("Decoding failed: ") + errorText(ret));
            // The order is decoder, then filters, then encoder, so that frames held at each stage
            // reach the next before it is closed.
            if (!receiveDecoded(*os) || !filterFrame(*os, nullptr) || !finishStream(*os)) return false;
        }
        return true;
    }

    bool inputNeeded(int input) const
    {
        for (const auto& os : streams_)
            if (os->choice.input == input && !os->finished) return true;
        return false;
    }

    // The input that is furthest behind, so that the streams interleave.
    int pickInput() const
    {
        // Ties go to the lower input index. Returns -1 once every input has ended or no longer
        // feeds an unfinished stream.
        int best = -1;
        for (int i = 0; i < int(inputs_.size()); ++i) {
            if (eof_[i] || !inputNeeded(i)) continue;
            if (best < 0 || lastReadUs_[i] < lastReadUs_[best]) best = i;
        }
        return best;
    }

    void noteReadTime(int input, const AVPacket* packet)
    {
        const int64_t ts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        // Packets without stamps leave the input's last read time where it was.
        if (ts == AV_NOPTS_VALUE) return;
        const AVStream* st = inputs_[input].ctx->streams[packet->stream_index];
        lastReadUs_[input] = av_rescale_q(ts, st->time_base, AV_TIME_BASE_Q);
    }

    bool mainLoop()
    {
        for (;;) {
            // Called once per packet, before the stop check, so a pause holds the loop between
            // packets.
            if (hooks_.pausePoint) hooks_.pausePoint();
            if (stopRequested()) {
                stopped_ = true;
                break;
            }
            const int input = pickInput();
            if (input < 0) break;
            TaskInput& in = inputs_[input];
            // The guard is armed only around the blocking read.
            in.guard->arm(stallTimeoutUs());
            const int ret = av_read_frame(in.ctx.get(), packet_.get());
            in.guard->disarm();
            if (ret == AVERROR(EAGAIN)) {
                // Input not ready yet: wait 5 ms and try the same choice again.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (ret < 0) {
                // A read that fails because of a stop leads to the break on the next pass instead
                // of a flush.
                if (stopRequested()) continue;
                // Errors other than EOF are logged and then treated as the end of that input.
                if (ret != AVERROR_EOF) logf(AV_LOG_WARNING, "%s: reading stopped: %s", in.fileName.c_str(), errorText(ret).c_str());
                if (!flushInput(input)) return false;
                continue;
            }
            noteReadTime(input, packet_.get());
            const bool ok = routePacket(input, packet_.get());
            av_packet_unref(packet_.get());
            if (!ok) return false;
            // Reports the furthest muxed time in microseconds after each packet.
            if (hooks_.progress) hooks_.progress(currentUs_);
        }
        // A stopped task still gets a playable file: the encoders hand over what they hold.
        for (auto& os : streams_)
            if (!finishStream(*os)) return false;
        return true;
    }

    const OutputSetup& setup_;
    const OutputPlan& plan_;
    TranscodeHooks& hooks_;
    std::string error_;
    std::vector<TaskInput> inputs_;
    std::vector<std::vector<std::vector<int>>> routes_;  // input → stream → output streams
    std::vector<std::unique_ptr<OutStream>> streams_;
    std::vector<bool> eof_;
    std::vector<int64_t> lastReadUs_;
    // The context's pb points into file_, and members are destroyed in reverse order, so file_
    // outlives oc_.
    OutputFile file_;  // before the context that writes into it
    OutputContextPtr oc_;
    // Shared by every stream: each is reused after an unref, so one packet or frame is in flight
    // per call chain.
    PacketPtr packet_ = makePacket();
    FramePtr frame_ = makeFrame();
    FramePtr filtered_ = makeFrame();
    FramePtr scratch_ = makeFrame();
    FramePtr converted_ = makeFrame();
    int64_t currentUs_ = 0;
    bool headerWritten_ = false;
    bool stopped_ = false;
    int64_t damagedPackets_ = 0;
};

// Decoders that ran on as many threads as cores before this file leave freed memory in their
// arenas, counted against the process until it is given back. Under the address and thread
// sanitizers malloc is theirs and glibc's arenas were never set up, so there is nothing to trim
// (and trimming them from two encoder threads at once crashes).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizersOwnMalloc = true;
#elif defined(__has_feature)
// Clang reports sanitizers through __has_feature instead of the GCC macros.
constexpr bool kSanitizersOwnMalloc = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitizersOwnMalloc = false;
#endif

void giveBackFreedMemory()
{
    // malloc_trim(0) hands free heap memory back to the system without keeping any padding.
    if constexpr (!kSanitizersOwnMalloc) malloc_trim(0);
}

}  // namespace

// Trims freed memory before each job, then runs one Transcoder once.
TranscodeResult transcode(const std::vector<std::pair<std::string, std::string>>& inputs,
                          std::vector<TaskInput>&& opened, const OutputSetup& setup, TranscodeHooks& hooks)
{
    giveBackFreedMemory();
    Transcoder transcoder(setup, hooks);
    return transcoder.run(inputs, std::move(opened));
}

// Uses the first input's plausible length unless that input is a wave input, capped by the plan's
// limit. Example: 600 s of media with a 60 s limit gives 60,000,000; an unknown length with a
// limit gives the limit; neither gives 0.
int64_t expectedDuration(const std::vector<TaskInput>& inputs, const OutputSetup& setup)
{
    int64_t total = 0;
    if (!inputs.empty() && inputs[0].ctx && !inputs[0].wave)
        total = std::max<int64_t>(0, plausibleDurationUs(inputs[0].ctx.get(), inputs[0].fileName));
    if (setup.plan.durationUs >= 0 && (total <= 0 || setup.plan.durationUs < total)) total = setup.plan.durationUs;
    return total;
}

}  // namespace qv::engine
