// Base of every watermark layer. Layers are plain heap objects owned by the LayerList and
// released only through FreeLayer().
#pragma once

#include "layers/RowReach.h"

#include <QImage>
#include <cstdint>

namespace qv {

enum LayerKind : int32_t { KindText = 0, KindImage = 1, KindShape = 2 };

// Frame pixels a layer covered at its last draw (the records' Bounds); the editors hit-test the
// mouse against it.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

class TLayer {
public:
    TLayer() = default;
    TLayer(const TLayer&) = delete;
    TLayer& operator=(const TLayer&) = delete;

    int32_t Kind = KindText;
    bool Enabled = true;
    int64_t LastTime = 0;  // µs of the latest draw (text layers only)

    // Frame is a 32-bit picture (QImage::Format_RGB32 or ARGB32) drawn in place; its size and
    // format never change. Final is false for an editor's preview.
    virtual void Draw(QImage& Frame, bool Final, int64_t Time);
    // The rows a final Draw at time on a 32-bit frame of width × height may change (and read):
    // never fewer, every row when the layer cannot tell. Changes nothing a draw reads, but may
    // build what the next draw builds anyway (a font).
    virtual RowReach rowReach(int64_t time, int width, int height);
    virtual void AddKey();
    // Releases everything the layer owns and the layer itself.
    virtual void FreeLayer();

protected:
    virtual ~TLayer() = default;
};

}  // namespace qv
