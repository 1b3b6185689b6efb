// Bilinear resampling of 24-bit working bitmaps.
#pragma once

#include "layers/WorkBitmap.h"

namespace qv {

// Resamples source to width × height (each at least 1) by bilinear interpolation between the
// four source pixels nearest to each target pixel's centre. Equal sizes give an exact copy.
void resampleBilinear(const WorkBitmap& source, WorkBitmap& target, int width, int height);
// Only the part of that result from column left, row top on, partWidth × partHeight: the same
// pixels as the whole resampled picture holds there.
void resampleBilinearPart(const WorkBitmap& source, WorkBitmap& target, int width, int height,
                          int left, int top, int partWidth, int partHeight);

}  // namespace qv
