/*
 * Opens a task's inputs, then checks and completes the plan of its output. openTaskInput parses
 * the input options and opens either a file through the input's interrupt guard or, for the
 * "waveinput" format, a raw PCM demuxer whose reads are served by a wave input adapter.
 * prepareOutput parses the output options, picks the container, checks the filter graph and pixel
 * format, and chooses the streams, either by the -map selectors or as ffmpeg chooses by default.
 * It then gives each stream an encoder or marks it for stream copy. Each step reports failure as
 * false with a message in error, and prepareOutput stops at the first one.
 */
#include "engine/TaskSetup.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/pixdesc.h>
#include <libavutil/channel_layout.h>
}

#include <cstdlib>
#include <cstring>
#include <utility>

namespace qv::engine {
namespace {

// Read callback of the wave input's I/O context, with the WaveSource as opaque. A check run fills
// the buffer with zeros and never calls the adapter. Otherwise it records in info the buffer size,
// a packet count and the time stamp of the next byte, then lets the adapter fill the buffer. A
// result of zero or less ends the stream.
int readWave(void* opaque, uint8_t* buffer, int size)
{
    auto* wave = static_cast<WaveSource*>(opaque);
    if (wave->dryRun) {
        std::memset(buffer, 0, size_t(size));
        return size;
    }
    TWaveReadInfo& info = wave->info;
    // Bytes per sample frame: for s16 stereo, 16 / 8 * 2 = 4.
    const int64_t frameBytes = int64_t(info.BitsPerSample / 8) * info.Channels;
    info.BufferSize = size;
    info.PacketCount += 1;
    // Microseconds at the first byte not yet delivered, counted in whole frames. For example,
    // 176400 bytes of s16 stereo at 44100 Hz give 176400 / 4 = 44100 frames, and 44100 * 1000000 /
    // 44100 = 1000000. A zero frame size or rate gives 0 instead of dividing by zero.
    info.PacketPTS = frameBytes > 0 && info.SampleRate > 0
                         ? info.BytesDelivered / frameBytes * 1'000'000 / info.SampleRate : 0;
    const int written = readWaveAdapter(wave->identity, buffer, info);
    if (written <= 0) return AVERROR_EOF;
    // Only the bytes that fit the buffer are counted, so BytesDelivered and the later time stamps
    // follow what the demuxer actually received.
    const int n = std::min(written, size);
    info.BytesDelivered += n;
    return n;
}

// The file name must be the decimal identity of an existing adapter. strtoll leaves end at the
// first character it did not read, so trailing text is rejected. An empty name is rejected on its
// own, because strtoll would parse it as 0 with end already at the terminator.
bool openWaveInput(TaskInput& input, std::string& error, bool forRun)
{
    char* end = nullptr;
    const long long identity = std::strtoll(input.fileName.c_str(), &end, 10);
    if (input.fileName.empty() || *end || !waveAdapterExists(identity)) {
        error = "No wave input adapter with the identity '" + input.fileName + "'.";
        return false;
    }
    const InputPlan& plan = input.plan;
    // The demuxer and BitsPerSample must agree, since readWave derives the frame size from
    // BitsPerSample. "u8" maps to u8 and 8 bits, "s32" to s32le and 32 bits, and anything else,
    // including an empty format, to s16le and 16 bits.
    const char* demuxer = plan.sampleFormat == "u8" ? "u8" : plan.sampleFormat == "s32" ? "s32le" : "s16le";
    input.wave = std::make_unique<WaveSource>();
    WaveSource& wave = *input.wave;
    wave.identity = identity;
    wave.dryRun = !forRun;
    wave.info.SampleRate = plan.sampleRate;
    wave.info.Channels = plan.channels;
    wave.info.BitsPerSample = plan.sampleFormat == "u8" ? 8 : plan.sampleFormat == "s32" ? 32 : 16;
    constexpr int kBufferSize = 4096;
    // A 4096-byte read-only context with a read callback only. Its opaque pointer is the
    // WaveSource, which stays at one address because TaskInput holds it through a unique_ptr, so
    // moving the TaskInput does not invalidate it.
    wave.avio = makeIoContext(kBufferSize, false, &wave, readWave, nullptr, nullptr);
    if (!wave.avio) {
        error = "Out of memory.";
        return false;
    }
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) {
        error = "Out of memory.";
        return false;
    }
    ctx->pb = wave.avio.get();
    // This flag marks pb as the caller's own, so closing the input leaves the I/O context to
    // WaveSource.
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    Dictionary options;
    // Raw PCM carries no header, so the rate and the default layout for the channel count (2 gives
    // "stereo") are passed to the demuxer as options.
    av_dict_set_int(options.ref(), "sample_rate", plan.sampleRate, 0);
    AVChannelLayout layout;
    av_channel_layout_default(&layout, plan.channels);
    char layoutName[64];
    av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
    av_dict_set(options.ref(), "ch_layout", layoutName, 0);
    // On failure the context is freed by the call.
    const int ret = avformat_open_input(&ctx, nullptr, av_find_input_format(demuxer), options.ref());
    // On failure the call also sets ctx to null, so the reset then holds nothing.
    input.ctx.reset(ctx);
    if (ret < 0) {
        error = "Cannot open the wave input: " + errorText(ret);
        return false;
    }
    return true;
}

// Null both when no encoder has that name and when the named encoder is of another media type, for
// example an audio encoder given for video.
const AVCodec* findEncoderOfType(const std::string& name, AVMediaType type)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    return codec && codec->type == type ? codec : nullptr;
}

// The container's own default encoder; when the build lacks it (3GP's AMR-NB here), the first
// available encoder the container accepts, with a log line.
const AVCodec* defaultEncoder(const AVOutputFormat* format, const std::string& fileName, AVMediaType type)
{
    // The container's default codec id for this type, which may depend on the file name's
    // extension.
    const AVCodecID id = av_guess_codec(format, nullptr, fileName.c_str(), nullptr, type);
    if (id == AV_CODEC_ID_NONE) return nullptr;
    if (const AVCodec* codec = avcodec_find_encoder(id)) return codec;
    static const char* const videoChoices[] = {"libx264", "mpeg4", "h263", "mpeg2video", "mpeg1video", "libvpx", "mjpeg"};
    static const char* const audioChoices[] = {"aac", "libmp3lame", "ac3", "mp2", "libopus", "libvorbis", "pcm_s16le"};
    const auto& choices = type == AVMEDIA_TYPE_VIDEO ? videoChoices : audioChoices;
    for (const char* name : choices) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        // A candidate is taken only when avformat_query_codec returns 1. The list order is the
        // order of preference, and candidates missing from the build are skipped.
        if (codec && avformat_query_codec(format, codec->id, FF_COMPLIANCE_NORMAL) == 1) {
            logf(AV_LOG_WARNING, "No encoder for the default %s codec %s of '%s'; using %s instead.",
                 av_get_media_type_string(type), avcodec_get_name(id), format->name, codec->name);
            return codec;
        }
    }
    return nullptr;
}

// True only when both codecs are text subtitles or both are bitmap subtitles. An id without a
// descriptor gives false.
bool subtitleKindsMatch(AVCodecID from, AVCodecID to)
{
    const AVCodecDescriptor* a = avcodec_descriptor_get(from);
    const AVCodecDescriptor* b = avcodec_descriptor_get(to);
    return a && b && (a->props & b->props & (AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB));
}

// Streams chosen without -map, as the ffmpeg program chooses them: the video of the largest
// picture, the audio with the most channels, the first subtitle stream.
void chooseDefaultStreams(const std::vector<TaskInput>& inputs, const OutputPlan& plan,
                          const AVOutputFormat* format, std::vector<StreamChoice>& out)
{
    // Ties keep the first stream met, counting inputs and then their streams in order. The score
    // starts at -1, so a stream scoring 0, such as one of unknown size, can still be chosen.
    // Attached pictures (cover art) are never chosen.
    auto best = [&](AVMediaType type, auto score) {
        StreamChoice choice;
        int64_t bestScore = -1;
        for (size_t i = 0; i < inputs.size(); ++i)
            for (unsigned s = 0; s < inputs[i].ctx->nb_streams; ++s) {
                const AVStream* st = inputs[i].ctx->streams[s];
                if (st->codecpar->codec_type != type || (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
                const int64_t value = score(st->codecpar);
                if (value > bestScore) {
                    bestScore = value;
                    choice = StreamChoice{int(i), int(s), type};
                }
            }
        if (bestScore >= 0) out.push_back(choice);
    };
    // Only when the container has a default codec of that type, so an audio-only container gets no
    // video stream.
    if (!plan.noVideo && format->video_codec != AV_CODEC_ID_NONE)
        best(AVMEDIA_TYPE_VIDEO, [](const AVCodecParameters* p) { return int64_t(p->width) * p->height; });
    if (!plan.noAudio && format->audio_codec != AV_CODEC_ID_NONE)
        best(AVMEDIA_TYPE_AUDIO, [](const AVCodecParameters* p) { return int64_t(p->ch_layout.nb_channels); });
    if (plan.noSubtitle) return;
    // The target subtitle codec is the named encoder's id or, without a name, the container's
    // default. With "copy" it is the container default, but neither the check nor the kind match
    // below uses it.
    const AVCodecID subtitleId = !plan.subtitleCodec.empty() && plan.subtitleCodec != "copy"
                                     ? [&] { auto* c = findEncoderOfType(plan.subtitleCodec, AVMEDIA_TYPE_SUBTITLE);
                                             return c ? c->id : AV_CODEC_ID_NONE; }()
                                     : format->subtitle_codec;
    if (plan.subtitleCodec != "copy" && (subtitleId == AV_CODEC_ID_NONE || !avcodec_find_encoder(subtitleId))) return;
    // Only the first subtitle stream of all the inputs is considered. The loop returns after it
    // whether or not it matched, so a first stream of the wrong kind means no subtitle at all.
    for (size_t i = 0; i < inputs.size(); ++i)
        for (unsigned s = 0; s < inputs[i].ctx->nb_streams; ++s) {
            const AVCodecParameters* p = inputs[i].ctx->streams[s]->codecpar;
            if (p->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
            if (plan.subtitleCodec == "copy" || subtitleKindsMatch(p->codec_id, subtitleId))
                out.push_back(StreamChoice{int(i), int(s), AVMEDIA_TYPE_SUBTITLE});
            return;
        }
}

bool chooseMappedStreams(const std::vector<TaskInput>& inputs, const OutputPlan& plan,
                         std::vector<StreamChoice>& out, std::string& error)
{
    for (const StreamSelector& map : plan.maps) {
        if (map.input >= int(inputs.size())) {
            error = "Invalid input file index: " + std::to_string(map.input) + ".";
            return false;
        }
        const AVFormatContext* ctx = inputs[map.input].ctx.get();
        int matched = 0, nthOfType = 0;
        for (unsigned s = 0; s < ctx->nb_streams; ++s) {
            const AVMediaType type = ctx->streams[s]->codecpar->codec_type;
            // Streams that are not video, audio or subtitle get '?', which no selector type
            // equals.
            const char letter = type == AVMEDIA_TYPE_VIDEO ? 'v' : type == AVMEDIA_TYPE_AUDIO ? 'a'
                              : type == AVMEDIA_TYPE_SUBTITLE ? 's' : '?';
            if (map.type && letter != map.type) continue;
            // With a type, the number counts only streams of that type, so "0:a:1" is the second
            // audio stream. Without a type, it is the stream's own index.
            const int number = map.type ? nthOfType++ : int(s);
            if (map.stream >= 0 && number != map.stream) continue;
            // Data and other streams are never output. Because this test comes after the number
            // test, a selector naming such a stream matches nothing and fails below.
            if (letter == '?') continue;
            // A type disabled in the plan counts as matched without being output, so a selector
            // combined with a disabled type is not an error.
            if ((letter == 'v' && plan.noVideo) || (letter == 'a' && plan.noAudio) || (letter == 's' && plan.noSubtitle)) {
                ++matched;
                continue;
            }
            out.push_back(StreamChoice{map.input, int(s), type});
            ++matched;
        }
        if (!matched) {
            error = "Stream map '" + std::to_string(map.input) + ":" +
                    (map.stream >= 0 ? std::to_string(map.stream) : std::string(1, map.type)) +
                    "' matches no streams.";
            return false;
        }
    }
    return true;
}

bool chooseCodec(StreamChoice& choice, const OutputPlan& plan, const AVOutputFormat* format,
                 const std::string& fileName, std::string& error)
{
    // The codec option for the stream's type decides: "copy" means stream copy with no encoder, a
    // name must exist with that type, and no name falls back to the container's default.
    const std::string& name = choice.type == AVMEDIA_TYPE_VIDEO ? plan.videoCodec
                            : choice.type == AVMEDIA_TYPE_AUDIO ? plan.audioCodec : plan.subtitleCodec;
    if (name == "copy") {
        choice.copy = true;
        return true;
    }
    if (!name.empty()) {
        choice.encoder = findEncoderOfType(name, choice.type);
        if (!choice.encoder) {
            error = "Unknown encoder '" + name + "': this build has no such " +
                    av_get_media_type_string(choice.type) + " encoder.";
            return false;
        }
        return true;
    }
    if (choice.type == AVMEDIA_TYPE_SUBTITLE) {
        // Subtitles have no fallback list: without an encoder for the container's subtitle codec
        // the stream fails.
        choice.encoder = avcodec_find_encoder(format->subtitle_codec);
    } else {
        choice.encoder = defaultEncoder(format, fileName, choice.type);
    }
    if (!choice.encoder) {
        error = std::string("No ") + av_get_media_type_string(choice.type) + " encoder available for '" +
                format->name + "'.";
        return false;
    }
    return true;
}

// The graph text is parsed into a throwaway graph, which catches syntax errors and unknown filter
// names early. The graph is not configured, so links and formats are not checked here. A failed
// allocation is reported as ENOMEM.
bool checkVideoFilter(const std::string& filter, std::string& error)
{
    const FilterGraphPtr graph(avfilter_graph_alloc());
    FilterEnds ends;
    const int ret = graph ? avfilter_graph_parse2(graph.get(), filter.c_str(), &ends.inputs, &ends.outputs)
                          : AVERROR(ENOMEM);
    if (ret < 0) error = "Invalid filter graph '" + filter + "': " + errorText(ret);
    return ret >= 0;
}

}  // namespace

TaskInput& TaskInput::operator=(TaskInput&& other) noexcept
{
    if (this == &other) return *this;
    ctx.reset();  // before the guard and the wave source it reads through
    fileName = std::move(other.fileName);
    plan = std::move(other.plan);
    guard = std::move(other.guard);
    wave = std::move(other.wave);
    // ctx is moved last, so by then this object already holds the guard and wave source that the
    // context reads through.
    ctx = std::move(other.ctx);
    startUs = other.startUs;
    return *this;
}

bool openTaskInput(const std::string& fileName, const std::string& options, TaskInput& input,
                   std::string& error, bool forRun)
{
    input.fileName = fileName;
    if (!parseInputOptions(options, input.plan, error)) return false;
    if (input.plan.format == "waveinput") {
        if (!openWaveInput(input, error, forRun)) return false;
    } else {
        const AVInputFormat* forced = nullptr;
        if (!input.plan.format.empty() && !(forced = av_find_input_format(input.plan.format.c_str()))) {
            error = "Unknown input format '" + input.plan.format + "'.";
            return false;
        }
        AVFormatContext* ctx = nullptr;
        const int ret = openInputGuarded(&ctx, fileName, forced, nullptr, *input.guard);
        // input takes ownership of whatever the call left in ctx before the result is checked.
        input.ctx.reset(ctx);
        if (ret < 0) {
            error = "Cannot open file '" + fileName + "': " + errorText(ret);
            return false;
        }
    }
    // The container's start in AV_TIME_BASE units (microseconds), or 0 when the container reports
    // none.
    input.startUs = input.ctx->start_time != AV_NOPTS_VALUE ? input.ctx->start_time : 0;
    return true;
}

bool prepareOutput(const std::vector<TaskInput>& inputs, const std::string& fileName,
                   const TOutputOptions& options, OutputSetup& setup, std::string& error)
{
    setup.fileName = fileName;
    setup.hook = options.VideoInputHook;
    if (!parseOutputOptions(options.Options, setup.plan, error)) return false;
    const OutputPlan& plan = setup.plan;
    // An explicit format name wins; otherwise the container is guessed from the file name.
    setup.format = av_guess_format(plan.format.empty() ? nullptr : plan.format.c_str(),
                                   plan.format.empty() ? fileName.c_str() : nullptr, nullptr);
    if (!setup.format) {
        error = plan.format.empty() ? "Unable to find a suitable output format for '" + fileName + "'."
                                    : "Unknown output format '" + plan.format + "'.";
        return false;
    }
    if (inputs.empty()) {
        error = "The task has no input.";
        return false;
    }
    if (!plan.videoFilter.empty() && !checkVideoFilter(plan.videoFilter, error)) return false;
    if (!plan.pixelFormat.empty() && av_get_pix_fmt(plan.pixelFormat.c_str()) == AV_PIX_FMT_NONE) {
        error = "Unknown pixel format '" + plan.pixelFormat + "'.";
        return false;
    }
    // Cleared so that a reused setup keeps none of an earlier run's choices.
    setup.streams.clear();
    if (plan.maps.empty()) {
        chooseDefaultStreams(inputs, plan, setup.format, setup.streams);
    } else if (!chooseMappedStreams(inputs, plan, setup.streams, error)) {
        return false;
    }
    // This happens, for example, when every type is disabled or the container has no default codec
    // for the streams present.
    if (setup.streams.empty()) {
        error = "Output file '" + fileName + "' does not contain any stream.";
        return false;
    }
    // Codecs are chosen per stream in order, and the first failure stops the loop, leaving earlier
    // choices filled in.
    for (StreamChoice& choice : setup.streams)
        if (!chooseCodec(choice, plan, setup.format, fileName, error)) return false;
    return true;
}

}  // namespace qv::engine
