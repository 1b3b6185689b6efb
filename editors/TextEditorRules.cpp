/*
 * Turns control values into text layer record values with plain functions: a new layer's record,
 * the preset positions, the auto size ratios, the tile knob mapping, the memo's lines and their
 * length limit. None of them touches a widget, so each result depends only on its arguments, the
 * random generator included.
 */
#include "editors/TextEditorRules.h"

#include "layers/LayerLimits.h"
#include "layers/TextLayerGeometry.h"

#include <algorithm>

namespace qv {

int32_t newLayerFontSize(const QString& sizeText)
{
    bool number = false;
    const int size = sizeText.toInt(&number);
    // Text that is not a whole number, an empty size box included, gives 18; a number is clamped
    // to 0..LargestFontSize, so "-5" gives 0.
    if (!number) return 18;
    return std::clamp(size, 0, limits::LargestFontSize);
}

TMyTEXT_LAYER newTextRecord(const TextStyleDefaults& style, QRandomGenerator& random)
{
    TMyTEXT_LAYER s;
    // bounded excludes its upper bound, so X runs 10..49 and Y 30..69.
    s.X = random.bounded(10, 50);
    s.Y = random.bounded(30, 70);
    s.TextColor = style.TextColor;
    s.Opacity = 255;
    s.FontName = style.FontName;
    s.FontSize = newLayerFontSize(style.FontSizeText);
    s.LineGap = std::clamp(roundedInt(style.LineGap), -limits::LargestLineGap, limits::LargestLineGap);
    s.ScaleX = s.ScaleY = 100;
    s.ShadowColor = 0;
    s.ShadowOffset = 2;
    s.AlignLeft = true;
    s.OutlineWidth = 1;
    s.FillColor = style.FillColor;
    s.ArcRadiusX = s.ArcRadiusY = 100;
    s.ArcFrom = 180;
    // The style dialog shows 180 minus each angle, so ArcFrom 180 and ArcTo −179 appear there as
    // From 0 and To 359.
    s.ArcTo = -179;
    s.ScrollDirection = 0;
    s.BandLength = 200;
    s.ScrollSpeed = 50;
    return s;
}

bool presetPosition(int button, const PresetMeasures& m, PresetPosition* out)
{
    if (button < 1 || button > 9 || m.W <= 0 || m.H <= 0) return false;
    const double W = m.W, H = m.H, FS = m.FS, BW = m.BW, BH = m.BH, LH = m.LH;
    const int column = (button - 1) % 3, row = (button - 1) / 3;
    // Button 5 in a 640×360 frame with FS 20, BW 200, BH 40 and LH 20: X = (640 − 200) / 2 / 640 ×
    // 100 = 34.375, rounded to 34; Y = ((360 − 40) / 2 + 20) / 360 × 100 = 50.
    const double x = column == 0   ? FS / W * 100 / 2
                     : column == 1 ? (W - BW) / 2 / W * 100
                                   : (W - BW - FS / 2) / W * 100;
    const double y = row == 0   ? FS / H * 100
                     : row == 1 ? ((H - BH) / 2 + LH) / H * 100
                                : (H - BH + LH / 2) / H * 100;
    *out = {roundedInt(x), roundedInt(y)};
    return true;
}

bool applyAutoSizeRatios(TMyTEXT_LAYER& s, QSize frame)
{
    if (frame.width() <= 0 || frame.height() <= 0) return false;
    s.FontRatio = double(s.FontSize) / frame.width();
    s.GapRatio = double(s.LineGap) / frame.height();
    return true;
}

bool tileKnobAccepts(int left) { return 638 < left && left < 712; }

// Example: left 675 gives Round(36 × 1.3889) = 50, and tileKnobFromGap(50) gives Round(36) + 639 =
// 675 back.
int tileGapFromKnob(int left) { return roundedInt((left - 639) * 1.3888888888888889); }

int tileKnobFromGap(int gap) { return roundedInt(gap * 0.72) + 639; }

QStringList memoLines(const QString& text)
{
    if (text.isEmpty()) return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    // "a\nb\n" gives a and b, while "\n" gives a single empty line.
    if (text.endsWith(QLatin1Char('\n'))) lines.removeLast();
    return lines;
}

bool fitLayerText(QStringList& lines)
{
    bool cut = false;
    if (lines.size() > limits::MostLines) {
        lines = lines.mid(0, limits::MostLines);
        cut = true;
    }
    qsizetype room = limits::LongestLayerText;
    // room counts down the characters of earlier lines, line breaks not counted; the first line
    // that overflows is cut to what is left and every later line is dropped.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].size() > room) {
            lines[i].truncate(room);
            lines = lines.mid(0, i + 1);
            return true;
        }
        room -= lines[i].size();
    }
    return cut;
}

int scrollDirectionFromText(const QString& text, const QStringList& items)
{
    return int(items.indexOf(text));
}

}  // namespace qv
