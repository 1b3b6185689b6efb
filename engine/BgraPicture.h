// Decoded pictures into 32-bit BGRA memory the scaler may write to in whole vector blocks.
#pragma once

#include "engine/EngineApi.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstddef>

struct SwsContext;

namespace qv::engine {

// The scaler stores several pixels at a time and so writes past a row's last pixel (up to
// 24 bytes for widths such as 330): rows are padded to a vector block and the buffer gets a
// spare block after the last row.
struct BgraLayout {
    int stride = 0;
    size_t bytes = 0;
};
BgraLayout bgraLayout(int width, int height);

// Converts picture to BGRA at its own size into dst laid out as bgraLayout says. scaler is
// reused while the picture's size and format stay the same.
bool scaleToBgra(SwsContext*& scaler, const AVFrame* picture, uint8_t* dst, int stride);

// The same into out, which is resized to the layout.
bool copyToBgra(SwsContext*& scaler, const AVFrame* picture, int64_t pts, FrameBuffer& out);

// Gives frame (BGRA, its width and height set) memory laid out as bgraLayout says, in pages the
// system hands out zeroed when first touched: rows never written take no memory.
bool allocateBgraOnDemand(AVFrame* frame);

}  // namespace qv::engine
