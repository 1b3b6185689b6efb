/*
 * Free, stateless arithmetic behind the image editor: knob places to size percentages and back,
 * the lock's paired knob move, the nine presets, a new layer's record, AutoSize ratios, a dragged
 * picture's new place, the picture box's face and the first frame of a chosen file. pictureBoxFace
 * builds on pictureBoxRect, and dragSizeKnob on the knob range test. Rounding goes through
 * std::nearbyint, which under the default rounding mode takes halves to the even neighbour.
 */
#include "editors/ImageEditorRules.h"

#include "layers/FrameConversion.h"
#include "layers/ImagePictureFrames.h"
#include "layers/ImageResample.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace qv {

namespace {

int roundToInt(double v) { return int(std::nearbyint(v)); }

// True for 669..711, both ends included.
bool sizeKnobInRange(int left) { return left > SizeKnobMin - 1 && left < SizeKnobMax + 1; }

}  // namespace

// Each knob pixel is 100/21 percent: 669 gives 0, 690 gives 100, 711 gives 200;
// sizeKnobFromPercent(100) is 21 + 669 = 690 again.
int sizePercentFromKnob(int left) { return roundToInt((left - SizeKnobMin) * 4.761904761904762); }
int sizeKnobFromPercent(int percent) { return roundToInt(percent * 0.21) + SizeKnobMin; }

SizeKnobs dragSizeKnob(SizeKnobs knobs, bool widthKnob, int wantedLeft, bool locked)
{
    int& dragged = widthKnob ? knobs.width : knobs.height;
    int& other = widthKnob ? knobs.height : knobs.width;
    // Example with the lock: width 690, height 705, width dragged to 700; move is 10, so the width
    // takes 700 but the height would reach 715 and stays at 705.
    if (!sizeKnobInRange(wantedLeft)) return knobs;
    const int move = wantedLeft - dragged;
    dragged = wantedLeft;
    if (locked && sizeKnobInRange(other + move)) other += move;
    return knobs;
}

int presetX(int column, int frameWidth, int drawnWidth)
{
    const double W = frameWidth, w = drawnWidth;
    // A frame width of 0 or less gives 5 for every column, and any column other than 0 and 1
    // counts as right. Example: frame 1000, drawn 200 gives 40 centred and 80 right.
    if (frameWidth <= 0 || column == 0) return 5;
    if (column == 1) return roundToInt((W - w) / 2 / W * 100);
    return roundToInt((W - w) / W * 100);
}

int presetY(int row, int frameHeight, int drawnHeight)
{
    const double H = frameHeight, h = drawnHeight;
    if (frameHeight <= 0 || row == 0) return 5;
    if (row == 1) return roundToInt((H / 2 - h / 2) / H * 100);
    return roundToInt((H - h) / H * 100);
}

TMyImage_LAYER newImageLayerSettings(int offsetX, int offsetY)
{
    TMyImage_LAYER s;
    s.X = 40 + offsetX;
    s.Y = 40 + offsetY;
    s.WidthPercent = s.HeightPercent = 100;
    s.Opacity = 255;
    s.Angle = 0;
    s.TurnAngle = 0;
    s.BlendMode = 0;
    s.Tile = false;
    s.SelectedKey = -1;
    return s;
}

AutoRatios autoRatios(int drawnWidth, int drawnHeight, QSize frame)
{
    if (frame.width() <= 0 || frame.height() <= 0) return {};
    return {double(drawnWidth) / frame.width(), double(drawnHeight) / frame.height()};
}

PercentPoint draggedPosition(double x, double y, QSize frame, int dx, int dy)
{
    const double W = frame.width(), H = frame.height();
    if (W <= 0 || H <= 0) return {x, y};
    // Example: x 33.3 on a 1000-pixel frame is pixel 333; dragged 10 right it becomes 34.3
    // percent.
    const double x0 = std::nearbyint(x / 100 * W), y0 = std::nearbyint(y / 100 * H);
    return {(x0 + dx) / W * 100, (y0 + dy) / H * 100};
}

QRect pictureBoxRect(QSize picture, int side)
{
    // Zero sizes count as 1, so no division is by zero. Example, side 120: a 200×100 picture is
    // first 240 wide, so it becomes 120×60 at (0, 30).
    const double w = std::max(1, picture.width()), h = std::max(1, picture.height());
    int fw = roundToInt(w * side / h), fh = side;
    if (fw > side) {
        fw = side;
        fh = roundToInt(h * side / w);
        if (fh > side) fh = side;
    }
    fw = std::max(1, fw);
    fh = std::max(1, fh);
    return {(side - fw) / 2, (side - fh) / 2, fw, fh};
}

QImage pictureBoxFace(const WorkBitmap& picture, int side)
{
    QImage face(side, side, QImage::Format_RGB32);
    face.fill(Qt::white);
    if (picture.width <= 0 || picture.height <= 0) return face;
    const QRect place = pictureBoxRect({picture.width, picture.height}, side);
    WorkBitmap fitted;
    resampleBilinear(picture, fitted, place.width(), place.height());
    copyToFrame(fitted, face, place.topLeft());
    return face;
}

std::optional<ChosenPicture> readChosenPicture(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) return std::nullopt;
    PictureFrameSource source;
    const PictureFrame* first = source.frame(path, 0);
    if (!first || first->picture.width <= 0) return std::nullopt;
    // Animated when the source reports two or more frames.
    return ChosenPicture{first->picture, first->mask, source.frameCount() >= 2};
}

}  // namespace qv
