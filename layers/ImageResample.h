// Bilinear resampling of 24-bit working bitmaps.
#pragma once

#include "layers/WorkBitmap.h"

namespace qv {

// Resamples source to width × height (each at least 1) by bilinear interpolation between the
// four source pixels nearest to each target pixel's centre. Equal sizes give an exact copy.
void resampleBilinear(const WorkBitmap& source, WorkBitmap& target, int width, int height);

}  // namespace qv
