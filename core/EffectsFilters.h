// The pixel arithmetic of the video effects, on the 24-bit working bitmap. Filters marked
// "in place" read neighbours from the buffer they write, rows from the top and pixels from the
// left, so later pixels see earlier results: that order is part of the look.
#pragma once

#include "core/EffectsRandom.h"
#include "layers/WorkBitmap.h"

#include <array>
#include <cstdint>

namespace qv {

using ByteTable = std::array<uint8_t, 256>;

ByteTable lightnessTable(int amount);  // -255..255
ByteTable contrastTable(int amount);   // -255..255
ByteTable composeTables(const ByteTable& first, const ByteTable& second);  // second after first

// Conversions between the 32-bit BGRA frame memory and the working bitmap. Writing back
// changes blue, green and red only; the fourth byte of every pixel is left as it was.
void bgraToWork(const uint8_t* bgra, int width, int height, int stride, WorkBitmap& work);
void workToBgra(const WorkBitmap& work, uint8_t* bgra, int stride);

// The colour passes and the blur straight on 32-bit BGRA frame memory (the fourth byte left
// alone): for frames that need nothing else, the same result without the working bitmap.
void applyTableBgra(uint8_t* bgra, int width, int height, int stride, const ByteTable& table);
void applySaturationBgra(uint8_t* bgra, int width, int height, int stride, int amount,
                         const ByteTable* before);
void applyBlurBgra(uint8_t* bgra, int width, int height, int stride, int passes);

void flipHorizontal(WorkBitmap& b);
void flipVertical(WorkBitmap& b);
void applyTable(WorkBitmap& b, const ByteTable& table);
void applyLightness(WorkBitmap& b, int amount);
// amount 0..510, 256 = unchanged. With before, every value first goes through that table (the
// same as applyTable(b, *before) first, in one pass).
void applySaturation(WorkBitmap& b, int amount, const ByteTable* before = nullptr);
void applyMosaic(WorkBitmap& b, int blockSize);
void applyBlur(WorkBitmap& b, int passes);      // in place, distances passes..1
void blurPass(WorkBitmap& b, int distance);     // in place
void applySharpen(WorkBitmap& b, int distance);  // in place
void applyEmboss(WorkBitmap& b);
void applyNoise(WorkBitmap& b, int amount, RandomSource& random);

}  // namespace qv
