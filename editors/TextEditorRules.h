// The text editor's rules as plain functions: what a new text layer starts with, where the nine
// position presets put a text, the auto size ratios, the tile gap knob and the scroll direction
// typed into its box. The window only forwards its controls' values to these.
#pragma once

#include "layers/TextLayer.h"

#include <QRandomGenerator>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace qv {

// What the style dialog hands a new text layer; its other controls are not read.
struct TextStyleDefaults {
    int32_t TextColor = 0x0000FF;  // red
    QString FontName = QStringLiteral("Arial");
    QString FontSizeText = QStringLiteral("18");
    double LineGap = 10;
    int32_t FillColor = 0x00FFFF;  // yellow
};

// The size box's text as a font size: 18 when it is not a number, at most the largest size
// a layer may hold.
int32_t newLayerFontSize(const QString& sizeText);

// The record of a new text layer: a random place in the left and middle part of the frame
// (X 10..49, Y 30..69), opaque, in the style's colour, face, size and line gap, every effect off.
TMyTEXT_LAYER newTextRecord(const TextStyleDefaults& style, QRandomGenerator& random);

// The nine position presets: button 1 top left .. 5 centre .. 9 bottom right.
struct PresetMeasures {
    int W = 0, H = 0;                // the preview frame
    int FS = 0;                      // the layer's font size
    int BW = 0, BH = 0, LH = 0;      // block width and height, line height of the last draw
};
struct PresetPosition {
    int X = 0, Y = 0;  // whole percent
};
// False (and nothing to apply) for a button outside 1..9 or an empty frame.
bool presetPosition(int button, const PresetMeasures& m, PresetPosition* out);

// Auto size: the font size per frame width and the line gap per frame height. False for an
// empty frame, whose ratios would be infinite; the record's ratios then stay as they were.
bool applyAutoSizeRatios(TMyTEXT_LAYER& s, QSize frame);

// The tile gap knob: its left edge runs 639..711 for gaps 0..100.
constexpr int kTileKnobMin = 639, kTileKnobMax = 711;
bool tileKnobAccepts(int left);  // 638 < left < 712
int tileGapFromKnob(int left);   // Round((left − 639) × 1.3888…)
int tileKnobFromGap(int gap);    // Round(gap × 0.72) + 639

// The memo's text as lines: none for an empty text, and a last line break ends the last line
// rather than starting another.
QStringList memoLines(const QString& text);

// Cuts lines to what a layer may hold (and a template keeps): at most limits::MostLines lines
// and limits::LongestLayerText characters in all. True when something was cut.
bool fitLayerText(QStringList& lines);

// The scroll direction box: the index of the item its text names (0 "Horizontal",
// 1 "Vertical"), −1 for typed text that is no item.
int scrollDirectionFromText(const QString& text, const QStringList& items);

}  // namespace qv
