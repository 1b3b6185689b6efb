// The pictures of the gallery's row: each file fitted into its 66 × 66 cell over white, the
// selected animated GIF stretched into it, and the highlight over the selected cell.
#pragma once

#include "layers/WorkBitmap.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <optional>

namespace qv {

// The row: cell i's top-left corner is (CellPitch × i + CellLeft, CellTop).
constexpr int CellSize = 66;
constexpr int CellPitch = 73;
constexpr int CellLeft = 9;
constexpr int CellTop = 4;
constexpr int StripHeight = 87;
constexpr int StripWidthFor(int count) { return CellPitch * count + 18; }

// Where a picture of the given size lands inside its cell: full width when it is wider than
// high, else full height, the other side in proportion, centred.
QRect fittedRect(QSize picture);

// Pictures larger than this on a side are read scaled down, so that the reader's memory
// limit is never the reason a picture is missing from the row.
constexpr int LargestReadSide = 4096;

// The file's first picture over white, fitted into a white 66 × 66 cell (BGR, 24-bit);
// nothing when the file is not a regular file or cannot be read.
std::optional<QImage> readThumbnail(const QString& path);

// Whether the file is a regular file that reads as a picture (the check before a copy).
bool readsAsPicture(const QString& path);

// Whether the file is a regular file holding an animation of more than one frame.
bool isAnimatedPicture(const QString& path);

// A picture stretched (aspect not kept) to exactly 66 × 66.
QImage stretchedCell(const WorkBitmap& picture);

// The highlight drawn over the selected cell and its grey mask (66 × 66 each).
const WorkBitmap& highlightPicture();
const WorkBitmap& highlightMask();

// Blends the highlight into a 66 × 66 cell (BGR, 24-bit): pixels whose mask is black stay;
// elsewhere each channel becomes Round(highlight × a) + Round(cell × (1 − a)), a being the
// mask's mean ÷ 255.
void blendHighlight(QImage& cell, const WorkBitmap& picture, const WorkBitmap& mask);

}  // namespace qv
