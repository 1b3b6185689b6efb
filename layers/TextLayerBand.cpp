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
// black on the colours, a 1-pixel white line on the mask.
void drawEditorFrame(QImage& colour, QImage& mask)
{
    const int w = colour.width(), h = colour.height();
    const QPolygon edges({QPoint(0, 0), QPoint(w - 1, 0), QPoint(w - 1, h - 1), QPoint(0, h - 1)});
    {
        QPainter p(&colour);
        p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.drawPolygon(edges);
        QPen dashes(Qt::white, 3, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        dashes.setDashPattern({5.0 / 3.0, 5.0 / 3.0});  // in pen widths: 5 pixels each
        p.setPen(dashes);
        p.drawPolygon(edges);
    }
    QPainter p(&mask);
    p.setPen(QPen(Qt::white, 1));
    p.drawPolygon(edges);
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
    band.colour = QImage(b.width, b.height, QImage::Format_RGB32);
    band.colour.fill(layerColor(s.TextColor, 255));
    band.mask = QImage(b.width, b.height, QImage::Format_RGB32);
    band.mask.fill(Qt::black);
    if (!final) drawEditorFrame(band.colour, band.mask);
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
    if (b.vertical) {
        const double x = s.AlignLeft ? b.startX : 5 + off;
        const double U = b.startY + double(line) * m.pitch - shift;
        const double textAbove = s.Outline ? 0.0 : double(roundToInt(-0.38 * m.pitch));
        if (s.Shadow)
            for (double at : verticalCopies(U, 0.0, s.ScrollLoop, b.height, m.n, m.pitch, m.gap, so))
                drawBandCopy(band, true, x, at, text);
        for (double at : verticalCopies(U, textAbove, s.ScrollLoop, b.height, m.n, m.pitch, m.gap, 0))
            drawBandCopy(band, false, x, at, text);
        return;
    }
    const double y = b.startY + double(line) * m.pitch;
    const double Q = b.startX + off - shift;
    if (s.Shadow)
        for (double at : horizontalCopies(Q, s.ScrollLoop, b.width, m.BW, so))
            drawBandCopy(band, true, at, y, text);
    for (double at : horizontalCopies(Q, s.ScrollLoop, b.width, m.BW, 0))
        drawBandCopy(band, false, at, y, text);
}

void TTextLayer::compositeBand(QImage& target, Band& band, const Measure& m)
{
    if (band.colour.isNull()) return;
    const TMyTEXT_LAYER& s = Settings;
    const qv::WorkBitmap colour = toWorkBitmap(band.colour);
    qv::WorkBitmap mask = toWorkBitmap(band.mask);
    if (s.FadeIn) fadeIn(mask, band.layout.vertical);
    if (s.FadeOut) fadeOut(mask, band.layout.vertical);
    MaskedBlit(colour, mask, target, BlendNormal, s.Opacity, roundToInt(m.Ax),
               roundToInt(m.Ay - m.LH - 5));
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

void TTextLayer::paintTileBlock(QImage& picture, bool maskPass, int pitch, int blockWidth)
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
    int R = 0;
    const int so = s.ShadowOffset;
    for (const QString& line : Lines) {
        const int off = s.AlignLeft ? 0 : alignmentOffset(line, blockWidth);
        if (s.Outline) {
            if (s.Shadow)
                r.drawOutlined(picture, off + 3 + so, y + 3 + so, line, font, s.OutlineWidth,
                               shadowLine, shadowFill);
            r.drawOutlined(picture, off + 3, y + 3, line, font, s.OutlineWidth, textLine,
                           textFill);
            y += pitch;
        } else if (s.ArcText) {
            const int cx = picture.width() / 2, cy = picture.height() / 2;
            const int rx = s.ArcRadiusX - R, ry = s.ArcRadiusY - R;
            FixedPolyline path = arcPoints(QRectF(QPointF(cx - rx, cy - ry), QPointF(cx + rx, cy + ry)),
                                           s.ArcTo, s.ArcFrom);
            reversePoints(path);
            if (s.Shadow) {
                FixedPolyline shadowPath = path;
                offsetPoints(shadowPath, so, so);
                r.drawOnPath(picture, shadowPath, line, font, shadowLine);
            }
            r.drawOnPath(picture, path, line, font, textLine);
            R += pitch;
        } else {
            if (s.Shadow) r.drawText(picture, off + 3 + so, y + 3 + so, line, font, shadowLine);
            r.drawText(picture, off + 3, y + 3, line, font, textLine);
            y += pitch;
        }
    }
}

void TTextLayer::drawTiled(QImage& target, int gap)
{
    const TMyTEXT_LAYER& s = Settings;
    TextRenderer& r = *renderer_;
    const OutlineFont& font = *FontObject;
    const int W = target.width(), H = target.height();
    r.setSpacing(s.CharSpacing);
    r.setScale(s.ScaleX / 100.0, s.ScaleY / 100.0);
    r.setAngle(0);

    const QByteArray key = tileKey(gap, W);
    if (!tileCache_ || tileCache_->key != key) {
        tileCache_.reset();
        const int pitch = gap + r.textHeight(Lines.front(), font);
        int blockWidth = 0;
        for (const QString& line : Lines) blockWidth = std::max(blockWidth, r.textWidth(line, font));
        const int n = int(Lines.size());
        const int pw = s.ArcText ? 2 * s.ArcRadiusX + 6 : blockWidth + 6;
        const int ph = s.ArcText ? 2 * s.ArcRadiusY + 6 : n * pitch + 6;
        if (pw <= 0 || ph <= 0 || W <= 0) return;
        QImage colour(pw, ph, QImage::Format_RGB32), mask(pw, ph, QImage::Format_RGB32);
        paintTileBlock(colour, false, pitch, blockWidth);
        paintTileBlock(mask, true, pitch, blockWidth);
        auto cache = std::make_unique<TileCache>();
        cache->key = key;
        cache->grid = TiledPicture(toWorkBitmap(colour), toWorkBitmap(mask), s.TileGap, 2 * W, 2 * W);
        tileCache_ = std::move(cache);
    }
    if (s.Angle > 0)
        RotatedMaskedBlit(tileCache_->grid, target, BlendNormal, true, -double(s.Angle), s.Opacity,
                          W / 2, H / 2);
    else
        MaskedBlit(tileCache_->grid, target, BlendNormal, s.Opacity, W / 2 - W, H / 2 - W);
}

}  // namespace qv
