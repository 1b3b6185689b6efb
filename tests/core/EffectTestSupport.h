// Small pictures and a scripted decoder for the effect tests.
#pragma once

#include "engine/EngineApi.h"
#include "layers/WorkBitmap.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <random>
#include <vector>

namespace qv::test {

// A picture whose three channels hold the same grey values, given row by row.
inline WorkBitmap greyPicture(std::initializer_list<std::initializer_list<int>> rows)
{
    // Width is taken from the first row, so every row is expected to hold that many values.
    const int h = int(rows.size()), w = int(rows.begin()->size());
    WorkBitmap b(w, h);
    int y = 0;
    for (const auto& row : rows) {
        int x = 0;
        for (int v : row) {
            uint8_t* p = b.pixel(x++, y);
            // All three channels get the same value, and the cast keeps only the low byte, so 256
            // would become 0.
            p[0] = p[1] = p[2] = uint8_t(v);
        }
        ++y;
    }
    return b;
}

// Fills the 3*w channel bytes of each row from a Mersenne Twister seeded with seed, keeping the
// low byte of each draw, so the same seed always gives the same picture.
inline WorkBitmap randomPicture(int w, int h, unsigned seed)
{
    std::mt19937 gen(seed);
    WorkBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) b.row(y)[x] = uint8_t(gen());
    return b;
}

// Sizes are compared first; after that, only the first 3*width bytes of each row are compared.
inline bool samePixels(const WorkBitmap& a, const WorkBitmap& b)
{
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; ++y)
        if (!std::equal(a.row(y), a.row(y) + 3 * a.width, b.row(y))) return false;
    return true;
}

// A decoder of a made-up video: frames 0..frameCount-1 at frameUs spacing, each painted by
// paint (default: grey level 10 * index). Seeks past failAfterUs land beyond the end.
class FakeDecoder : public TFFDecoder {
public:
    // The default spacing of 40000 µs puts frames at 0, 40000, 80000 and so on.
    FakeDecoder(int w, int h, int frameCount, int64_t frameUs = 40000)
        : width(w), height(h), frames(frameCount), frameUs(frameUs) {}

    bool LoadFile(const std::string& name, const std::string&) override
    {
        loadedName = name;
        // loadOk lets a test make loading fail; resetting next and current makes the first Decode
        // after a load return frame 0.
        loaded = loadOk;
        next = 0;
        current = -1;
        return loaded;
    }
    bool Decode(int) override
    {
        ++decodeCalls;
        if (!loaded || neverDecodes) return false;
        // Once every frame has been handed out, Decode reports end of stream and clears current,
        // so FramePTS gives -1 and CopyToBitmap fails until a Seek.
        if (next >= frames) {
            eos = true;
            current = -1;
            return false;
        }
        current = next++;
        return true;
    }
    int64_t FramePTS() const override { return current >= 0 ? current * frameUs : -1; }
    bool EndOfStream() const override { return eos; }
    bool Seek(int, int64_t t) override
    {
        seeks.push_back(t);
        if (!loaded || t < 0) return false;
        eos = false;
        current = -1;
        // Seeks round up to the next frame start: with frameUs 40000, t = 40001 gives (40001 +
        // 39999) / 40000 = 2, and t = 0 gives frame 0. A t past failAfterUs sets next to frames,
        // so the next Decode hits end of stream.
        next = t > failAfterUs ? frames : int((t + frameUs - 1) / frameUs);
        return true;
    }
    std::string FileInfoText() override { return {}; }
    TStreamRecords StreamRecords() override
    {
        TStreamRecords r;
        // The duration covers all frames, e.g. 5 frames at 40000 µs give 200000.
        r.Duration = frames * frameUs;
        r.VideoWidth = width;
        r.VideoHeight = height;
        return r;
    }
    void SetBitsPixel(int) override {}
    bool CopyToBitmap(FrameBuffer& out) override
    {
        if (current < 0) return false;
        out.width = width;
        out.height = height;
        out.stride = 4 * width;
        out.pts = FramePTS();
        // BGRA with stride 4*width and no row padding; prefilling with 0xFF leaves each fourth
        // byte at 255 unless paint writes it.
        out.pixels.assign(size_t(out.stride) * size_t(height), 0xFF);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &out.pixels[size_t(y) * out.stride + size_t(4 * x)];
                // Without paint the grey is 10 * index, e.g. 30 for frame 3; the byte cast wraps
                // from frame 26 on (260 becomes 4).
                if (paint) paint(current, x, y, p);
                else p[0] = p[1] = p[2] = uint8_t(10 * current);
            }
        return true;
    }
    void CloseFile() override { loaded = false; }
    bool FileLoaded() const override { return loaded; }
    std::string LastError() const override { return {}; }

    int width, height, frames;
    int64_t frameUs;
    bool loadOk = true;
    bool neverDecodes = false;
    int64_t failAfterUs = INT64_MAX;
    std::function<void(int frame, int x, int y, uint8_t* bgra)> paint;

    // The fields below are playback state and counters that tests read to see how the effects used
    // the decoder.
    bool loaded = false;
    bool eos = false;
    int next = 0;
    int current = -1;
    int decodeCalls = 0;
    std::string loadedName;
    std::vector<int64_t> seeks;
};

}  // namespace qv::test
