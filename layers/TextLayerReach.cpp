// The rows a text layer's draw can change at a time: the band's box while it scrolls, the
// lines' glyph boxes (with outline and shadow) or their arcs otherwise, every row when tiled.
#include "layers/TextLayer.h"

#include <QPointF>
#include <algorithm>
#include <cmath>

namespace qv {

namespace {

RowReach rowsOf(const QRectF& box)
{
    if (box.isNull()) return RowReach::none();
    return RowReach::between(box.top(), box.bottom());
}

}  // namespace

// Works out the settings at time first, then picks one reach per mode: the whole band while
// scrolling, arcs or glyph boxes otherwise. No lines, a zero-sized frame, keys that fail to apply
// or zero opacity reach no rows.
RowReach TTextLayer::rowReach(int64_t time, int width, int height)
{
    if (Lines.isEmpty() || width <= 0 || height <= 0) return RowReach::none();
    const KeySpan span = locateKeys(int(Keys.size()), time, [&](int i) { return Keys[size_t(i)]->KeyTime; });
    // Keys out of order leave the placement of whichever draw came last.
    if (span.phase == KeySpan::Undecided) return RowReach::everyRow();
    const RecordKept kept(Settings);
    if (!applyKeys(time) || Settings.Opacity == 0) return RowReach::none();
    if (Settings.Tile) return RowReach::everyRow();
    // With AutoSize the gap follows the frame's height and the font the width: a width of 1000 and
    // a FontRatio of 0.05 give a 50-pixel font.
    int fontHeight = Settings.FontSize, gap = Settings.LineGap;
    if (Settings.AutoSize) {
        gap = roundedInt(height * Settings.GapRatio);
        fontHeight = roundedInt(width * Settings.FontRatio);
    }
    useFont(fontHeight);
    const Measure m = measureBlock(width, height, gap);
    if (Settings.Scroll) {
        const BandLayout b = bandLayout(Settings.ScrollDirection != 0, m.LH, m.BW, m.n, m.gap,
                                        Settings.BandLength, Settings.Shadow, Settings.ShadowOffset);
        if (b.width <= 0 || b.height <= 0) return RowReach::none();
        // Same top as compositeBand's blit. The band's full height counts, not just its visible
        // part.
        const int top = roundedInt(m.Ay - m.LH - 5);
        return RowReach::between(top, double(top) + b.height);
    }
    return Settings.ArcText ? arcReach(m) : blockReach(m);
}

RowReach TTextLayer::blockReach(const Measure& m)
{
    const TMyTEXT_LAYER& s = Settings;
    TextRenderer& r = *renderer_;
    // Only outlined text widens each glyph box by the pen.
    const int penWidth = s.Outline ? s.OutlineWidth : 0;
    RowReach reach = RowReach::none();
    for (int j = 0; j < m.n; ++j) {
        const QString& line = Lines[j];
        const int off = s.AlignLeft ? 0 : alignmentOffset(line, m.BW);
        // lineReach measures under the renderer's current angle, so the layer's angle is set
        // before each line's box.
        r.setAngle(s.Angle);
        const QPointF start = lineStart(m, j, off);
        reach.add(rowsOf(r.lineReach(start.x(), start.y(), line, *FontObject, penWidth)));
        // The shadow is the same line moved by the offset along both axes.
        if (s.Shadow)
            reach.add(rowsOf(r.lineReach(start.x() + s.ShadowOffset, start.y() + s.ShadowOffset, line,
                                         *FontObject, penWidth)));
    }
    return reach;
}

RowReach TTextLayer::arcReach(const Measure& m)
{
    const TMyTEXT_LAYER& s = Settings;
    TextRenderer& r = *renderer_;
    // Arc paths are measured unturned.
    r.setAngle(0);
    RowReach reach = RowReach::none();
    for (int j = 0; j < m.n; ++j) {
        const FixedPolyline path = arcLinePath(m, j);
        if (path.empty()) continue;
        const auto [low, high] = std::minmax_element(
            path.begin(), path.end(), [](const FixedPoint& a, const FixedPoint& b) { return a.y < b.y; });
        // The glyphs can stand out this far, plus one pixel, on either side of the path's highest
        // and lowest points.
        const double glyphs = r.pathReach(Lines[j], *FontObject) + 1;
        const double top = fromFixed(low->y) - glyphs, bottom = fromFixed(high->y) + glyphs;
        reach.add(RowReach::between(top, bottom));
        if (s.Shadow) reach.add(RowReach::between(top + s.ShadowOffset, bottom + s.ShadowOffset));
    }
    return reach;
}

}  // namespace qv
