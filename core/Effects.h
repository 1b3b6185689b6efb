// The video effects: eleven values and the state drawing them needs (random numbers, scratch
// lines, the old-film texture), applied to a frame after the layers. Every drawing thread has
// its own (core/Project.h: SnapshotDrawer); the effect window has one for its preview.
#pragma once

#include "core/EffectsRandom.h"
#include "core/OldFilm.h"
#include "engine/EngineApi.h"
#include "layers/WorkBitmap.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace qv {

// Eleven values, 0 meaning no effect for every one.
struct EffectSettings {
    int32_t FlipHorizontal = 0;  // 0 or 1
    int32_t FlipVertical = 0;    // 0 or 1
    int32_t Lightness = 0;       // -255..255
    int32_t Contrast = 0;        // -255..255
    int32_t Saturation = 0;      // -255..255
    int32_t Mosaic = 0;          // 0..100
    int32_t Blur = 0;            // 0..10
    int32_t Sharpen = 0;         // 0..10
    int32_t Emboss = 0;          // 0..10
    int32_t Noise = 0;           // 0..255
    int32_t OldFilm = 0;         // 0..10

    bool anyEffect() const;
    bool operator==(const EffectSettings&) const = default;
};

// The effects the effect window's nine buttons select (their Tag values).
enum EffectKind : int {
    EffectLightness = 0,
    EffectContrast,
    EffectSaturation,
    EffectMosaic,
    EffectBlur,
    EffectSharpen,
    EffectEmboss,
    EffectNoise,
    EffectOldFilm,
};
int32_t& effectValue(EffectSettings& settings, int kind);
int32_t effectValue(const EffectSettings& settings, int kind);

class VideoEffects {
public:
    VideoEffects() = default;
    explicit VideoEffects(uint64_t seed) : random_(seed) {}
    VideoEffects(const VideoEffects&) = delete;
    VideoEffects& operator=(const VideoEffects&) = delete;

    EffectSettings settings;
    // Set while ApplyEffects runs; the player hook and the effect window's play timer skip
    // their call then. The batch hook calls regardless.
    bool EffectBusy() const { return busy_.load() > 0; }

    // Final: the result replaces Frame's pixels (size and 32-bit format kept). Not final: Frame
    // keeps its pixels and the result goes to the preview target. Safe on any thread, and never
    // runs the caller's events: a window keeps answering by applying them on another thread. A
    // call made from inside (by the preview target) does nothing.
    void ApplyEffects(QImage& Frame, bool Final);
    void ApplyEffects(VideoFrame& Frame, bool Final);

    // Receives the not-final results (the effect window's right picture).
    void setPreviewTarget(std::function<void(const QImage&)> target);

    // Frees all scratch lines and makes count new ones across width.
    void rebuildScratchLines(int count, int width);
    // A copy of the current lines' state, for display and tests.
    std::vector<TOLDLine> scratchLines() const;

    // The texture is used on whichever thread applies the effects: reach it only through these.
    bool openTexture(std::unique_ptr<TFFDecoder> decoder, const std::string& path);
    void closeTexture();
    void rewindTexture();
    bool textureOpen() const;

private:
    void applyBgra(uint8_t* bgra, int width, int height, int stride, bool final);
    void process(const EffectSettings& s);
    static bool onlyInPlaceEffects(const EffectSettings& s);
    void applyInPlaceEffects(const EffectSettings& s, uint8_t* bgra, int width, int height,
                             int stride);
    void oldFilmPrePass(int oldFilm);
    void keepScratchLineCount(int count, int width);
    void restoreBrokenScratches(const std::vector<int>& columns,
                                const std::vector<uint8_t>& saved);

    std::atomic<int> busy_{0};
    mutable std::mutex mutex_;
    RandomSource random_;
    ScratchLineList lines_;
    OldFilmTexture texture_;
    FrameBuffer textureFrame_;
    WorkBitmap work_;
    std::function<void(const QImage&)> previewTarget_;
};

}  // namespace qv
