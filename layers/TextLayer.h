// The text layer: lines of text with style, shadow, outline, arc layout and rotation, animated
// by keys; with a scrolling band mode and a tiled mode.
#pragma once

#include "layers/Layer.h"
#include "layers/LayerPlacement.h"
#include "layers/MaskedBlit.h"
#include "layers/TextLayerGeometry.h"
#include "layers/TextServices.h"

#include <QImage>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

// Settings of a text layer, and of each of its keys. X, Y: the anchor, where the first line's
// baseline starts.
struct TMyTEXT_LAYER : TLayerPlacement<uint8_t> {
    TRect Bounds;  // written by Draw (not in Tile mode)
    bool AutoSize = false;
    double FontRatio = 0;  // font height ÷ frame width
    double GapRatio = 0;   // line gap ÷ frame height
    int32_t BlockWidth = 0;   // written by Draw
    int32_t BlockHeight = 0;  // written by Draw
    int32_t LineHeight = 0;   // written by Draw
    int32_t TextColor = 0;  // 0x00BBGGRR or a system colour code
    bool Tile = false;
    int32_t TileGap = 0;
    bool Scroll = false;
    int32_t ScrollDirection = 0;  // 0 horizontal, 1 vertical
    double BandLength = 0;
    double ScrollSpeed = 0;  // milliseconds per pixel
    bool ScrollLoop = false;
    bool FadeIn = false;
    bool FadeOut = false;
    bool Bold = false;
    bool Italic = false;
    QString FontName;
    int32_t FontSize = 0;  // cell height in pixels
    int32_t LineGap = 0;
    int32_t CharSpacing = 0;
    bool AlignLeft = false;
    bool AlignCenter = false;
    bool AlignRight = false;
    int32_t ScaleX = 0;  // percent
    int32_t ScaleY = 0;
    bool Shadow = false;
    int32_t ShadowColor = 0;
    int32_t ShadowOffset = 0;
    bool Outline = false;
    int32_t OutlineWidth = 0;
    bool OutlineFill = false;
    int32_t FillColor = 0;
    bool ArcText = false;
    int32_t ArcRadiusX = 0;
    int32_t ArcRadiusY = 0;
    int32_t ArcFrom = 0;
    int32_t ArcTo = 0;
};

class TTextLayer : public TLayer {
public:
    // Create(Text): Settings all zero, no keys.
    explicit TTextLayer(const QStringList& Text);

    QStringList Lines;
    QImage WorkBitmap;  // used only for frames QPainter cannot draw on directly
    TMyTEXT_LAYER Settings;
    std::vector<std::unique_ptr<TMyTEXT_LAYER>> Keys;
    std::unique_ptr<OutlineFont> FontObject;

    void Draw(QImage& Frame, bool Final, int64_t Time) override;
    RowReach rowReach(int64_t time, int width, int height) override;
    void AddKey() override;
    void FreeLayer() override;

    // The text services drawing uses; tests hand in their own to watch the geometry.
    void setRenderer(std::unique_ptr<TextRenderer> renderer);
    TextRenderer& renderer() { return *renderer_; }

protected:
    ~TTextLayer() override;

private:
    // The block's measures for one draw, in frame pixels.
    struct Measure {
        int W = 0, H = 0;
        double Ax = 0, Ay = 0;  // anchor
        int LH = 0, BW = 0, BH = 0, gap = 0, pitch = 0, n = 0;
        double Cx = 0, Cy = 0;  // centre of the block box
        QColor fg;
    };
    // The scrolling band's pictures: colours, and the mask whose grey is the alpha.
    // Only the part of the band that can reach the frame is made: origin is where that part
    // starts inside the band.
    struct Band {
        BandLayout layout;
        QPoint origin;
        QImage colour;
        QImage mask;
    };
    // The grid turned and sampled for the whole frame (the key holds the frame's size): as runs
    // of the pixels it reaches, or, for a mask that is not grey, as a picture and mask.
    struct TurnedGrid {
        bool packed = false;
        PixelRuns runs;
        qv::WorkBitmap colour, mask;
    };
    // The tile grid stays as long as nothing it was built from changes.
    struct TileCache {
        QByteArray key;
        TiledPicture grid;
        std::unique_ptr<TurnedGrid> turned;
        int64_t turnedAngle = 0;
        int64_t lastAngle = 0;
        // A block so large that one copy covers all the frame can see: just that part of it,
        // drawn as a plain picture whose top-left is at origin in the grid.
        bool single = false;
        qv::WorkBitmap colour, mask;
        QPoint origin;
    };

    bool applyKeys(int64_t time);
    void useFont(int fontHeight);
    // The block's measures on a W × H frame; leaves the renderer unturned.
    Measure measureBlock(int W, int H, int gap);
    // Where line's baseline starts, turned with the block when it is turned.
    QPointF lineStart(const Measure& m, int line, int off) const;
    void drawDirect(QImage& target, bool final, int gap, int64_t startTime);
    void drawArcLine(QImage& target, int line, const Measure& m, bool visible);
    int alignmentOffset(const QString& line, int blockWidth);
    double arcGlyphReach(int shadowOffset) const;
    // The path line j of arc text runs along, turned with the layer.
    FixedPolyline arcLinePath(const Measure& m, int line) const;

    // Rows reached, once placed and measured.
    RowReach blockReach(const Measure& m);
    RowReach arcReach(const Measure& m);

    // Scroll band.
    Band prepareBand(const Measure& m, bool final);
    void drawBandLine(Band& band, int line, int off, const Measure& m, int64_t startTime);
    void drawBandCopy(Band& band, bool shadow, double x, double y, const QString& line);
    void compositeBand(QImage& target, Band& band, const Measure& m);

    // Tile mode.
    void drawTiled(QImage& target, int gap);
    void drawTurnedGrid(QImage& target, int64_t angle, bool angleHolds);
    // The block is blockSize large; picture holds its top-left part.
    void paintTileBlock(QImage& picture, bool maskPass, int pitch, int blockWidth,
                        const QSize& blockSize, const QPoint& origin);
    void buildTileCache(const QByteArray& key, int gap, int W, int H);
    QByteArray tileKey(int gap, int frameWidth) const;
    int64_t tileBlockHeight(int pitch);

    std::unique_ptr<TextRenderer> renderer_;
    std::unique_ptr<TileCache> tileCache_;
};

}  // namespace qv
