// 24-bit working bitmap of the compositing and effect routines: blue, green, red per pixel,
// rows padded to a multiple of four bytes. A fresh bitmap is all zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

struct WorkBitmap {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> bytes;

    WorkBitmap() = default;
    WorkBitmap(int w, int h) { resize(w, h); }

    void resize(int w, int h)
    {
        width = w < 0 ? 0 : w;
        height = h < 0 ? 0 : h;
        stride = (width * 3 + 3) & ~3;
        bytes.assign(size_t(stride) * size_t(height), 0);
    }
    uint8_t* row(int y) { return bytes.data() + size_t(y) * size_t(stride); }
    const uint8_t* row(int y) const { return bytes.data() + size_t(y) * size_t(stride); }
    uint8_t* pixel(int x, int y) { return row(y) + x * 3; }
    const uint8_t* pixel(int x, int y) const { return row(y) + x * 3; }
};

}  // namespace qv
