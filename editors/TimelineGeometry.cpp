/*
 * Converts between microsecond times and pixels of the time line and position slider, and between
 * pixels and time line positions. Each function is a stateless formula over the header's
 * constants, and those that divide by a duration return a fixed fallback when it is zero or
 * negative, so callers need no guard.
 */
#include "editors/TimelineGeometry.h"

#include <cmath>

namespace qv::timeline {

namespace {
int64_t roundToInt64(double v) { return int64_t(std::nearbyint(v)); }
}  // namespace

int width(int64_t durationUs, bool minutesMode)
{
    if (durationUs <= 0) return 0;
    const double units = double(durationUs) / 1000000.0 / (minutesMode ? 60.0 : 1.0);
    // Example: 90 s in seconds mode gives 90 × 50 = 4500 pixels plus two 10-pixel margins, 4520;
    // in minutes mode 1.5 × 50 = 75, so 95.
    return int(roundToInt64(units * kPixelsPerUnit)) + 2 * kMargin;
}

int keyPixel(int width, int64_t keyTimeUs, int64_t durationUs)
{
    if (durationUs <= 0) return 0;
    return int(roundToInt64(double(width - 2 * kMargin) * double(keyTimeUs) / double(durationUs)));
}

int64_t timeAt(int x, int width, int64_t durationUs)
{
    if (width - 2 * kMargin <= 0 || durationUs <= 0) return 0;
    return roundToInt64(double(x - kMargin) * double(durationUs) / double(width - 2 * kMargin));
}

int cursorOfTime(int64_t timeUs, int width, int64_t durationUs)
{
    if (durationUs <= 0) return kMargin;
    // Integer division truncates here, unlike keyPixel, which rounds: width 120, time 1 and
    // duration 3 give 100 div 3 + 10 = 43.
    return int((int64_t(width - 2 * kMargin) * timeUs) / durationUs) + kMargin;
}

double positionAt(int x, bool minutesMode) { return double(x - kMargin) * (minutesMode ? 60 : 1); }

int64_t snappedKeyTime(int keyPixel, bool minutesMode)
{
    return int64_t(keyPixel) * kUnitUs * (minutesMode ? 60 : 1);
}

int knobOfTime(int64_t timeUs, int64_t durationUs)
{
    if (durationUs <= 0) return kKnobMin;
    return int((int64_t(kKnobSpan) * timeUs) / durationUs) + kKnobZero;
}

int64_t timeOfKnob(int left, int64_t durationUs)
{
    if (durationUs <= 0) return 0;
    // The per-pixel step is rounded before the multiply: a 1,000,000 µs file has steps of 2,309
    // µs, so knob 459 seeks to 432 × 2,309 = 997,488.
    return int64_t(left - kKnobZero) * roundToInt64(double(durationUs) / kKnobSpan);
}

int64_t timeOfPosition(double position) { return roundToInt64(double(kUnitUs) * position); }

int scrollForCursor(int scroll, int boxWidth, int cursorX)
{
    // Example: scroll 0, box 100, cursor 200: the first test sets 230, which lies past the cursor,
    // so the second test also fires and gives 170, leaving the cursor 30 pixels inside the left
    // edge.
    if (scroll + boxWidth < cursorX) scroll = cursorX + 30;
    if (cursorX < scroll) scroll = cursorX - 30;
    return scroll;
}

int cursorAfterZoom(int cursorX, bool toMinutes)
{
    const double x = double(cursorX - kMargin);
    return int(roundToInt64(toMinutes ? x / 60.0 : x * 60.0)) + kMargin;
}

}  // namespace qv::timeline
