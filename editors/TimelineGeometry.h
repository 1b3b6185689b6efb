// The numbers of the editors' time line and position slider: pixels of times and times of
// pixels. x = 10 is time 0 and x = width − 10 the end; the time line counts 1/50 s.
#pragma once

#include <cstdint>

namespace qv::timeline {

constexpr int kMargin = 10;          // black margin at each end
constexpr int kPixelsPerUnit = 50;   // per minute (minutes mode) or second
constexpr int64_t kUnitUs = 20000;   // one time line position unit: 1/50 s
constexpr int kHeight = 80;

// Position slider: knob left 26..459, 433 pixels for the whole file.
constexpr int kKnobMin = 26, kKnobMax = 459, kKnobSpan = 433, kKnobZero = 27, kBarLeft = 28;

// Round(D / 60 s × 50) + 20 in minutes mode, Round(D / 1 s × 50) + 20 otherwise; 0 for a
// file without a duration (nothing to show).
int width(int64_t durationUs, bool minutesMode);
// Pixel of a key (0 at x = 10): Round((width − 20) × keyTime / D).
int keyPixel(int width, int64_t keyTimeUs, int64_t durationUs);
// Time at x: Round((x − 10) × D / (width − 20)).
int64_t timeAt(int x, int width, int64_t durationUs);
// CursorX of a time: ((width − 20) × P) div D + 10.
int cursorOfTime(int64_t timeUs, int width, int64_t durationUs);
// TimelinePosition at x: x − 10, or (x − 10) × 60 in minutes mode.
double positionAt(int x, bool minutesMode);
// A key clicked at pixel K snaps to K × 20,000 µs (K × 1,200,000 in minutes mode).
int64_t snappedKeyTime(int keyPixel, bool minutesMode);
// Slider knob left of a time: (433 × P) div D + 27.
int knobOfTime(int64_t timeUs, int64_t durationUs);
// Seek target of a knob left: (left − 27) × Round(D / 433).
int64_t timeOfKnob(int left, int64_t durationUs);
// Round(20,000 × position) µs: the time handed to the layers.
int64_t timeOfPosition(double position);
// The scroll position that keeps the cursor in view: one that left the visible part shows up
// again 30 pixels from the left edge.
int scrollForCursor(int scroll, int boxWidth, int cursorX);
// Cursor x after a zoom switch: Round((x − 10) × 60) + 10 to seconds, Round((x − 10) / 60) + 10
// to minutes.
int cursorAfterZoom(int cursorX, bool toMinutes);

}  // namespace qv::timeline
