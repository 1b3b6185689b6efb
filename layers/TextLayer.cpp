/*
 * Draws a text layer onto a video frame. Draw applies the keys (drawing nothing before the first
 * key or at zero opacity), picks the font height, then tiles the block or draws it line by line.
 * Frames in formats other than 32-bit RGB go through WorkBitmap and are copied back. drawDirect
 * measures the block once, writes the line height, block size and Bounds back into Settings, and
 * picks outline, arc, scroll band or plain text for each line. The renderer's angle is shared
 * state: measuring sets it to 0, so each step that needs a turn sets it again.
 */
#include "layers/TextLayer.h"

#include "layers/FrameConversion.h"
#include "layers/LayerPlacement.h"
#include "layers/LayerColor.h"
#include "layers/TextLayerGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

int roundToInt(double v) { return roundedInt(v); }

bool paintsInPlace(QImage::Format format)
{
    // Only these 32-bit formats are painted in place; Draw converts any other format to RGB32
    // first.
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

// Puts a converted copy back into the frame's own pixel memory (which may belong to the
// engine), in the frame's own format.
void writeBack(QImage& frame, const QImage& drawn)
{
    // Rows are copied rather than assigning the image, so the frame keeps its own pixel memory;
    // the shorter row length bounds each copy.
    const QImage converted = drawn.convertToFormat(frame.format());
    const size_t bytes = size_t(std::min(frame.bytesPerLine(), converted.bytesPerLine()));
    for (int y = 0; y < frame.height(); ++y)
        std::memcpy(frame.scanLine(y), converted.constScanLine(y), bytes);
}

}  // namespace

TTextLayer::TTextLayer(const QStringList& Text)
    : Lines(Text), WorkBitmap(), renderer_(std::make_unique<OutlineTextRenderer>())
{
    Kind = KindText;
}

TTextLayer::~TTextLayer() = default;

// The new key is a snapshot of the current Settings.
void TTextLayer::AddKey() { Keys.push_back(std::make_unique<TMyTEXT_LAYER>(Settings)); }

void TTextLayer::FreeLayer() { delete this; }

void TTextLayer::setRenderer(std::unique_ptr<TextRenderer> renderer)
{
    // A null renderer keeps the current one, but the tile cache is still dropped.
    if (renderer) renderer_ = std::move(renderer);
    // The cached tile grid was drawn by the old renderer, so it cannot be reused.
    tileCache_.reset();
}

bool TTextLayer::applyKeys(int64_t time)
{
    // Keys move only the placement.
    const KeySpan span = placeByKeys(Settings, int(Keys.size()), time,
                                     [&](int i) -> const TMyTEXT_LAYER& { return *Keys[size_t(i)]; });
    // False only before the first key; Draw then draws nothing.
    return span.phase != KeySpan::BeforeFirst;
}

void TTextLayer::useFont(int fontHeight)
{
    const TMyTEXT_LAYER& s = Settings;
    // The font is rebuilt only when the name, height, bold or italic differ from the current font.
    if (!FontObject || !FontObject->matches(s.FontName, fontHeight, s.Bold, s.Italic))
        FontObject = std::make_unique<OutlineFont>(s.FontName, fontHeight, s.Bold, s.Italic);
}

void TTextLayer::Draw(QImage& Frame, bool Final, int64_t Time)
{
    if (Lines.isEmpty() || Frame.isNull()) return;
    if (!applyKeys(Time)) return;
    if (Settings.Opacity == 0) return;
    const int W = Frame.width(), H = Frame.height();
    int fontHeight = Settings.FontSize, gap = Settings.LineGap;
    // With AutoSize the frame sets the sizes: W = 1920 and FontRatio 0.05 give a 96-pixel font; H
    // = 1000 and GapRatio 0.02 give a 20-pixel gap.
    if (Settings.AutoSize) {
        gap = roundToInt(H * Settings.GapRatio);
        fontHeight = roundToInt(W * Settings.FontRatio);
    }
    LastTime = Time;
    useFont(fontHeight);
    // Scrolling bands time their motion from the first key, or from 0 when there are no keys.
    const int64_t startTime = Keys.empty() ? 0 : Keys.front()->KeyTime;

    if (paintsInPlace(Frame.format())) {
        if (Settings.Tile) drawTiled(Frame, gap);
        else drawDirect(Frame, Final, gap, startTime);
        return;
    }
    // The same drawing paths run on the RGB32 copy, and writeBack then returns it to the frame.
    WorkBitmap = Frame.convertToFormat(QImage::Format_RGB32);
    if (Settings.Tile) drawTiled(WorkBitmap, gap);
    else drawDirect(WorkBitmap, Final, gap, startTime);
    writeBack(Frame, WorkBitmap);
}

int TTextLayer::alignmentOffset(const QString& line, int blockWidth)
{
    TextRenderer& r = *renderer_;
    const int angle = r.angle();
    // Widths are measured unturned, and the caller's angle is put back afterwards, since
    // drawDirect has already turned the renderer.
    r.setAngle(0);
    const int width = r.textWidth(line, *FontObject);
    r.setAngle(angle);
    // Right wins over centre when both are set: a 300-pixel block and a 200-pixel line give 100
    // for right and 50 for centre. A line as wide as the block gets 0.
    if (Settings.AlignRight && width < blockWidth) return blockWidth - width;
    if (Settings.AlignCenter && width < blockWidth) return (blockWidth - width) / 2;
    return 0;
}

TTextLayer::Measure TTextLayer::measureBlock(int W, int H, int gap)
{
    const TMyTEXT_LAYER& s = Settings;
    TextRenderer& r = *renderer_;
    const OutlineFont& font = *FontObject;
    Measure m;
    m.W = W;
    m.H = H;
    m.gap = gap;
    m.n = int(Lines.size());
    m.fg = layerColor(s.TextColor, s.Opacity);
    m.Ax = s.X / 100 * m.W;
    m.Ay = s.Y / 100 * m.H;

    r.setSpacing(s.CharSpacing);
    r.setScale(s.ScaleX / 100.0, s.ScaleY / 100.0);
    r.setAngle(0);
    // The line height comes from the first line alone; an empty first line is measured as a space
    // so it still has a height.
    m.LH = r.textHeight(Lines.front().isEmpty() ? QStringLiteral(" ") : Lines.front(), font);
    for (const QString& line : Lines) m.BW = std::max(m.BW, r.textWidth(line, font));
    // Three lines of LH 40 with a 10-pixel gap give BH 140. The 64-bit products keep a large count
    // from overflowing int.
    m.BH = roundedInt(double(int64_t(m.n) * m.LH + int64_t(m.n - 1) * gap));
    m.Cx = m.Ax + m.BW / 2.0;
    // Ay is the first baseline, so the block's top is Ay − LH: Ay 200, LH 40 and BH 140 give Cy
    // 230.
    m.Cy = (m.Ay - m.LH) + m.BH / 2.0;
    m.pitch = m.LH + gap;
    return m;
}

QPointF TTextLayer::lineStart(const Measure& m, int line, int off) const
{
    const TMyTEXT_LAYER& s = Settings;
    double Lx = m.Ax + off, Ly = m.Ay + double(line) * m.pitch;
    // Only plain block text turns about the block centre; arc text turns its own path and scrolled
    // text goes through the band.
    if (s.Angle > 0 && !s.ArcText && !s.Scroll) turnAbout(Lx, Ly, m.Cx, m.Cy, double(s.Angle));
    return {Lx, Ly};
}

void TTextLayer::drawDirect(QImage& target, bool final, int gap, int64_t startTime)
{
    TMyTEXT_LAYER& s = Settings;
    TextRenderer& r = *renderer_;
    const OutlineFont& font = *FontObject;
    const Measure m = measureBlock(target.width(), target.height(), gap);
    s.LineHeight = m.LH;
    s.BlockWidth = m.BW;
    s.BlockHeight = m.BH;
    r.setAngle(s.Angle);

    std::optional<Band> band;
    // The band exists only in Scroll mode, and both branches that dereference it below are reached
    // only when Scroll is on.
    if (s.Scroll) band.emplace(prepareBand(m, final));

    // Shadows are drawn at half the layer's opacity.
    const int halfAlpha = roundToInt(s.Opacity * 0.5);
    for (int j = 0; j < m.n; ++j) {
        const QString& line = Lines[j];
        const int off = s.AlignLeft ? 0 : alignmentOffset(line, m.BW);
        const QPointF start = lineStart(m, j, off);
        const double Lx = start.x(), Ly = start.y();

        if (s.Outline && !s.Scroll) {
            // The shadow goes first so the text covers it.
            if (s.Shadow)
                r.drawOutlined(target, Lx + s.ShadowOffset, Ly + s.ShadowOffset, line, font,
                               s.OutlineWidth, layerColor(s.ShadowColor, halfAlpha),
                               layerColor(s.ShadowColor, s.OutlineFill ? halfAlpha : 0));
            r.drawOutlined(target, Lx, Ly, line, font, s.OutlineWidth, m.fg,
                           layerColor(s.FillColor, s.OutlineFill ? s.Opacity : 0));
        } else if (s.Outline) {
            drawBandLine(*band, j, off, m, startTime);
        } else if (s.ArcText) {
            // With Scroll on only the band reaches the frame, so the arc is not drawn.
            drawArcLine(target, j, m, !s.Scroll);
        } else if (s.Scroll) {
            drawBandLine(*band, j, off, m, startTime);
        } else {
            if (s.Shadow)
                r.drawText(target, Lx + s.ShadowOffset, Ly + s.ShadowOffset, line, font,
                           layerColor(s.ShadowColor, halfAlpha));
            r.drawText(target, Lx, Ly, line, font, m.fg);
        }
    }

    // Arc text sets Bounds in drawArcLine; scrolled text leaves it unchanged.
    if (!s.ArcText && !s.Scroll)
        s.Bounds = turnedBlockBounds(m.Ax, m.Ay - m.LH, m.BW, s.BlockHeight, m.Cx, m.Cy, s.Angle);
    // The band is composited once, after every line has been drawn into it.
    if (band) compositeBand(target, *band, m);
}

void TTextLayer::drawArcLine(QImage& target, int line, const Measure& m, bool visible)
{
    const TMyTEXT_LAYER& s = Settings;
    TextRenderer& r = *renderer_;
    r.setAngle(0);
    const double R = double(line) * m.pitch;
    const QRectF ring(QPointF(m.Ax - s.ArcRadiusX + R, m.Ay - s.ArcRadiusY + R),
                      QPointF(m.Ax + s.ArcRadiusX - R, m.Ay + s.ArcRadiusY - R));
    const double reach = arcGlyphReach(std::abs(s.ShadowOffset));
    const int ax = roundToInt(m.Ax), ay = roundToInt(m.Ay);
    // Bounds is the outer ellipse's box for every line, and it is set even when nothing is drawn.
    Settings.Bounds = TRect{ax - s.ArcRadiusX, ay - s.ArcRadiusY, ax + s.ArcRadiusX, ay + s.ArcRadiusY};
    // Drawing is skipped when the ring, widened by the glyphs' reach, cannot touch the frame.
    if (!visible ||
        !ellipseRingMayReach(ring, s.Angle > 0 ? double(s.Angle) : 0.0, QPointF(m.Ax, m.Ay), reach,
                             QRectF(target.rect())))
        return;
    FixedPolyline path = arcLinePath(m, line);
    if (s.Shadow) {
        offsetPoints(path, s.ShadowOffset, s.ShadowOffset);
        r.drawOnPath(target, path, Lines[line], *FontObject,
                     layerColor(s.ShadowColor, roundToInt(s.Opacity * 0.5)));
        // The path is shifted back so the main text runs on the unshifted arc.
        offsetPoints(path, -s.ShadowOffset, -s.ShadowOffset);
    }
    r.drawOnPath(target, path, Lines[line], *FontObject, m.fg);
}

FixedPolyline TTextLayer::arcLinePath(const Measure& m, int line) const
{
    const TMyTEXT_LAYER& s = Settings;
    const double R = double(line) * m.pitch;
    FixedPolyline path = arcPoints(QRectF(QPointF(m.Ax - s.ArcRadiusX + R, m.Ay - s.ArcRadiusY + R),
                                          QPointF(m.Ax + s.ArcRadiusX - R, m.Ay + s.ArcRadiusY - R)),
                                   s.ArcTo, s.ArcFrom);
    reversePoints(path);
    // Unlike block text, the arc turns about the anchor, which is the ellipse's centre.
    if (s.Angle > 0) turnPoints(path, m.Ax, m.Ay, double(s.Angle));
    return path;
}

double TTextLayer::arcGlyphReach(int shadowOffset) const
{
    // Glyphs on a path stay within a few of their em from it (see drawOnPath).
    const TextRenderer& r = *renderer_;
    // An em of 20 pixels at scale 1 with a shadow offset of 3 reaches 80 + 6 + 8 = 94 pixels.
    return 4 * FontObject->emPixels() * std::max(r.scaleX(), r.scaleY()) + 2.0 * shadowOffset + 8;
}

}  // namespace qv
