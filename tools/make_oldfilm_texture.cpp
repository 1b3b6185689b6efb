// Writes the old-film texture: two seconds of film grain, flicker, dust and hairs as a small
// MPEG-4 video in an AVI file. The picture is made here; FFmpeg only encodes and stores it.
// The same output every time: fixed seed, bit-exact encoder and muxer.
//
//   make_oldfilm_texture <output file>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 480, kHeight = 360, kFps = 24, kFrames = 48;

class Random {
public:
    explicit Random(uint64_t seed) : s_(seed) {}
    // Each call adds a fixed constant to the state and mixes the sum with shifts and multiplies,
    // so the seed fixes the whole sequence.
    uint64_t next()
    {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    double gaussian() { return uniform() + uniform() + uniform() + uniform() - 2.0; }  // ~N(0, 1/3)

private:
    uint64_t s_;
};

// One frame as brightness factors 0..1 (1 leaves the picture as it is under a multiply).
class FilmFrame {
public:
    FilmFrame() : v_(size_t(kWidth) * kHeight, 1.0) {}
    double& at(int x, int y) { return v_[size_t(y) * kWidth + size_t(x)]; }

    void darkenDisc(double cx, double cy, double radius, double factor)
    {
        // The box is padded by one pixel for the soft edge and clipped to the frame; a disc wholly
        // outside the frame gives an empty range.
        const int x0 = std::max(0, int(cx - radius - 1)), x1 = std::min(kWidth - 1, int(cx + radius + 1));
        const int y0 = std::max(0, int(cy - radius - 1)), y1 = std::min(kHeight - 1, int(cy + radius + 1));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double d = std::hypot(x - cx, y - cy);
                // Pixels within radius-0.5 of the centre are fully covered and pixels beyond
                // radius+0.5 not at all: radius 1 at distance 1.2 gives cover 0.3.
                const double cover = std::clamp(radius + 0.5 - d, 0.0, 1.0);  // soft edge
                // Blends the multiplier from 1 towards factor, so overlapping discs darken
                // further; cover 0.3 with factor 0.5 scales the pixel by 0.85.
                at(x, y) *= 1.0 - cover * (1.0 - factor);
            }
    }

    std::vector<double> v_;
};

// Assigns each pixel rather than multiplying, so it must run before dust and hair, or it would
// erase them.
void addGrainFlickerAndVignette(FilmFrame& f, Random& rnd, double level)
{
    std::vector<double> grain(size_t(kWidth) * kHeight);
    for (auto& g : grain) g = rnd.gaussian() * 0.16;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Grain clumps: a small box mean of the white noise.
            double sum = 0;
            int n = 0;
            // Averages the pixel with its right, lower and lower-right neighbours; at the last row
            // or column the index is clamped, so n is always 4.
            for (int dy = 0; dy <= 1; ++dy)
                for (int dx = 0; dx <= 1; ++dx) {
                    const int sx = std::min(x + dx, kWidth - 1), sy = std::min(y + dy, kHeight - 1);
                    sum += grain[size_t(sy) * kWidth + size_t(sx)];
                    ++n;
                }
            const double nx = (x - kWidth / 2.0) / (kWidth / 2.0), ny = (y - kHeight / 2.0) / (kHeight / 2.0);
            // r2 runs from 0 at the centre to 1 at the corners, so the vignette dims corners to
            // 0.70 and edge midpoints to about 0.89.
            const double r2 = (nx * nx + ny * ny) / 2.0;
            const double vignette = 1.0 - 0.30 * std::pow(r2, 1.5);
            // The grain sum stays within ±2 × 0.16, so the mean times 0.35 moves brightness by at
            // most about 11 percent.
            f.at(x, y) = level * vignette * (1.0 + sum / n * 0.35);
        }
}

void addDust(FilmFrame& f, Random& rnd)
{
    const int specks = int(rnd.range(0, 7));
    for (int i = 0; i < specks; ++i)
        f.darkenDisc(rnd.range(0, kWidth), rnd.range(0, kHeight), rnd.range(0.6, 2.6), rnd.range(0.15, 0.6));
    if (rnd.uniform() < 0.08)  // a faint blotch
        f.darkenDisc(rnd.range(0, kWidth), rnd.range(0, kHeight), rnd.range(6, 14), rnd.range(0.8, 0.9));
}

void addHair(FilmFrame& f, Random& rnd)
{
    // Returning early skips the hair's random draws, so the values later frames receive depend on
    // this outcome.
    if (rnd.uniform() >= 0.15) return;
    double x = rnd.range(0, kWidth), y = rnd.range(0, kHeight), angle = rnd.range(0, 6.283);
    const int steps = int(rnd.range(30, 90));
    const double darkness = rnd.range(0.35, 0.6);
    for (int i = 0; i < steps; ++i) {
        // A random walk of unit steps whose heading drifts at most 0.25 radians per step makes a
        // curved strand of 30 to 89 steps.
        angle += rnd.range(-0.25, 0.25);
        x += std::cos(angle);
        y += std::sin(angle);
        f.darkenDisc(x, y, 0.5, darkness);
    }
}

// Brightness factors to BGRA with a faint warm tint.
void toBgra(FilmFrame& f, std::vector<uint8_t>& bgra)
{
    bgra.resize(size_t(kWidth) * kHeight * 4);
    for (size_t i = 0; i < f.v_.size(); ++i) {
        const double v = std::clamp(f.v_[i], 0.0, 1.0) * 255.0;
        // Blue and green are scaled below red: a factor of 0.9 gives 229.5, stored as B 213, G
        // 223, R 230.
        bgra[4 * i] = uint8_t(std::lround(v * 0.93));
        bgra[4 * i + 1] = uint8_t(std::lround(v * 0.97));
        bgra[4 * i + 2] = uint8_t(std::lround(v));
        bgra[4 * i + 3] = 255;
    }
}

// open() must succeed before write(), and finish() must follow the last frame, or the file lacks
// its trailer; the destructor also frees what a failed open() made.
struct Writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    ~Writer()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        sws_freeContext(scaler);
        avcodec_free_context(&codec);
        if (format && format->pb) avio_closep(&format->pb);
        avformat_free_context(format);
    }

    bool open(const std::string& path)
    {
        if (avformat_alloc_output_context2(&format, nullptr, "avi", path.c_str()) < 0) return false;
        format->flags |= AVFMT_FLAG_BITEXACT;
        const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        if (!encoder) return false;
        codec = avcodec_alloc_context3(encoder);
        codec->width = kWidth;
        codec->height = kHeight;
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        codec->time_base = AVRational{1, kFps};
        codec->framerate = AVRational{kFps, 1};
        codec->gop_size = 12;
        codec->max_b_frames = 0;
        codec->thread_count = 1;
        // QSCALE makes global_quality, given in lambda units, a fixed quantizer of 5 for every
        // frame instead of a bit-rate target.
        codec->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
        codec->global_quality = FF_QP2LAMBDA * 5;
        if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(codec, encoder, nullptr) < 0) return false;
        stream = avformat_new_stream(format, nullptr);
        // The muxer may change this value in avformat_write_header, which is why drain() rescales
        // each packet.
        stream->time_base = codec->time_base;
        avcodec_parameters_from_context(stream->codecpar, codec);
        if (avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
        if (avformat_write_header(format, nullptr) < 0) return false;
        scaler = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                                SWS_BILINEAR | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        frame = av_frame_alloc();
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = kWidth;
        frame->height = kHeight;
        packet = av_packet_alloc();
        return scaler && frame && packet && av_frame_get_buffer(frame, 0) >= 0;
    }

    bool drain()
    {
        for (;;) {
            const int r = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants more input, and EOF means it is fully flushed; both
            // end the loop without error.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0) return false;
        }
    }

    bool write(const std::vector<uint8_t>& bgra, int64_t index)
    {
        // The encoder may still reference the previous frame's buffers, so the frame gets writable
        // buffers of its own before they are overwritten.
        if (av_frame_make_writable(frame) < 0) return false;
        const uint8_t* src[1] = {bgra.data()};
        const int srcStride[1] = {kWidth * 4};
        sws_scale(scaler, src, srcStride, 0, kHeight, frame->data, frame->linesize);
        frame->pts = index;
        return avcodec_send_frame(codec, frame) >= 0 && drain();
    }

    // A null frame flushes the encoder; drain() then writes the held-back packets before the
    // trailer.
    bool finish() { return avcodec_send_frame(codec, nullptr) >= 0 && drain() && av_write_trailer(format) == 0; }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    // Only a complete video is renamed to the target, so the target name never holds a partial
    // file.
    const std::string target = argv[1], partial = target + ".part";
    bool ok = false;
    {
        Writer writer;
        ok = writer.open(partial);
        // All drawing shares this generator in a fixed order, so runs repeat exactly; reordering
        // the calls below changes every later frame.
        Random rnd(0x0DDF11A5EEDULL);
        double level = 0.93;
        std::vector<uint8_t> bgra;
        for (int i = 0; ok && i < kFrames; ++i) {
            // The flicker is a random walk of ±0.025 per frame: 0.96 plus 0.02 is clamped to 0.97.
            level = std::clamp(level + rnd.range(-0.025, 0.025), 0.86, 0.97);  // flicker
            FilmFrame f;
            addGrainFlickerAndVignette(f, rnd, level);
            addDust(f, rnd);
            addHair(f, rnd);
            toBgra(f, bgra);
            ok = writer.write(bgra, i);
        }
        ok = ok && writer.finish();
    }
    if (!ok || std::rename(partial.c_str(), target.c_str()) != 0) {
        std::remove(partial.c_str());
        std::fprintf(stderr, "could not write %s\n", target.c_str());
        return 1;
    }
    return 0;
}
