// The old-film look: drifting scratch lines and the film-grain texture video read in a loop.
#pragma once

#include "core/EffectsRandom.h"
#include "engine/EngineApi.h"
#include "layers/WorkBitmap.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// One scratch: a black vertical line drifting sideways for a number of frames.
class TOLDLine {
public:
    TOLDLine(RandomSource& random, int frameWidth);
    virtual ~TOLDLine() = default;

    // Draws this frame's line onto bitmap, then moves on by one frame.
    virtual void Draw(WorkBitmap& bitmap);

    // The column Draw paints next (may lie outside the picture once the line drifted off).
    int column() const;

    bool Finished = false;
    int32_t Life = 0;
    double X = 0;
    double Step = 0;
    uint32_t Color = 0;  // 0x00BBGGRR
    WorkBitmap* Bitmap = nullptr;
};

using ScratchLineList = std::vector<std::unique_ptr<TOLDLine>>;

// The film-grain video, read two frames per call and rewound at its end.
class OldFilmTexture {
public:
    // Takes over decoder (may be null) and opens path with it; false when that fails, and the
    // decoder is then closed and dropped.
    bool open(std::unique_ptr<TFFDecoder> decoder, const std::string& path);
    void close();
    bool isOpen() const;
    void rewind();

    // The next texture frame; false when none can be had (no file, broken file). The wait is
    // bounded: a texture that yields nothing is skipped, never waited for.
    bool nextFrame(FrameBuffer& out);

private:
    bool readOne();
    std::unique_ptr<TFFDecoder> decoder_;
};

// The installed texture file: Data/OldFilm.Dat beside the program.
std::string defaultOldFilmTexturePath();

// Stretches texture (32-bit BGRA) bilinearly to the size of picture and multiplies picture by
// it at 255/256 opacity.
void blendTexture(WorkBitmap& picture, const FrameBuffer& texture);

// The multiply blend of one colour value F with texture value T.
inline uint8_t multiplyBlend(int T, int F)
{
    const int m = (T * F) / 255;
    return uint8_t(T + ((255 * (m - T)) >> 8));  // >> 8 floors the negative quotient
}

}  // namespace qv
