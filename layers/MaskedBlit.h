// The two routines where watermark pixels meet frame pixels.
#pragma once

#include "layers/WorkBitmap.h"

#include <QImage>
#include <cstdint>
#include <vector>

namespace qv {

enum BlendMode : int {
    BlendNormal = 0,
    BlendLinearDodge = 1,
    BlendLinearBurn = 2,
    BlendMultiply = 3,
    BlendScreen = 4,
    BlendLighten = 5,
    BlendDarken = 6,
    BlendExclusion = 7,
    BlendDifference = 8,
};

// 256 alphas × 511 differences: entry (a × d) >> 8, floored. Built once, on first use.
struct BlendTable {
    int16_t entries[256][511];
    int lookup(int alpha, int difference) const { return entries[alpha][difference + 255]; }
};
const BlendTable& blendTable();

// The source channel a blend mode puts in place of S against the frame channel F.
int blendChannel(int mode, int S, int F);

// Places picture P with mask M (same size) on frame F with its top-left pixel at (X, Y).
// Opacity is clamped to 0..255.
void MaskedBlit(const WorkBitmap& P, const WorkBitmap& M, WorkBitmap& F, int Mode, int Opacity,
                int X, int Y);

// Same with a rotation by Angle degrees (counter-clockwise on the frame) and bilinear sampling.
// Only the frame pixels the turned picture can reach are visited; the others would stay
// unchanged anyway.
void RotatedMaskedBlit(const WorkBitmap& P, const WorkBitmap& M, WorkBitmap& F, int Mode,
                       bool Centred, double Angle, int Opacity, int X, int Y);

// What a sample at a cell pixel can see, as bits.
enum QuadKind : uint8_t {
    QuadMixed = 0,
    QuadClear = 1,       // mask 0 throughout: no sample there shows
    QuadMaskFlat = 2,    // mask the same throughout: its sample is the pixel's own
    QuadColourFlat = 4,  // picture the same throughout
};

// A picture and mask repeated on a grid without building the (large) texture: texture pixel
// (x, y), 0 ≤ x < TextureWidth, 0 ≤ y < TextureHeight, is cell pixel (x mod cellW, y mod cellH),
// where a cell is the picture followed by Gap zero columns and Gap zero rows. Samples the same
// as a texture filled by copying the picture into every cell from the top-left corner.
class TiledPicture {
public:
    TiledPicture() = default;
    TiledPicture(const WorkBitmap& picture, const WorkBitmap& mask, int gap, int textureWidth,
                 int textureHeight);

    int width() const { return textureWidth_; }
    int height() const { return textureHeight_; }
    const WorkBitmap& colourCell() const { return colourCell_; }
    const WorkBitmap& maskCell() const { return maskCell_; }
    const std::vector<int>& columnMap() const { return columnMap_; }
    const std::vector<int>& rowMap() const { return rowMap_; }
    int cellWidth() const { return colourCell_.width; }
    // Per cell pixel, QuadKind bits for the pixel with its right, lower and lower-right
    // neighbours.
    const std::vector<uint8_t>& quadKinds() const { return quadKinds_; }
    // Per cell pixel, the chessboard distance round the cell to the nearest cell pixel that is
    // not QuadClear (0 for those, at most 255).
    const std::vector<uint8_t>& clearReach() const { return clearReach_; }
    // The texture the grid stands for, built out in full (for checks).
    void materialise(WorkBitmap& colour, WorkBitmap& mask) const;

    // For a grey mask whose picture is one colour wherever the mask shows (plain text): per
    // cell pixel, the mask's grey with its right, lower and lower-right neighbours round the
    // cell, a byte each; empty for other grids.
    const std::vector<uint32_t>& greyQuads() const { return greyQuads_; }
    uint32_t flatColour() const { return flatColour_; }
    // The cell rows, round the cell from inkTop on, outside which every grey quad is 0.
    int inkTop() const { return inkTop_; }
    int inkRows() const { return inkRows_; }

private:
    void measureClearReach(int cellW, int cellH);
    void packGreyQuads(int cellW, int cellH);
    static constexpr size_t kLargestAnalysedCell = size_t(1024) * 1024;

    WorkBitmap colourCell_;
    WorkBitmap maskCell_;
    std::vector<int> columnMap_;
    std::vector<int> rowMap_;
    std::vector<uint8_t> quadKinds_;
    std::vector<uint8_t> clearReach_;
    std::vector<uint32_t> greyQuads_;
    uint32_t flatColour_ = 0;
    int inkTop_ = 0;
    int inkRows_ = 0;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
};

// The same routines writing into a 32-bit frame in place (blue, green, red, unused byte order
// of QImage::Format_RGB32 and ARGB32; the fourth byte is left alone). Other formats are
// converted and written back in their own format.
void MaskedBlit(const WorkBitmap& P, const WorkBitmap& M, QImage& F, int Mode, int Opacity,
                int X, int Y);
void RotatedMaskedBlit(const WorkBitmap& P, const WorkBitmap& M, QImage& F, int Mode,
                       bool Centred, double Angle, int Opacity, int X, int Y);
void MaskedBlit(const TiledPicture& T, QImage& F, int Mode, int Opacity, int X, int Y);
void RotatedMaskedBlit(const TiledPicture& T, QImage& F, int Mode, bool Centred, double Angle,
                       int Opacity, int X, int Y);
void RotatedMaskedBlit(const TiledPicture& T, WorkBitmap& F, int Mode, bool Centred, double Angle,
                       int Opacity, int X, int Y);

// What RotatedMaskedBlit(T, F, Mode, Centred, Angle, Opacity, X, Y) blends onto a W × H frame,
// sampled once: a frame-sized picture and mask (mask 0 where the turned grid does not reach).
// MaskedBlit(colour, mask, F, Mode, Opacity, 0, 0) then gives any such frame the same bytes as
// the turned blit, for every mode and opacity.
void TurnTiledPicture(const TiledPicture& T, int W, int H, bool Centred, double Angle, int X,
                      int Y, WorkBitmap& colour, WorkBitmap& mask);

// A frame-sized picture and mask kept as runs of the pixels whose mask is not 0, for masks that
// are grey throughout (text): each pixel one word, colour in the low three bytes and the mask's
// grey in the top one. A turned text grid keeps about half a frame's pixels, in a third of the
// memory of a picture and mask, and is blended by visiting only those.
class PixelRuns {
public:
    // Takes colour and mask (the same size); false, and nothing kept, when a mask pixel is not
    // grey.
    bool take(const WorkBitmap& colour, const WorkBitmap& mask);
    // Built row by row instead, each row left to right; restarting keeps the memory.
    void restart(int width, int height);
    // count words from pixel x of row y on; words whose top byte is 0 change nothing.
    void add(int x, int y, const uint32_t* word, int count);
    void finish();
    bool empty() const { return words_.empty(); }
    int width() const { return width_; }
    int height() const { return height_; }
    size_t bytes() const;

    struct Run {
        int x;
        int length;
        size_t at;  // index of its first word
    };
    // Runs of row y, left to right.
    const Run* rowBegin(int y) const { return runs_.data() + rowFirst_[size_t(y)]; }
    const Run* rowEnd(int y) const { return runs_.data() + rowFirst_[size_t(y) + 1]; }
    const uint32_t* words() const { return words_.data(); }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Run> runs_;
    std::vector<size_t> rowFirst_;  // height + 1 entries
    std::vector<uint32_t> words_;
};

// MaskedBlit(colour, mask, F, Mode, Opacity, 0, 0) of the picture and mask the runs were taken
// from: the same bytes.
void MaskedBlit(const PixelRuns& R, QImage& F, int Mode, int Opacity);

// TurnTiledPicture taken straight into runs, for a grid of one colour under a grey mask
// (TiledPicture::greyQuads): only the samples that show are visited, and no frame-sized
// picture is made. False, and the runs left alone, for other grids.
bool TurnTiledPictureIntoRuns(const TiledPicture& T, int W, int H, bool Centred, double Angle,
                              int X, int Y, PixelRuns& runs);

// The straightforward double-precision form of RotatedMaskedBlit: every frame pixel, every
// channel interpolated in reals. Kept as the yardstick the fast form must match bit for bit.
void RotatedMaskedBlitReference(const WorkBitmap& P, const WorkBitmap& M, WorkBitmap& F, int Mode,
                                bool Centred, double Angle, int Opacity, int X, int Y);

}  // namespace qv
