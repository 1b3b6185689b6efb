// The built-in picture an image layer shows when its file cannot be read: 159 × 158 pixels,
// drawn by code, as colour over white and its grey mask.
#pragma once

#include "layers/WorkBitmap.h"

namespace qv {

constexpr int DefaultPictureWidth = 159;
constexpr int DefaultPictureHeight = 158;

const WorkBitmap& DefaultPicture();
const WorkBitmap& DefaultMask();

}  // namespace qv
