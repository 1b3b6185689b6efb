// The arithmetic of the text layer's placement, kept apart from drawing: turning line starts
// and the block's bounds, the scrolling band's layout, where scrolling copies fall, and the
// band's fades.
#pragma once

#include "layers/Layer.h"
#include "layers/WorkBitmap.h"

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <vector>

namespace qv {

// Round (halves to even) into an int, held well inside the int range so that sums of a few
// such values cannot overflow; absurd record values then place text far off the frame.
int roundedInt(double v);

// The turns of line starts and bounds use this value of pi.
constexpr double kTurnPi = 3.1415926;

// Direction in degrees 0..360 of the vector (vx, vy), measured from the +y axis towards the +x
// axis; a component that is exactly 0 counts as 0.0001 so that the direction is defined.
double directionDegrees(double vx, double vy);

// Turns (x, y) about (cx, cy) by angle degrees, counter-clockwise on the frame.
void turnAbout(double& x, double& y, double cx, double cy, double angle);

// Angle in whole degrees brought into −180..180.
int64_t normalisedAngle(int64_t degrees);

// Bounds of the block box (left, top, width × height) around its centre (cx, cy); for a
// positive angle its corners are turned first, with distances and directions rounded.
TRect turnedBlockBounds(double left, double top, int width, int height, double cx, double cy,
                        int64_t angle);

// False when nothing within reach pixels of the ellipse inscribed in rect, turned by degrees
// (counter-clockwise on the frame) about centre, can lie in area: arc text that cannot show.
bool ellipseRingMayReach(const QRectF& rect, double degrees, const QPointF& centre, double reach,
                         const QRectF& area);

// Size of the scrolling band and where the first line starts in it.
struct BandLayout {
    bool vertical = false;
    int width = 0;
    int height = 0;
    double startX = 0;  // Sx
    double startY = 0;  // Sy: baseline of the first line
};
BandLayout bandLayout(bool vertical, int lineHeight, int blockWidth, int lines, int gap,
                      double bandLength, bool shadow, int shadowOffset);

// Pixels the text has moved at lastTime for ScrollSpeed milliseconds per pixel; negative when
// the layer's start time is still ahead. A speed that is not positive moves nothing (returns 0).
double scrollShift(int64_t lastTime, int64_t startTime, double scrollSpeed);

// Positions (U for vertical, Q for horizontal) at which copies of one line are drawn, first
// copy first. first: y_j − Shift or x − Shift; firstAbove: the first copy's own test threshold
// (vertical), So: the copy's offset (shadow offset or 0).
std::vector<double> verticalCopies(double first, double firstAbove, bool loop, int bandHeight,
                                   int lines, int pitch, int gap, int so);
std::vector<double> horizontalCopies(double first, bool loop, int bandWidth, int blockWidth,
                                     int so);

// Darkening of the mask towards the band's entry edge (bottom or right) and exit edge (top or
// left), along a band length of the bitmap's height (vertical) or width.
void fadeIn(WorkBitmap& mask, bool vertical);
void fadeOut(WorkBitmap& mask, bool vertical);
// The same for a mask that holds only part of a band bandLength long, starting offset pixels
// into it along the motion.
void fadeIn(WorkBitmap& mask, bool vertical, int bandLength, int offset);
void fadeOut(WorkBitmap& mask, bool vertical, int bandLength, int offset);

}  // namespace qv
