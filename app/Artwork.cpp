/*
 * Paints the program's fixed artwork with QPainter. The main window's background and the splash
 * picture are each painted once into a QImage and kept in a function-local static. The empty-list
 * hint and the glyphs are drawn on demand into a caller's painter, and both functions save and
 * restore that painter's state. Glyph shapes are laid out on a 24-unit grid that drawGlyph scales
 * and centres into the requested box. The background and the hint use window pixel coordinates, so
 * they line up once the hint's painter is shifted back by its window origin.
 */
#include "app/Artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace qv::Artwork {
namespace {

// Sizes are set in pixels rather than points, so text keeps the same size in the fixed-pixel
// layouts below whatever the screen's DPI.
QFont uiFont(int pixelSize, int weight = QFont::Normal)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// The disc is shaded from a lighter accent at the centre to a darker one at the rim. The triangle
// spans -0.30r to +0.50r across and ±0.45r down; for radius 13 the tip sits 6.5 px right of centre
// and the base 3.9 px left. The function leaves the pen off and the brush white, so callers set
// their own pen afterwards.
void drawLogoMark(QPainter& p, const QPointF& centre, qreal radius)
{
    QRadialGradient glow(centre, radius);
    glow.setColorAt(0, kAccent.lighter(125));
    glow.setColorAt(1, kAccent.darker(115));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, radius, radius);
    QPainterPath play;
    play.moveTo(centre + QPointF(-radius * 0.30, -radius * 0.45));
    play.lineTo(centre + QPointF(radius * 0.50, 0));
    play.lineTo(centre + QPointF(-radius * 0.30, radius * 0.45));
    play.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(play);
}

// A corner radius of half the height gives rounded ends; a 6 px high groove gets 3 px ends.
void drawGroove(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(0x3a, 0x48, 0x59), 1));
    p.setBrush(QColor(0x0c, 0x11, 0x17));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

}  // namespace

// Everything below is drawn in window coordinates, the same ones the background uses. Translating
// by -windowOrigin maps them onto the painter's own device.
void drawEmptyListHint(QPainter& p, QPointF windowOrigin)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-windowOrigin);
    const QColor hint(0xb4, 0xbe, 0xca);
    QRectF film(187, 395, 62, 44);
    p.setPen(QPen(hint, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(film, 5, 5);
    // Five sprocket holes, 6 px wide, every 11.5 px from 6 px in. The last one spans 52 to 58
    // inside the 62 px film. The top row sits 4 px below the top edge and the bottom row 4 px
    // above the bottom edge.
    for (int i = 0; i < 5; ++i) {
        p.fillRect(QRectF(film.left() + 6 + i * 11.5, film.top() + 4, 6, 5), hint);
        p.fillRect(QRectF(film.left() + 6 + i * 11.5, film.bottom() - 9, 6, 5), hint);
    }
    // An 18 x 18 box centred on the film, so the glyph's 24-unit grid is scaled by 0.75.
    Artwork::drawGlyph(p, Glyph::Play, QRectF(film.center() - QPointF(9, 9), QSizeF(18, 18)), hint);
    p.setPen(hint.darker(115));
    p.setFont(uiFont(13));
    // The line of text runs the full width of the list side, just below the film, whose bottom
    // edge is at y 439.
    p.drawText(QRectF(0, 444, 436, 20), Qt::AlignCenter, QStringLiteral("Add video files, or drop them here"));
    p.restore();
}

namespace {

// An opaque RGB32 image of the whole 837 x 520 client area. Later fills paint over earlier ones,
// so the order of the sections matters.
QImage paintBackground()
{
    QImage image(837, 520, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient body(0, 0, 0, 520);
    body.setColorAt(0, QColor(0x26, 0x32, 0x41));
    body.setColorAt(1, QColor(0x13, 0x1a, 0x22));
    p.fillRect(image.rect(), body);

    // Header of the list side, with the product's mark.
    QLinearGradient header(0, 22, 0, 81);
    header.setColorAt(0, QColor(0x33, 0x42, 0x55));
    header.setColorAt(1, QColor(0x24, 0x30, 0x3f));
    // Rows 0 to 21 keep the body gradient; the header covers y 22 to 80.
    p.fillRect(QRect(0, 22, 436, 59), header);
    // With radius 13 the mark ends at x 349, leaving a 5 px gap before the title at x 354.
    drawLogoMark(p, QPointF(336, 51), 13);
    p.setPen(kInk);
    p.setFont(uiFont(19, QFont::Bold));
    p.drawText(QRectF(354, 36, 80, 30), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Quorvel"));

    // The file list: a light sheet with a hint for the empty list near its foot.
    QLinearGradient sheet(0, 81, 0, 490);
    sheet.setColorAt(0, QColor(0xf5, 0xf7, 0xfa));
    sheet.setColorAt(1, QColor(0xe1, 0xe6, 0xec));
    // The sheet runs from y 81 to 489. The file list copies its own background from this part of
    // the image, starting at (0, 82).
    p.fillRect(QRect(0, 81, 436, 409), sheet);
    // (The empty list's hint is drawn by the list itself: rows would cover it.)

    // Status strip under the list.
    p.fillRect(QRect(0, 490, 436, 30), QColor(0x1b, 0x24, 0x30));
    // This strip fills y 490 to the bottom edge at 520.
    p.setPen(QColor(0x8a, 0x98, 0xa8));
    p.setFont(uiFont(11));
    p.drawText(QRectF(10, 490, 420, 30), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Text, picture and shape watermarks for a whole batch of videos"));

    // Preview side: title, a frame around the video area, grooves of the two knobs.
    p.setPen(QColor(0x9a, 0xa8, 0xb8));
    p.setFont(uiFont(11, QFont::Bold));
    p.drawText(QRectF(446, 24, 200, 22), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("PREVIEW"));
    p.setPen(QPen(QColor(0x3a, 0x48, 0x59), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel offsets put the 1 px pen on pixel centres, which keeps antialiased lines
    // sharp. The frame runs from x 435.5 to 836.5, the last column of the image.
    p.drawRect(QRectF(435.5, 46.5, 401, 301));
    drawGroove(p, QRectF(446, 353, 382, 6));
    drawGroove(p, QRectF(772, 381, 48, 5));

    // Tray for the big buttons.
    QLinearGradient tray(0, 404, 0, 514);
    tray.setColorAt(0, QColor(0x2c, 0x39, 0x4a));
    tray.setColorAt(1, QColor(0x20, 0x2a, 0x37));
    p.setPen(QPen(QColor(0x3a, 0x48, 0x59), 1));
    p.setBrush(tray);
    // Half-pixel offsets keep the 1 px border of the tray sharp, as with the preview frame.
    p.drawRoundedRect(QRectF(440.5, 404.5, 392, 110), 8, 8);

    p.setPen(QColor(0x0e, 0x13, 0x19));
    // The divider between the two sides is drawn last, so it lies on top of the header, sheet and
    // status strip.
    p.drawLine(435, 22, 435, 520);
    return image;
}

QImage paintSplash()
{
    // Premultiplied ARGB filled with transparency, so the pixels outside the rounded corners stay
    // see-through.
    QImage image(420, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 420, 160);
    back.setColorAt(0, QColor(0x1d, 0x2a, 0x3b));
    back.setColorAt(1, QColor(0x0e, 0x14, 0x1c));
    p.setPen(QPen(QColor(0x44, 0x55, 0x6a), 1));
    p.setBrush(back);
    p.drawRoundedRect(QRectF(0.5, 0.5, 419, 159), 12, 12);
    // A strip of film frames along the foot.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 18));
    // Frames start at x = 14 + 26k while the frame's right edge stays at or below 406. That gives
    // k = 0 to 14, fifteen frames, the last spanning 378 to 396.
    for (int x = 14; x + 18 <= 406; x += 26) p.drawRoundedRect(QRectF(x, 136, 18, 12), 2, 2);
    // With radius 38 the mark spans x 34 to 110, clear of the title text at x 126.
    drawLogoMark(p, QPointF(72, 70), 38);
    p.setPen(kInk);
    p.setFont(uiFont(40, QFont::Bold));
    p.drawText(QRectF(126, 30, 280, 50), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Quorvel"));
    p.setPen(kAccent);
    p.setFont(uiFont(15));
    p.drawText(QRectF(128, 78, 280, 22), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Video Watermark Studio"));
    p.setPen(QColor(0x8a, 0x98, 0xa8));
    p.setFont(uiFont(11));
    p.drawText(QRectF(128, 102, 280, 18), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Version 5.1   \u00b7   Brindlewick"));
    return image;
}

// Builds 2 x points vertices, alternating outer and inner radius, spaced π/points apart. The first
// vertex is at -π/2, which points straight up because y grows downward. With points = 4, outer
// tips fall every 90° and inner corners halfway between them.
QPainterPath star(const QPointF& c, qreal outer, qreal inner, int points)
{
    QPainterPath path;
    for (int i = 0; i < points * 2; ++i) {
        const qreal r = (i % 2) ? inner : outer;
        const qreal a = -M_PI / 2 + i * M_PI / points;
        const QPointF pt = c + QPointF(r * qCos(a), r * qSin(a));
        if (i == 0) path.moveTo(pt); else path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

}  // namespace

const QImage& mainBackground()
{
    // Painted on the first call only. C++ makes this static's initialisation thread-safe, and the
    // returned reference stays valid until the program ends.
    static const QImage image = paintBackground();
    return image;
}

const QImage& splashPicture()
{
    static const QImage image = paintSplash();
    return image;
}

// Glyphs are designed on a 24 x 24 grid and scaled into the box.
void drawGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& colour)
{
    // Returns before save(), so nothing is changed on the painter.
    if (glyph == Glyph::None) return;
    QPainter& p = painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Using the smaller side keeps the glyph square. For a 40 x 24 box the scale is 1 and the 24 x
    // 24 grid is centred, leaving 8 px on each side.
    const qreal scale = qMin(box.width(), box.height()) / 24.0;
    p.translate(box.center() - QPointF(12 * scale, 12 * scale));
    p.scale(scale, scale);
    // The pen width is in grid units, so it scales with the glyph; the rounded caps and joins
    // soften line ends at small sizes.
    const QPen line(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::Add:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Glyph::Remove:
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Glyph::Clear:
        p.drawRoundedRect(QRectF(6.5, 7, 11, 13), 1.5, 1.5);
        p.drawLine(QPointF(4.5, 5.5), QPointF(19.5, 5.5));
        p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
        break;
    case Glyph::Play: {
        QPainterPath path;
        path.moveTo(7, 4.5); path.lineTo(19.5, 12); path.lineTo(7, 19.5); path.closeSubpath();
        // Filled glyphs switch the pen off; the restore() at the end undoes this, so the caller's
        // painter is unaffected.
        p.setPen(Qt::NoPen); p.setBrush(colour); p.drawPath(path);
        break;
    }
    case Glyph::Pause:
        p.setPen(Qt::NoPen); p.setBrush(colour);
        p.drawRoundedRect(QRectF(6, 5, 4.5, 14), 1, 1);
        p.drawRoundedRect(QRectF(13.5, 5, 4.5, 14), 1, 1);
        break;
    case Glyph::Stop:
        p.setPen(Qt::NoPen); p.setBrush(colour);
        p.drawRoundedRect(QRectF(6, 6, 12, 12), 1.5, 1.5);
        break;
    case Glyph::Camera:
        p.drawRoundedRect(QRectF(3.5, 7.5, 17, 12), 2, 2);
        p.drawLine(QPointF(8.5, 7.5), QPointF(10, 5)); p.drawLine(QPointF(10, 5), QPointF(14, 5));
        p.drawLine(QPointF(14, 5), QPointF(15.5, 7.5));
        p.drawEllipse(QPointF(12, 13.5), 3.4, 3.4);
        break;
    case Glyph::DropArrow: {
        QPainterPath path;
        path.moveTo(6, 9); path.lineTo(18, 9); path.lineTo(12, 16); path.closeSubpath();
        p.setPen(Qt::NoPen); p.setBrush(colour); p.drawPath(path);
        break;
    }
    case Glyph::Speaker:
    case Glyph::Mute: {
        QPainterPath body;
        body.moveTo(4, 9.5); body.lineTo(8, 9.5); body.lineTo(13, 5); body.lineTo(13, 19);
        body.lineTo(8, 14.5); body.lineTo(4, 14.5); body.closeSubpath();
        p.setBrush(colour); p.setPen(Qt::NoPen); p.drawPath(body);
        // The outline pen is set back so the sound waves or the cross that follow are stroked
        // rather than filled.
        p.setPen(line); p.setBrush(Qt::NoBrush);
        if (glyph == Glyph::Speaker) {
            // QPainter arc angles are in sixteenths of a degree. Starting at -50° and sweeping
            // 100° gives an arc centred on three o'clock, opening to the right of the speaker.
            p.drawArc(QRectF(10, 8, 8, 8), -50 * 16, 100 * 16);
            p.drawArc(QRectF(9, 4.5, 13, 15), -50 * 16, 100 * 16);
        } else {
            p.drawLine(QPointF(16, 9), QPointF(21, 15));
            p.drawLine(QPointF(21, 9), QPointF(16, 15));
        }
        break;
    }
    case Glyph::Text: {
        // The 20 px font size is in grid units and is scaled by the painter's transform like
        // everything else.
        QFont font(QStringLiteral("Liberation Serif"));
        font.setPixelSize(20);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("T"));
        p.drawLine(QPointF(5, 21.5), QPointF(19, 21.5));
        break;
    }
    case Glyph::Image: {
        p.drawRoundedRect(QRectF(3, 4.5, 18, 15), 2, 2);
        QPainterPath hills;
        hills.moveTo(4, 18); hills.lineTo(9.5, 11.5); hills.lineTo(13, 15); hills.lineTo(15.5, 12.5);
        hills.lineTo(20, 18);
        p.drawPath(hills);
        p.setBrush(colour); p.setPen(Qt::NoPen); p.drawEllipse(QPointF(16, 8.5), 1.8, 1.8);
        break;
    }
    case Glyph::Shape:
        p.drawEllipse(QPointF(9, 9), 5.5, 5.5);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(11, 11, 9.5, 9.5), 1.5, 1.5);
        break;
    case Glyph::Effects:
        p.setPen(Qt::NoPen); p.setBrush(colour);
        // The inner radius is 0.4 of the outer for both stars, so the small star has the same
        // shape as the large one.
        p.drawPath(star(QPointF(10, 13), 8, 3.2, 4));
        p.drawPath(star(QPointF(18.5, 6), 4, 1.6, 4));
        break;
    case Glyph::Run: {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath path;
        path.moveTo(9.5, 7.5); path.lineTo(16.5, 12); path.lineTo(9.5, 16.5); path.closeSubpath();
        p.setPen(Qt::NoPen); p.setBrush(colour); p.drawPath(path);
        break;
    }
    case Glyph::Folder: {
        QPainterPath path;
        path.moveTo(3, 7); path.lineTo(9, 7); path.lineTo(11, 9); path.lineTo(21, 9);
        path.lineTo(21, 19); path.lineTo(3, 19); path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case Glyph::Globe:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawEllipse(QPointF(12, 12), 3.8, 8.5);
        p.drawLine(QPointF(3.5, 12), QPointF(20.5, 12));
        break;
    case Glyph::Options:
        // Eight teeth at 45° steps, each running from radius 6.5 to 9.5 with flat ends. The normal
        // pen then draws the ring and the hub over them.
        p.setPen(QPen(colour, 3.2, Qt::SolidLine, Qt::FlatCap));
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            p.drawLine(QPointF(12 + 6.5 * qCos(a), 12 + 6.5 * qSin(a)),
                       QPointF(12 + 9.5 * qCos(a), 12 + 9.5 * qSin(a)));
        }
        p.setPen(line);
        p.drawEllipse(QPointF(12, 12), 6.2, 6.2);
        p.drawEllipse(QPointF(12, 12), 2.3, 2.3);
        break;
    case Glyph::None:
        break;
    }
    p.restore();
}

}  // namespace qv::Artwork
