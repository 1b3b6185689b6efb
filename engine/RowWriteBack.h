// The hook's BGRA picture back into the decoder's format on the rows the hook changed only.
// Rows the hook left alone keep the decoder's own bytes: a round trip through BGRA would cost
// the largest share of the conversion time for a watermark a few rows high, and it is not
// lossless. Converted rows are byte for byte what a conversion of the whole picture gives.
#pragma once

#include "engine/FFObjects.h"
#include "engine/FrameConverter.h"

#include <vector>

namespace qv::engine {

// One flag per row of two BGRA pictures of the same size: 1 where the rows differ.
std::vector<uint8_t> changedRows(const AVFrame* before, const AVFrame* after);

class RowWriteBack {
public:
    // Whether pictures of this format and height can be written back row by row: planar YUV
    // with at most two rows per chroma row, and whole chroma rows (with an odd height the
    // scaler's chroma rows do not fall on every second row, and a band's would differ from the
    // whole picture's). Others go through a conversion of the whole picture.
    static bool supports(AVPixelFormat format, int height);

    // out (writable, decoded's format and size) gets the conversion of bgra on every row a
    // change reaches and decoded's bytes on all others; changed as changedRows gives it.
    bool write(const AVFrame* bgra, const AVFrame* decoded, const std::vector<uint8_t>& changed, AVFrame* out);

private:
    SwsContext* bandScaler(AVPixelFormat format, int width, int height);

    struct Scaler {
        AVPixelFormat format = AV_PIX_FMT_NONE;
        int width = 0, height = 0;
        ScalerPtr ctx;
    };
    std::vector<Scaler> scalers_;  // newest last; a few band heights recur from picture to picture
    FrameConverter whole_;         // when the changes reach most rows: on several threads
};

}  // namespace qv::engine
