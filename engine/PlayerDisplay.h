// The player's picture scaled for the display. FFmpeg's scaler takes some 25 ms per 1080p
// picture from 32-bit RGB (it goes through YUV and back), more than a picture's time on a
// loaded machine; this resampler does the same in a few milliseconds.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::engine {

// One axis of a resampling: for each output position, the first input position and the
// weights of the inputs from there (they sum to 128). Shrinking averages the inputs an output
// covers (partly covered ones in part); growing interpolates between the two nearest.
struct ResampleAxis {
    std::vector<int> first;
    std::vector<int> offset;  // into weights, one more than outputs
    std::vector<int16_t> weights;  // in 1/128
};
ResampleAxis resampleAxis(int inputs, int outputs);

// Scales a 32-bit picture (four 8-bit channels, each resampled alike) of srcW × srcH into
// dstW × dstH. Nothing is written outside the dstW pixels of each of the dstH rows.
void scaleBgra(const uint8_t* src, int srcW, int srcH, int srcStride, uint8_t* dst, int dstW, int dstH,
               int dstStride);

}  // namespace qv::engine
