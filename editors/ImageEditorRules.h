// The image editor's arithmetic without its window: where its size knobs sit for a value and what
// value a knob's place stands for, the position presets, the record a new layer starts with,
// dragging a picture over the preview, and reading the picture chosen in the gallery.
#pragma once

#include "layers/ImageLayer.h"
#include "layers/WorkBitmap.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

namespace qv {

// The width and height knobs: left edge 669..711, 690 standing for 100 %.
constexpr int SizeKnobMin = 669;
constexpr int SizeKnobMax = 711;
constexpr int SizeKnobStart = 690;
// The box that shows the chosen picture.
constexpr int PictureBoxSide = 120;

int sizePercentFromKnob(int left);     // 0..200
int sizeKnobFromPercent(int percent);  // where ShowLayerValues puts the knob

// Where the two size knobs end up when one of them is dragged to wantedLeft. The dragged knob
// moves only to a place inside its range; with the lock down the other one makes the same move
// when that keeps it inside its range too, so both percentages change alike.
struct SizeKnobs {
    int width = SizeKnobStart;
    int height = SizeKnobStart;
    friend bool operator==(const SizeKnobs&, const SizeKnobs&) = default;
};
SizeKnobs dragSizeKnob(SizeKnobs knobs, bool widthKnob, int wantedLeft, bool locked);

// The nine position presets: column 0 left, 1 centre, 2 right (and rows top, middle, bottom).
// Left and top leave 5 %; right and bottom put a picture of the given drawn size flush against
// the edge of a frame of the given size.
int presetX(int column, int frameWidth, int drawnWidth);
int presetY(int row, int frameHeight, int drawnHeight);

// The settings of a layer just added: at 40 + offsetX, 40 + offsetY percent (offsets 0..19),
// its own size, opaque, upright, "Normal", placed once, no key selected.
TMyImage_LAYER newImageLayerSettings(int offsetX, int offsetY);

// Drawn size ÷ frame size, the ratios AutoSize draws with; 0 when there is no frame.
struct AutoRatios {
    double width = 0;
    double height = 0;
};
AutoRatios autoRatios(int drawnWidth, int drawnHeight, QSize frame);

// A picture at (x, y) percent dragged by (dx, dy) frame pixels on a frame of the given size:
// its new place in percent, measured from its rounded pixel place.
struct PercentPoint {
    double x = 0;
    double y = 0;
};
PercentPoint draggedPosition(double x, double y, QSize frame, int dx, int dy);

// Where a picture of the given size is shown in the picture box: as high as the box unless
// that makes it too wide, then as wide as the box; centred.
QRect pictureBoxRect(QSize picture, int side = PictureBoxSide);
// The picture box's face: white, the picture resampled bilinearly into pictureBoxRect.
QImage pictureBoxFace(const WorkBitmap& picture, int side = PictureBoxSide);

// The first frame of a picture file, read as the image layer reads its frames, and whether
// the file holds more than one. Nothing when path is not a regular file (a pipe or a device
// would keep the reader waiting) or does not read as a picture.
struct ChosenPicture {
    WorkBitmap picture;
    WorkBitmap mask;
    bool animated = false;
};
std::optional<ChosenPicture> readChosenPicture(const QString& path);

}  // namespace qv
