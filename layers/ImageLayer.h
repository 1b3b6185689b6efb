// The image layer: a picture file (or the built-in picture) drawn with its transparency, an
// opacity, a blend mode, a scale and a rotation, once or tiled over the frame, following the
// video's time through the frames of an animated picture.
#pragma once

#include "layers/ImagePictureFrames.h"
#include "layers/Layer.h"
#include "layers/LayerPlacement.h"
#include "layers/MaskedBlit.h"
#include "layers/WorkBitmap.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <memory>
#include <vector>

namespace qv {

// Settings of an image layer, and of each of its keys. X, Y: the picture's top-left corner.
struct TMyImage_LAYER : TLayerPlacement<int32_t> {
    int32_t WidthPercent = 0;     // 0..200, 100 = the picture's own width
    int32_t HeightPercent = 0;
    TRect Bounds;                 // written by Draw
    int32_t BlendMode = 0;        // 0..8
    bool Tile = false;
    int32_t TileGap = 0;          // 0..100 pixels
    bool AutoSize = false;        // the drawn width follows the frame width
    double AutoWidthRatio = 0;    // drawn width ÷ frame width
    double AutoHeightRatio = 0;   // drawn height ÷ frame height; not drawn
    int32_t DrawnWidth = 0;       // written by Draw
    int32_t DrawnHeight = 0;
};

class TImageLayer : public TLayer {
public:
    // Reads frame 0 of FileName; when that fails the layer shows DefaultPicture/DefaultMask.
    TImageLayer(const WorkBitmap& DefaultPicture, const QString& FileName,
                const WorkBitmap& DefaultMask);

    // Reads frame Index of FileName into Picture and Mask (the first frame while the picture is
    // not known to be animated). False, changing nothing, when the file is missing or cannot be
    // read.
    bool LoadFrame(int Index);

    void Draw(QImage& Frame, bool Final, int64_t Time) override;
    RowReach rowReach(int64_t time, int width, int height) override;
    void AddKey() override;
    void FreeLayer() override;

    QString FileName;
    // Why the picture file could not be read at the last LoadFrame (empty when it was, or when
    // there is no file to read). The layer then keeps the picture it had.
    QString LoadError;
    WorkBitmap Picture;  // colour over white
    WorkBitmap Mask;     // alpha as grey
    TMyImage_LAYER Settings;
    std::vector<TMyImage_LAYER> Keys;
    bool Animated = false;
    bool KeepLooping = false;
    int32_t FrameDelay = 0;  // 1/100 s, at least 3 once a frame was read
    int32_t CurrentFrame = 0;
    int32_t FrameCount = 0;

    static constexpr int32_t MinFrameDelay = 3;
    // Off the frame, so that the editor's mouse never hits a tiled layer.
    static constexpr TRect TiledBounds{-100, -100, -10, -10};
    // Largest side a scaled picture may get; beyond it a picture could exhaust memory.
    static constexpr int MaxScaledSide = 16384;

protected:
    ~TImageLayer() override;

private:
    bool takeValuesFromKeys(int64_t time);
    void chooseAnimationFrame(int64_t sinceStart);
    // The drawn size w′ × h′ of a width × height picture on a frame frameWidth wide, written
    // back into width and height; false when the picture is drawn at its own size.
    bool drawnSize(int frameWidth, int& width, int& height) const;
    void drawTiled(QImage& frame, const WorkBitmap& picture, const WorkBitmap& mask, int opacity);
    // part: where picture (and mask) lie inside the drawn picture of size drawn.
    void drawTurned(QImage& frame, const WorkBitmap& picture, const WorkBitmap& mask, int x, int y,
                    const QSize& drawn, const QRect& part, int opacity);
    // Where the picture's top-left corner stands on a W × H frame, unturned.
    QPoint topLeftOn(int W, int H) const;
    // Where the top-left corner of a drawn picture at (x, y) lands when it turns about its
    // centre, as drawTurned places it.
    QPoint turnedCorner(int x, int y, const QSize& drawn) const;
    // The rows a drawn picture at (x, y) turned as the layer is can reach.
    RowReach turnedReach(int x, int y, const QSize& drawn) const;
    // The part of a drawn picture w × h at (x, y) that can reach a W × H frame, when the
    // picture is so large that drawing all of it would cost more than the frame (else all).
    QRect reachablePart(int W, int H, int x, int y, int w, int h) const;

    std::unique_ptr<PictureFrameSource> frames_;

    // Last resampled picture part, kept while Picture, Mask (known by their pixels' digest,
    // as the editor may write them), the drawn size and the part stay the same.
    struct ScaledCache {
        uint64_t sourceDigest = 0;
        int sourceWidth = -1;
        int sourceHeight = -1;
        WorkBitmap picture;
        WorkBitmap mask;
        int width = -1;
        int height = -1;
        QRect part;
        uint64_t generation = 0;
    } scaled_;
    // Picture and Mask resampled to width × height, the part given, from the cache when
    // nothing changed.
    const ScaledCache& scaledPicture(int width, int height, const QRect& part);

    // Last tiled grid, kept while the scaled picture, the gap and the frame diagonal stay.
    struct TileCache {
        TiledPicture tiles;
        uint64_t generation = 0;
        int gap = -1;
        int side = -1;
    } tiled_;
};

}  // namespace qv
