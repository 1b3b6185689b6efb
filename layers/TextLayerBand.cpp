// The text layer's two composited modes: a band the text scrolls through, and the text block
// tiled over the whole frame.
#include "layers/FrameConversion.h"
#include "layers/LayerColor.h"
#include "layers/TextLayer.h"

#include <QDataStream>
#include <QIODevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace qv {

namespace {

int roundToInt(double v) { return roundedInt(v); }

const QColor kWhite(255, 255, 255);

QColor white(int alpha) { return QColor(255, 255, 255, alpha); }

// The editor's aid: a dashed frame on the band's edges, 3 pixels of alternating white and
// black on the colours, a 1-pixel white line on the mask. The pictures hold the part of the
// band from origin on.
void drawEditorFrame(QImage& colour, QImage& mask, const QSize& band, const QPoint& origin)
{
    const int w = band.width(), h = band.height();
    const QPolygon edges({QPoint(0, 0), QPoint(w - 1, 0), QPoint(w - 1, h - 1), QPoint(0, h - 1)});
    {
        QPainter p(&colour);
        p.translate(-origin);
        p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.drawPolygon(edges);
        QPen dashes(Qt::white, 3, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        dashes.setDashPattern({5.0 / 3.0, 5.0 / 3.0});  // in pen widths: 5 pixels each
        p.setPen(dashes);
        p.drawPolygon(edges);
    }
    QPainter p(&mask);
    p.translate(-origin);
    p.setPen(QPen(Qt::white, 1));
    p.drawPolygon(edges);
}

// The part of a band w × h placed at (x, y) on a W × H frame that lands on the frame, in band
// coordinates.
QRect visiblePart(int64_t x, int64_t y, int w, int h, int W, int H)
{
    const int64_t left = std::max<int64_t>(0, -x), top = std::max<int64_t>(0, -y);
    const int64_t right = std::min<int64_t>(w, W - x), bottom = std::min<int64_t>(h, H - y);
    if (right <= left || bottom <= top) return {};
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

}  // namespace

TTextLayer::Band TTextLayer::prepareBand(const Measure& m, bool final)
{
    const TMyTEXT_LAYER& s = Settings;
    Band band;
    band.layout = bandLayout(s.ScrollDirection != 0, m.LH, m.BW, m.n, m.gap, s.BandLength,
                             s.Shadow, s.ShadowOffset);
    const BandLayout& b = band.layout;
    Settings.Bounds = TRect{roundToInt(m.Ax), roundToInt(m.Ay - m.LH), roundToInt(m.Ax + b.width),
                            roundToInt(m.Ay - m.LH + b.height)};
    if (b.width <= 0 || b.height <= 0) return band;
    const QRect part = visiblePart(roundToInt(m.Ax), roundToInt(m.Ay - m.LH - 5), b.width, b.height,
                                   m.W, m.H);
    if (part.isEmpty()) return band;
    band.origin = part.topLeft();
    band.colour = QImage(part.size(), QImage::Format_RGB32);
    band.colour.fill(layerColor(s.TextColor, 255));
    band.mask = QImage(part.size(), QImage::Format_RGB32);
    band.mask.fill(Qt::black);
    if (!final) drawEditorFrame(band.colour, band.mask, QSize(b.width, b.height), band.origin);
    return band;
}

void TTextLayer::drawBandCopy(Band& band, bool shadow, double x, double y, const QString& line)
{
    const TMyTEXT_LAYER& s = Settings;
    TextRenderer& r = *renderer_;
    const OutlineFont& font = *FontObject;
    if (shadow) {
        x += s.ShadowOffset;
        y += s.ShadowOffset;
    }
    x -= band.origin.x();
    y -= band.origin.y();
    if (!s.Outline) {
        r.drawText(band.colour, x, y, line, font,
                   shadow ? layerColor(s.ShadowColor, 255) : layerColor(s.TextColor, s.Opacity));
        r.drawText(band.mask, x, y, line, font, white(shadow ? 128 : 255));
        return;
    }
    if (shadow) {
        r.drawOutlined(band.colour, x, y, line, font, s.OutlineWidth,
                       layerColor(s.ShadowColor, 255),
                       layerColor(s.ShadowColor, s.OutlineFill ? 128 : 0));
        r.drawOutlined(band.mask, x, y, line, font, s.OutlineWidth, white(128),
                       white(s.OutlineFill ? 128 : 0));
    } else {
        r.drawOutlined(band.colour, x, y, line, font, s.OutlineWidth,
                       layerColor(s.TextColor, s.Opacity),
                       layerColor(s.FillColor, s.OutlineFill ? 255 : 0));
        r.drawOutlined(band.mask, x, y, line, font, s.OutlineWidth, white(255),
                       white(s.OutlineFill ? 255 : 0));
    }
}

void TTextLayer::drawBandLine(Band& band, int line, int off, const Measure& m, int64_t startTime)
{
    const TMyTEXT_LAYER& s = Settings;
    if (band.colour.isNull() || LastTime < startTime) return;
    const BandLayout& b = band.layout;
    const double shift = scrollShift(LastTime, startTime, s.ScrollSpeed);
    const QString& text = Lines[line];
    const int so = s.ShadowOffset;
    // Copies that cannot reach the part of the band that is kept are not drawn: a copy lies
    // within a line's height (and the shadow's offset and outline) of where it starts, and
    // within the block's width to the right.
    const double reach = 2.0 * std::abs(double(m.LH)) + std::abs(so) + s.OutlineWidth + 4;
    const double left = band.origin.x() - reach - std::abs(double(m.BW));
    const double right = band.origin.x() + band.colour.width() + reach;
    const double top = band.origin.y() - reach, bottom = band.origin.y() + band.colour.height() + reach;
    const auto shows = [&](double x, double y) { return x >= left && x <= right && y >= top && y <= bottom; };
    if (b.vertical) {
        const double x = s.AlignLeft ? b.startX : 5 + off;
        const double U = b.startY + double(line) * m.pitch - shift;
        const double textAbove = s.Outline ? 0.0 : double(roundToInt(-0.38 * m.pitch));
        if (s.Shadow)
            for (double at : verticalCopies(U, 0.0, s.ScrollLoop, b.height, m.n, m.pitch, m.gap, so))
                if (shows(x, at)) drawBandCopy(band, true, x, at, text);
        for (double at : verticalCopies(U, textAbove, s.ScrollLoop, b.height, m.n, m.pitch, m.gap, 0))
            if (shows(x, at)) drawBandCopy(band, false, x, at, text);
        return;
    }
    const double y = b.startY + double(line) * m.pitch;
    if (y < top || y > bottom) return;
    const double Q = b.startX + off - shift;
    if (s.Shadow)
        for (double at : horizontalCopies(Q, s.ScrollLoop, b.width, m.BW, so))
            if (shows(at, y)) drawBandCopy(band, true, at, y, text);
    for (double at : horizontalCopies(Q, s.ScrollLoop, b.width, m.BW, 0))
        if (shows(at, y)) drawBandCopy(band, false, at, y, text);
}

void TTextLayer::compositeBand(QImage& target, Band& band, const Measure& m)
{
    if (band.colour.isNull()) return;
    const TMyTEXT_LAYER& s = Settings;
    const qv::WorkBitmap colour = toWorkBitmap(band.colour);
    qv::WorkBitmap mask = toWorkBitmap(band.mask);
    const bool vertical = band.layout.vertical;
    const int length = vertical ? band.layout.height : band.layout.width;
    const int offset = vertical ? band.origin.y() : band.origin.x();
    if (s.FadeIn) fadeIn(mask, vertical, length, offset);
    if (s.FadeOut) fadeOut(mask, vertical, length, offset);
    MaskedBlit(colour, mask, target, BlendNormal, s.Opacity, roundToInt(m.Ax) + band.origin.x(),
               roundToInt(m.Ay - m.LH - 5) + band.origin.y());
}

QByteArray TTextLayer::tileKey(int gap, int frameWidth) const
{
    const TMyTEXT_LAYER& s = Settings;
    QByteArray key;
    QDataStream out(&key, QIODevice::WriteOnly);
    out << Lines << FontObject->family() << FontObject->cellHeight() << s.Bold << s.Italic
        << gap << frameWidth << s.CharSpacing << s.ScaleX << s.ScaleY << s.AlignLeft
        << s.AlignCenter << s.AlignRight << s.Outline << s.OutlineWidth << s.OutlineFill
        << s.ArcText << s.ArcRadiusX << s.ArcRadiusY << s.ArcFrom << s.ArcTo << s.Shadow
        << s.ShadowOffset << layerColor(s.TextColor, 255).rgba()
        << layerColor(s.ShadowColor, 255).rgba() << layerColor(s.FillColor, 255).rgba()
        << s.TileGap << s.FontName;
    if (s.Outline && s.OutlineFill) out << s.Opacity;  // the only use of Opacity in the block
    return key;
}

void TTextLayer::paintTileBlock(QImage& picture, bool maskPass, int pitch, int blockWidth,
                                const QSize& blockSize, const QPoint& origin)
{
    const TMyTEXT_LAYER& s = Settings;
    TextRenderer& r = *renderer_;
    const OutlineFont& font = *FontObject;
    const QColor shadowLine = maskPass ? white(128) : layerColor(s.ShadowColor, 255);
    const QColor shadowFill = !s.OutlineFill ? QColor(0, 0, 0, 0)
                              : maskPass     ? white(128)
                                             : layerColor(s.ShadowColor, 255);
    const QColor textLine = maskPass ? kWhite : layerColor(s.TextColor, 255);
    const QColor textFill = !s.OutlineFill ? QColor(0, 0, 0, 0)
                            : maskPass     ? kWhite
                                           : layerColor(s.FillColor, s.Opacity);
    picture.fill(maskPass ? QColor(Qt::black) : layerColor(s.TextColor, 255));
    double y = pitch;
    double R = 0;
    const int so = s.ShadowOffset;
    const int ox = origin.x(), oy = origin.y();
    for (const QString& line : Lines) {
        const int off = s.AlignLeft ? 0 : alignmentOffset(line, blockWidth);
        if (s.Outline) {
            if (s.Shadow)
                r.drawOutlined(picture, off + 3 + so - ox, y + 3 + so - oy, line, font, s.OutlineWidth,
                               shadowLine, shadowFill);
            r.drawOutlined(picture, off + 3 - ox, y + 3 - oy, line, font, s.OutlineWidth, textLine,
                           textFill);
            y += pitch;
        } else if (s.ArcText) {
            const int cx = blockSize.width() / 2 - ox, cy = blockSize.height() / 2 - oy;
            const double rx = s.ArcRadiusX - R, ry = s.ArcRadiusY - R;
            R += pitch;
            if (!ellipseRingMayReach(QRectF(QPointF(cx - rx, cy - ry), QPointF(cx + rx, cy + ry)), 0,
                                     QPointF(cx, cy), arcGlyphReach(std::abs(so)),
                                     QRectF(picture.rect())))
                continue;
            FixedPolyline path = arcPoints(QRectF(QPointF(cx - rx, cy - ry), QPointF(cx + rx, cy + ry)),
                                           s.ArcTo, s.ArcFrom);
            reversePoints(path);
            if (s.Shadow) {
                FixedPolyline shadowPath = path;
                offsetPoints(shadowPath, so, so);
                r.drawOnPath(picture, shadowPath, line, font, shadowLine);
            }
            r.drawOnPath(picture, path, line, font, textLine);
        } else {
            if (s.Shadow) r.drawText(picture, off + 3 + so - ox, y + 3 + so - oy, line, font, shadowLine);
            r.drawText(picture, off + 3 - ox, y + 3 - oy, line, font, textLine);
            y += pitch;
        }
    }
}

// The block holds every line's full height: down to the lowest glyph of any line, with the
// same 3-pixel margin below as above, so that descenders of the last line are not cut off.
int64_t TTextLayer::tileBlockHeight(int pitch)
{
    TextRenderer& r = *renderer_;
    const int64_t n = Lines.size();
    int64_t height = n * pitch + 6;
    for (int64_t j = 0; j < n; ++j)
        height = std::max(height, (j + 1) * pitch + 6 + r.textDescent(Lines[int(j)], *FontObject));
    return height;
}

void TTextLayer::drawTiled(QImage& target, int gap)
{
    const TMyTEXT_LAYER& s = Settings;
    TextRenderer& r = *renderer_;
    const int W = target.width(), H = target.height();
    r.setSpacing(s.CharSpacing);
    r.setScale(s.ScaleX / 100.0, s.ScaleY / 100.0);
    r.setAngle(0);

    const QByteArray key = tileKey(gap, W) + QByteArray::number(H) + (s.Angle > 0 ? "t" : "s");
    if (!tileCache_ || tileCache_->key != key) buildTileCache(key, gap, W, H);
    if (!tileCache_) return;
    TileCache& c = *tileCache_;
    if (c.single && s.Angle > 0)
        RotatedMaskedBlit(c.colour, c.mask, target, BlendNormal, true, -double(s.Angle), s.Opacity,
                          W / 2, H / 2);
    else if (c.single)
        MaskedBlit(c.colour, c.mask, target, BlendNormal, s.Opacity, W / 2 - W + c.origin.x(),
                   H / 2 - W + c.origin.y());
    else if (s.Angle > 0)
        drawTurnedGrid(target, s.Angle, std::all_of(Keys.begin(), Keys.end(), [&](const auto& k) {
                           return k->Angle == Keys.front()->Angle;
                       }));
    else
        MaskedBlit(c.grid, target, BlendNormal, s.Opacity, W / 2 - W, H / 2 - W);
}

// The turned grid is sampled for the whole frame once, when its angle cannot change (no keys
// turn it) or once an angle holds for a second frame, and blended plainly from then on: nothing
// about it changes between frames but the opacity. An angle that changes every frame is turned
// straight onto the frame, as keeping it would cost more than it saves.
void TTextLayer::drawTurnedGrid(QImage& target, int64_t angle, bool angleHolds)
{
    TileCache& c = *tileCache_;
    const int W = target.width(), H = target.height();
    const bool held = angleHolds || c.lastAngle == angle;
    c.lastAngle = angle;
    if (!c.turned || c.turnedAngle != angle) {
        if (!held) {
            RotatedMaskedBlit(c.grid, target, BlendNormal, true, -double(angle), Settings.Opacity,
                              W / 2, H / 2);
            return;
        }
        if (!c.turned) c.turned = std::make_unique<TurnedGrid>();
        TurnedGrid& turned = *c.turned;
        // Plain text goes straight into runs, in the memory of the last angle's runs.
        turned.packed = TurnTiledPictureIntoRuns(c.grid, W, H, true, -double(angle), W / 2, H / 2,
                                                 turned.runs);
        if (!turned.packed) {
            TurnTiledPicture(c.grid, W, H, true, -double(angle), W / 2, H / 2, turned.colour,
                             turned.mask);
            turned.packed = turned.runs.take(turned.colour, turned.mask);
            if (turned.packed) turned.colour = turned.mask = qv::WorkBitmap();
        }
        c.turnedAngle = angle;
    }
    if (c.turned->packed) MaskedBlit(c.turned->runs, target, BlendNormal, Settings.Opacity);
    else MaskedBlit(c.turned->colour, c.turned->mask, target, BlendNormal, Settings.Opacity, 0, 0);
}

void TTextLayer::buildTileCache(const QByteArray& key, int gap, int W, int H)
{
    const TMyTEXT_LAYER& s = Settings;
    TextRenderer& r = *renderer_;
    const OutlineFont& font = *FontObject;
    tileCache_.reset();
    const int pitch = gap + r.textHeight(Lines.front(), font);
    int blockWidth = 0;
    for (const QString& line : Lines) blockWidth = std::max(blockWidth, r.textWidth(line, font));
    const int64_t pw = s.ArcText ? 2 * int64_t(s.ArcRadiusX) + 6 : int64_t(blockWidth) + 6;
    const int64_t ph = s.ArcText ? 2 * int64_t(s.ArcRadiusY) + 6 : tileBlockHeight(pitch);
    if (pw <= 0 || ph <= 0 || W <= 0 || H <= 0) return;
    // The grid is 2W on each side and starts with the block's top-left corner; turned or not,
    // the frame sees it no further than half the frame's diagonal (and a sample's neighbour)
    // from its middle. Of a larger block only that top-left part is kept.
    const int side = 2 * W;
    const int halfDiagonal = int(std::ceil(std::hypot(W, H) / 2)) + 4;
    const int seen = std::min(side, W + halfDiagonal);
    const QSize block(roundedInt(double(pw)), roundedInt(double(ph)));
    auto cache = std::make_unique<TileCache>();
    cache->key = key;
    QSize kept(int(std::min<int64_t>(pw, seen)), int(std::min<int64_t>(ph, seen)));
    if (pw >= seen && ph >= seen) {
        // One copy covers everything the frame sees: draw only that part, as a plain picture.
        // Unturned that is the frame's own area of the grid; turned, the square about the
        // grid's middle that a turn can bring onto the frame, placed so that the centred turn
        // lands the same.
        cache->single = true;
        if (s.Angle > 0) {
            const int from = std::max(0, W - halfDiagonal);
            cache->origin = QPoint(from, from);
            kept = QSize(side - 2 * from, side - 2 * from);
        } else {
            cache->origin = QPoint(W - W / 2, W - H / 2);
            kept = QSize(W, H);
        }
    }
    QImage colour(kept, QImage::Format_RGB32), mask(kept, QImage::Format_RGB32);
    paintTileBlock(colour, false, pitch, blockWidth, block, cache->origin);
    paintTileBlock(mask, true, pitch, blockWidth, block, cache->origin);
    if (cache->single) {
        cache->colour = toWorkBitmap(colour);
        cache->mask = toWorkBitmap(mask);
    } else {
        cache->grid = TiledPicture(toWorkBitmap(colour), toWorkBitmap(mask), s.TileGap, side, side);
    }
    tileCache_ = std::move(cache);
}

}  // namespace qv
