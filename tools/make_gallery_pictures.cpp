// Draws the gallery's supplied watermark pictures: 140 PNG pictures in nine themed category
// folders and 73 animated GIFs in "Animated". Every picture is drawn here with QPainter; the
// GIFs' frames are handed to ImageMagick, which builds the palette and writes the file.
// Fixed tables and no randomness or clock: every run writes the same bytes.
//
//   make_gallery_pictures <convert program> <Example folder>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <vector>

namespace {

// The cos and sin calls below work in radians, while QPainter::rotate takes degrees, hence the 180
// / kPi conversions.
constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------------------------
// Colours and text

struct Palette {
    // main fills shapes, dark gives outlines, tails and shading, light is a pale tint, and ink is
    // plain white.
    QColor main, dark, light, ink;
};

// All four colours come from one hue. Hue 215 with the defaults gives main HSV (215, 210, 205),
// dark (215, 240, 112) and light (215, 52, 255); dark's saturation is capped at 255.
Palette paletteOf(int hue, int saturation = 210, int value = 205)
{
    Palette p;
    p.main = QColor::fromHsv(hue, saturation, value);
    p.dark = QColor::fromHsv(hue, std::min(255, saturation + 30), value * 55 / 100);
    p.light = QColor::fromHsv(hue, saturation * 25 / 100, 255);
    p.ink = QColor(255, 255, 255);
    return p;
}

// A text as a path centred on (0, 0), scaled to fit width × height.
QPainterPath textPath(const QString& text, double width, double height, const QString& family = "DejaVu Sans",
                      int weight = QFont::Black, bool italic = false)
{
    // Text is laid out at a fixed 100-pixel size with hinting off and only then scaled, so its
    // outline depends on the text and the box alone.
    QFont font(family);
    font.setPixelSize(100);
    font.setWeight(QFont::Weight(weight));
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    QPainterPath path;
    const QStringList lines = text.split('\n');
    const QFontMetricsF metrics(font);
    double y = 0;
    for (const QString& line : lines) {
        QPainterPath one;
        one.addText(0, 0, font, line);
        const QRectF box = one.boundingRect();
        // Each line is centred on x = 0 by itself, and the lines step down by 95% of the font's
        // line height.
        path.addPath(one.translated(-box.center().x(), y));
        y += metrics.height() * 0.95;
    }
    const QRectF box = path.boundingRect();
    // Empty text, or text of spaces only, has an empty box and is returned as it is, which avoids
    // dividing by a zero width.
    if (box.isEmpty()) return path;
    // One scale keeps the proportions. A 400×100 text fitted to 200×80 scales by min(0.5, 0.8) =
    // 0.5 and ends up 200×50. The transform first moves the box centre to the origin, then scales.
    const double scale = std::min(width / box.width(), height / box.height());
    QTransform t;
    t.scale(scale, scale);
    t.translate(-box.center().x(), -box.center().y());
    return t.map(path);
}

void drawText(QPainter& p, const QString& text, QPointF centre, double width, double height, QColor fill,
              QColor outline = Qt::transparent, double outlineWidth = 0, const QString& family = "DejaVu Sans",
              int weight = QFont::Black, bool italic = false)
{
    // The outline is stroked before the fill, so the fill covers its inner half and only an outer
    // rim of outlineWidth / 2 shows.
    const QPainterPath path = textPath(text, width, height, family, weight, italic).translated(centre);
    if (outlineWidth > 0 && outline.alpha() > 0) {
        p.strokePath(path, QPen(outline, outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    p.fillPath(path, fill);
}

// Letters set along a circle of the given radius, centred at the top (or bottom when below).
void drawArcText(QPainter& p, const QString& text, QPointF centre, double radius, double pixelSize, QColor colour,
                 bool below = false)
{
    QFont font("DejaVu Sans");
    font.setPixelSize(std::max(1, int(pixelSize)));
    font.setWeight(QFont::Bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF metrics(font);
    const double total = metrics.horizontalAdvance(text);
    // The first letter starts half the text's arc (advance divided by radius) before the top or
    // bottom, so the word is centred there. Below the circle the angle runs the other way, so the
    // upright letters still read left to right.
    double angle = (below ? 1 : -1) * total / radius / 2;  // radians from the top/bottom
    for (const QChar c : text) {
        const double w = metrics.horizontalAdvance(c);
        // mid is the angle of this letter's centre: the running angle plus half of the letter's
        // own arc.
        const double mid = angle + (below ? -1 : 1) * w / radius / 2;
        p.save();
        p.translate(centre);
        if (below) {
            p.rotate(mid * 180 / kPi);
            p.translate(0, radius);
            // Below the circle the baseline sits 70% of the ascent outside the ring, so letters
            // hang under it. Above, it sits 35% of the ascent inside, so letters stand mostly over
            // the ring.
            p.translate(-w / 2, metrics.ascent() * 0.7);
        } else {
            p.rotate(mid * 180 / kPi);
            p.translate(0, -radius);
            p.translate(-w / 2, metrics.ascent() * 0.35);
        }
        QPainterPath glyph;
        glyph.addText(0, 0, font, QString(c));
        p.fillPath(glyph, colour);
        p.restore();
        // The running angle moves on by the letter's whole arc, so wide letters take more of the
        // circle.
        angle += (below ? -1 : 1) * w / radius;
    }
}

// ---------------------------------------------------------------------------------------------
// Glyphs: paths in a box from -1 to 1

enum class Glyph { None, Heart, Star, Check, Cross, Lock, Play, Note, Bolt, Home, Mail, Bell, Gear, Cloud, Sun,
                   // Camera2 draws the same body as Camera, with a smaller disc inside the lens.
                   Moon, Snow, Leaf, Drop, Camera, Cup, Tree, Gift, Flower, Paw, Crown, Eye, Globe, Shield, Wifi,
                   Balloon, Pumpkin, Camera2 };

// Vertices alternate between the outer and inner radius, starting straight up (−π/2) plus turn.
// Five points make ten vertices 36° apart.
QPainterPath starPath(int points, double outer, double inner, double turn = 0)
{
    QPainterPath path;
    for (int i = 0; i < 2 * points; ++i) {
        const double a = turn - kPi / 2 + i * kPi / points;
        const double r = (i % 2) ? inner : outer;
        const QPointF pt(r * std::cos(a), r * std::sin(a));
        if (i == 0) path.moveTo(pt); else path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

// Four cubic curves meet at the bottom tip (0, 0.95·s) and at the notch in the top (0, −0.55·s);
// the width runs from −s to s.
QPainterPath heartPath(double s = 1)
{
    QPainterPath path;
    path.moveTo(0, 0.95 * s);
    path.cubicTo(-0.2 * s, 0.7 * s, -1.0 * s, 0.25 * s, -1.0 * s, -0.3 * s);
    path.cubicTo(-1.0 * s, -0.85 * s, -0.3 * s, -1.05 * s, 0, -0.55 * s);
    path.cubicTo(0.3 * s, -1.05 * s, 1.0 * s, -0.85 * s, 1.0 * s, -0.3 * s);
    path.cubicTo(1.0 * s, 0.25 * s, 0.2 * s, 0.7 * s, 0, 0.95 * s);
    return path;
}

// Turns an open line into a filled outline with round ends and joins. simplified merges crossing
// parts into one outline, so later united and subtracted calls act on a clean shape.
QPainterPath strokeOf(const QPainterPath& line, double width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line).simplified();
}

// Each glyph is built in a box of about −1 to 1 with y pointing down, so callers scale it by a
// radius. WindingFill lets overlapping subpaths added to this path fill as one; cases that assign
// a new path take that path's own fill rule.
QPainterPath glyphPath(Glyph g)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    switch (g) {
    case Glyph::None: break;
    case Glyph::Heart: path = heartPath(); break;
    case Glyph::Star: path = starPath(5, 1.0, 0.42); break;
    case Glyph::Check: {
        QPainterPath line;
        line.moveTo(-0.75, 0.0);
        line.lineTo(-0.2, 0.55);
        line.lineTo(0.8, -0.6);
        // The check and the cross are open lines stroked into outlines, so they fill like the
        // other glyphs.
        path = strokeOf(line, 0.34);
        break;
    }
    case Glyph::Cross: {
        QPainterPath line;
        line.moveTo(-0.65, -0.65);
        line.lineTo(0.65, 0.65);
        line.moveTo(0.65, -0.65);
        line.lineTo(-0.65, 0.65);
        path = strokeOf(line, 0.32);
        break;
    }
    case Glyph::Lock: {
        path.addRoundedRect(QRectF(-0.75, -0.1, 1.5, 1.05), 0.15, 0.15);
        QPainterPath shackle;
        shackle.moveTo(-0.45, 0.0);
        shackle.lineTo(-0.45, -0.4);
        // The shackle goes up, over a half circle from 180° to 0°, and back down. It is stroked
        // 0.2 wide and united with the body.
        shackle.arcTo(QRectF(-0.45, -0.95, 0.9, 0.9), 180, -180);
        shackle.lineTo(0.45, 0.0);
        path = path.united(strokeOf(shackle, 0.2));
        QPainterPath hole;
        hole.addEllipse(QPointF(0, 0.32), 0.14, 0.14);
        // The keyhole, a circle and a slot, is subtracted so the background shows through it.
        hole.addRect(QRectF(-0.06, 0.35, 0.12, 0.3));
        path = path.subtracted(hole);
        break;
    }
    case Glyph::Play: {
        path.moveTo(-0.55, -0.8);
        path.lineTo(0.85, 0);
        path.lineTo(-0.55, 0.8);
        path.closeSubpath();
        break;
    }
    case Glyph::Note: {
        path.addEllipse(QPointF(-0.45, 0.6), 0.32, 0.25);
        path.addEllipse(QPointF(0.55, 0.4), 0.32, 0.25);
        path.addRect(QRectF(-0.2, -0.85, 0.12, 1.45));
        path.addRect(QRectF(0.8, -1.0, 0.12, 1.4));
        QPainterPath beam;
        beam.moveTo(-0.2, -0.85);
        beam.lineTo(0.92, -1.0);
        beam.lineTo(0.92, -0.7);
        beam.lineTo(-0.2, -0.55);
        beam.closeSubpath();
        path.addPath(beam);
        break;
    }
    case Glyph::Bolt: {
        const QPointF pts[] = {{0.2, -1.0}, {-0.6, 0.15}, {-0.05, 0.15}, {-0.25, 1.0}, {0.6, -0.2}, {0.05, -0.2}};
        // The six points zigzag from the top tip to the bottom tip, making one closed bolt.
        path.addPolygon(QPolygonF(QList<QPointF>(std::begin(pts), std::end(pts))));
        path.closeSubpath();
        break;
    }
    case Glyph::Home: {
        path.moveTo(0, -0.9);
        path.lineTo(0.95, 0.0);
        path.lineTo(0.65, 0.0);
        path.lineTo(0.65, 0.85);
        path.lineTo(-0.65, 0.85);
        path.lineTo(-0.65, 0.0);
        path.lineTo(-0.95, 0.0);
        path.closeSubpath();
        QPainterPath door;
        door.addRect(QRectF(-0.18, 0.3, 0.36, 0.55));
        path = path.subtracted(door);
        break;
    }
    case Glyph::Mail: {
        path.addRoundedRect(QRectF(-0.95, -0.6, 1.9, 1.2), 0.1, 0.1);
        QPainterPath flap;
        flap.moveTo(-0.85, -0.5);
        flap.lineTo(0, 0.15);
        flap.lineTo(0.85, -0.5);
        // Subtracting the stroked flap cuts a V-shaped gap into the envelope.
        path = path.subtracted(strokeOf(flap, 0.12));
        break;
    }
    case Glyph::Bell: {
        path.moveTo(-0.75, 0.55);
        path.cubicTo(-0.5, 0.3, -0.6, -0.75, 0, -0.75);
        path.cubicTo(0.6, -0.75, 0.5, 0.3, 0.75, 0.55);
        path.closeSubpath();
        path.addEllipse(QPointF(0, 0.72), 0.18, 0.18);
        path.addEllipse(QPointF(0, -0.82), 0.12, 0.12);
        break;
    }
    case Glyph::Gear: {
        // Eight teeth 45° apart overlap a disc of radius 0.72. simplified joins them into one
        // outline before the hub hole of radius 0.3 is cut.
        for (int i = 0; i < 8; ++i) {
            QTransform t;
            t.rotate(i * 45);
            QPainterPath tooth;
            tooth.addRect(QRectF(-0.17, -1.0, 0.34, 0.4));
            path.addPath(t.map(tooth));
        }
        path.addEllipse(QPointF(0, 0), 0.72, 0.72);
        path = path.simplified();
        QPainterPath hole;
        hole.addEllipse(QPointF(0, 0), 0.3, 0.3);
        path = path.subtracted(hole);
        break;
    }
    case Glyph::Cloud: {
        path.addEllipse(QPointF(-0.45, 0.15), 0.42, 0.42);
        path.addEllipse(QPointF(0.1, -0.15), 0.55, 0.55);
        path.addEllipse(QPointF(0.55, 0.2), 0.38, 0.38);
        path.addRoundedRect(QRectF(-0.85, 0.1, 1.75, 0.48), 0.24, 0.24);
        // Three circles on a rounded base are merged into one outline.
        path = path.simplified();
        break;
    }
    case Glyph::Sun: {
        path.addEllipse(QPointF(0, 0), 0.48, 0.48);
        // Twelve rays 30° apart run from 0.62 to 1.0, leaving a gap around the disc of radius
        // 0.48.
        for (int i = 0; i < 12; ++i) {
            QTransform t;
            t.rotate(i * 30);
            QPainterPath ray;
            ray.moveTo(-0.09, -0.62);
            ray.lineTo(0, -1.0);
            ray.lineTo(0.09, -0.62);
            ray.closeSubpath();
            path.addPath(t.map(ray));
        }
        break;
    }
    case Glyph::Moon: {
        path.addEllipse(QPointF(0, 0), 0.85, 0.85);
        QPainterPath bite;
        // Subtracting a disc moved up and to the right leaves a crescent open toward that side.
        bite.addEllipse(QPointF(0.4, -0.3), 0.72, 0.72);
        path = path.subtracted(bite);
        break;
    }
    case Glyph::Snow: {
        QPainterPath lines;
        for (int i = 0; i < 6; ++i) {
            const double a = i * kPi / 3;
            // Six arms 60° apart, measured from straight up. Each arm carries two twigs at 60% of
            // its length, turned ±0.7 rad from it.
            const QPointF tip(std::sin(a) * 0.95, -std::cos(a) * 0.95);
            lines.moveTo(0, 0);
            lines.lineTo(tip);
            const QPointF mid = tip * 0.6;
            const double b1 = a - 0.7, b2 = a + 0.7;
            lines.moveTo(mid);
            lines.lineTo(mid + QPointF(std::sin(b1) * 0.3, -std::cos(b1) * 0.3));
            lines.moveTo(mid);
            lines.lineTo(mid + QPointF(std::sin(b2) * 0.3, -std::cos(b2) * 0.3));
        }
        path = strokeOf(lines, 0.13);
        break;
    }
    case Glyph::Leaf: {
        path.moveTo(-0.8, 0.8);
        path.cubicTo(-0.9, -0.3, 0.0, -0.9, 0.9, -0.9);
        path.cubicTo(0.9, 0.0, 0.3, 0.9, -0.8, 0.8);
        QPainterPath vein;
        vein.moveTo(-0.85, 0.85);
        vein.lineTo(0.5, -0.5);
        path = path.subtracted(strokeOf(vein, 0.08));
        break;
    }
    case Glyph::Drop: {
        path.moveTo(0, -0.95);
        path.cubicTo(0.35, -0.4, 0.7, 0.0, 0.7, 0.3);
        // A negative sweep from 0° passes through the bottom, so this is the lower half of a
        // circle of diameter 1.4 that rounds off the drop.
        path.arcTo(QRectF(-0.7, -0.4, 1.4, 1.4), 0, -180);
        path.cubicTo(-0.7, 0.0, -0.35, -0.4, 0, -0.95);
        break;
    }
    case Glyph::Camera:
    case Glyph::Camera2: {
        path.addRoundedRect(QRectF(-0.95, -0.45, 1.9, 1.25), 0.18, 0.18);
        path.addRect(QRectF(-0.35, -0.7, 0.7, 0.3));
        path = path.simplified();
        QPainterPath lens;
        lens.addEllipse(QPointF(0, 0.17), 0.42, 0.42);
        path = path.subtracted(lens);
        // The lens is cut out and a smaller disc put back, which leaves a ring: a disc of 0.26 for
        // Camera, 0.18 for Camera2.
        path.addEllipse(QPointF(0, 0.17), g == Glyph::Camera ? 0.26 : 0.18, g == Glyph::Camera ? 0.26 : 0.18);
        break;
    }
    case Glyph::Cup: {
        path.moveTo(-0.7, -0.45);
        path.lineTo(0.45, -0.45);
        path.lineTo(0.38, 0.55);
        path.quadTo(0.35, 0.8, 0.1, 0.8);
        path.lineTo(-0.35, 0.8);
        path.quadTo(-0.6, 0.8, -0.63, 0.55);
        path.closeSubpath();
        QPainterPath handle;
        handle.addEllipse(QPointF(0.5, 0.05), 0.3, 0.3);
        // The handle is a stroked ring united with the cup; the steam lines are added beside it
        // without merging.
        path = path.united(strokeOf(handle, 0.12));
        QPainterPath steam;
        steam.moveTo(-0.3, -0.6);
        steam.cubicTo(-0.45, -0.75, -0.15, -0.85, -0.3, -1.0);
        steam.moveTo(0.05, -0.6);
        steam.cubicTo(-0.1, -0.75, 0.2, -0.85, 0.05, -1.0);
        path.addPath(strokeOf(steam, 0.08));
        break;
    }
    case Glyph::Tree: {
        path.moveTo(0, -1.0);
        path.lineTo(0.55, -0.3);
        path.lineTo(0.3, -0.3);
        path.lineTo(0.75, 0.35);
        path.lineTo(-0.75, 0.35);
        path.lineTo(-0.3, -0.3);
        path.lineTo(-0.55, -0.3);
        path.closeSubpath();
        path.addRect(QRectF(-0.13, 0.35, 0.26, 0.5));
        break;
    }
    case Glyph::Gift: {
        path.addRect(QRectF(-0.8, -0.25, 1.6, 1.1));
        path.addRect(QRectF(-0.9, -0.5, 1.8, 0.3));
        QPainterPath bow;
        bow.addEllipse(QPointF(-0.28, -0.72), 0.28, 0.18);
        bow.addEllipse(QPointF(0.28, -0.72), 0.28, 0.18);
        path.addPath(bow);
        path = path.simplified();
        QPainterPath ribbon;
        ribbon.addRect(QRectF(-0.08, -0.5, 0.16, 1.35));
        // The ribbon slot is cut through the box, the lid and the bow, splitting the gift down the
        // middle.
        path = path.subtracted(ribbon);
        break;
    }
    case Glyph::Flower: {
        for (int i = 0; i < 6; ++i) {
            const double a = i * kPi / 3;
            // Six petals sit 60° apart, 0.5 from the centre. The centre is cut out and a smaller
            // dot put back, leaving a gap ring.
            path.addEllipse(QPointF(std::cos(a) * 0.5, std::sin(a) * 0.5), 0.38, 0.38);
        }
        path = path.simplified();
        QPainterPath centre;
        centre.addEllipse(QPointF(0, 0), 0.25, 0.25);
        path = path.subtracted(centre);
        path.addEllipse(QPointF(0, 0), 0.17, 0.17);
        break;
    }
    case Glyph::Paw: {
        path.addEllipse(QPointF(0, 0.35), 0.48, 0.4);
        path.addEllipse(QPointF(-0.62, -0.2), 0.2, 0.26);
        path.addEllipse(QPointF(-0.25, -0.62), 0.2, 0.27);
        path.addEllipse(QPointF(0.25, -0.62), 0.2, 0.27);
        path.addEllipse(QPointF(0.62, -0.2), 0.2, 0.26);
        break;
    }
    case Glyph::Crown: {
        path.moveTo(-0.9, 0.6);
        path.lineTo(-0.95, -0.5);
        path.lineTo(-0.45, -0.05);
        path.lineTo(0, -0.75);
        path.lineTo(0.45, -0.05);
        path.lineTo(0.95, -0.5);
        path.lineTo(0.9, 0.6);
        path.closeSubpath();
        path.addRect(QRectF(-0.9, 0.7, 1.8, 0.18));
        break;
    }
    case Glyph::Eye: {
        path.moveTo(-1.0, 0);
        path.quadTo(0, -0.9, 1.0, 0);
        path.quadTo(0, 0.9, -1.0, 0);
        QPainterPath iris;
        iris.addEllipse(QPointF(0, 0), 0.36, 0.36);
        // The iris is cut out of the almond shape and a pupil of half its radius put back.
        path = path.subtracted(iris);
        path.addEllipse(QPointF(0, 0), 0.18, 0.18);
        break;
    }
    case Glyph::Globe: {
        QPainterPath lines;
        lines.addEllipse(QPointF(0, 0), 0.9, 0.9);
        lines.addEllipse(QPointF(0, 0), 0.4, 0.9);
        lines.moveTo(-0.9, 0);
        lines.lineTo(0.9, 0);
        lines.moveTo(-0.78, -0.45);
        lines.lineTo(0.78, -0.45);
        lines.moveTo(-0.78, 0.45);
        lines.lineTo(0.78, 0.45);
        lines.moveTo(0, -0.9);
        lines.lineTo(0, 0.9);
        // The globe is drawn as lines: an outer circle, a narrow meridian ellipse, three parallels
        // and the axis, all stroked 0.1 wide.
        path = strokeOf(lines, 0.1);
        break;
    }
    case Glyph::Shield: {
        path.moveTo(0, -0.95);
        path.lineTo(0.8, -0.65);
        path.cubicTo(0.8, 0.2, 0.5, 0.7, 0, 0.95);
        path.cubicTo(-0.5, 0.7, -0.8, 0.2, -0.8, -0.65);
        path.closeSubpath();
        break;
    }
    case Glyph::Wifi: {
        QPainterPath arcs;
        for (int i = 1; i <= 3; ++i) {
            const double r = 0.3 * i;
            // The three arcs have radii 0.3, 0.6 and 0.9 around (0, 0.55), each going from 135° to
            // 45°, the quarter over the top. arcMoveTo starts each one without a line from the
            // last.
            arcs.arcMoveTo(QRectF(-r, 0.55 - r, 2 * r, 2 * r), 135);
            arcs.arcTo(QRectF(-r, 0.55 - r, 2 * r, 2 * r), 135, -90);
        }
        path = strokeOf(arcs, 0.14);
        path.addEllipse(QPointF(0, 0.55), 0.13, 0.13);
        break;
    }
    case Glyph::Balloon: {
        path.addEllipse(QPointF(0, -0.3), 0.55, 0.65);
        path.moveTo(0, 0.33);
        path.lineTo(0.12, 0.45);
        path.lineTo(-0.12, 0.45);
        path.closeSubpath();
        QPainterPath cord;
        cord.moveTo(0, 0.45);
        // The knot hangs under the balloon and the thin stroked cord winds down from it.
        cord.cubicTo(0.2, 0.65, -0.2, 0.8, 0.05, 1.0);
        path.addPath(strokeOf(cord, 0.05));
        break;
    }
    case Glyph::Pumpkin: {
        path.addEllipse(QPointF(-0.35, 0.15), 0.5, 0.7);
        path.addEllipse(QPointF(0.35, 0.15), 0.5, 0.7);
        path.addEllipse(QPointF(0, 0.15), 0.5, 0.75);
        path.addRect(QRectF(-0.08, -0.8, 0.16, 0.3));
        path = path.simplified();
        QPainterPath face;
        face.moveTo(-0.5, -0.05);
        face.lineTo(-0.3, -0.3);
        face.lineTo(-0.1, -0.05);
        face.closeSubpath();
        face.moveTo(0.5, -0.05);
        face.lineTo(0.3, -0.3);
        face.lineTo(0.1, -0.05);
        face.closeSubpath();
        face.moveTo(-0.5, 0.3);
        face.quadTo(0, 0.75, 0.5, 0.3);
        face.quadTo(0, 0.5, -0.5, 0.3);
        // The eyes and the grin are subtracted from the merged body, so they are see-through.
        path = path.subtracted(face);
        break;
    }
    }
    return path;
}

void drawGlyph(QPainter& p, Glyph g, QPointF centre, double radius, QColor colour, double turnDegrees = 0)
{
    // Glyph::None draws nothing, so designs without a glyph can still call this.
    if (g == Glyph::None) return;
    // Points are scaled by radius first, then turned by turnDegrees about the glyph's centre, then
    // moved to centre.
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(turnDegrees);
    t.scale(radius, radius);
    p.fillPath(t.map(glyphPath(g)), colour);
}

// ---------------------------------------------------------------------------------------------
// Soft edges: a blurred halo of the drawing's own outline under it.

void blurAlpha(std::vector<float>& a, int w, int h, int radius)
{
    // Three passes of a box blur, across then down, with a window of 2·radius + 1, approximate a
    // Gaussian; outside the edges the border value repeats. Each row or column keeps a running sum
    // that adds the value coming in at x + radius + 1 and drops the one leaving at x − radius,
    // both clamped.
    std::vector<float> tmp(a.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            double sum = 0;
            for (int x = -radius; x <= radius; ++x) sum += a[size_t(y) * w + std::clamp(x, 0, w - 1)];
            for (int x = 0; x < w; ++x) {
                // With radius 2, one fully opaque pixel away from the edges becomes 0.2 over five
                // pixels after a single horizontal pass.
                tmp[size_t(y) * w + x] = float(sum / (2 * radius + 1));
                sum += a[size_t(y) * w + std::min(x + radius + 1, w - 1)] - a[size_t(y) * w + std::max(x - radius, 0)];
            }
        }
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int y = -radius; y <= radius; ++y) sum += tmp[size_t(std::clamp(y, 0, h - 1)) * w + x];
            for (int y = 0; y < h; ++y) {
                a[size_t(y) * w + x] = float(sum / (2 * radius + 1));
                sum += tmp[size_t(std::min(y + radius + 1, h - 1)) * w + x] - tmp[size_t(std::max(y - radius, 0)) * w + x];
            }
        }
    }
}

// The halo uses only the art's alpha: it is blurred, multiplied by strength and capped at 1,
// painted in haloColour, and then the art is drawn on top. Strength 1.2 turns a blurred 0.5 into
// 0.6, and 0.45 turns it into 0.225.
QImage withHalo(const QImage& art, QColor haloColour, int radius, double strength)
{
    const int w = art.width(), h = art.height();
    std::vector<float> alpha(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        // The art comes from blankCanvas, so each row can be read as QRgb values; premultiplying
        // does not change alpha.
        const QRgb* row = reinterpret_cast<const QRgb*>(art.constScanLine(y));
        for (int x = 0; x < w; ++x) alpha[size_t(y) * w + x] = qAlpha(row[x]) / 255.0f;
    }
    blurAlpha(alpha, w, h, radius);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double a = std::min(1.0, alpha[size_t(y) * w + x] * strength);
            // The pixel is premultiplied to match the output format; a plain colour with partial
            // alpha would not be a valid premultiplied pixel.
            row[x] = qPremultiply(qRgba(haloColour.red(), haloColour.green(), haloColour.blue(), int(a * 255 + 0.5)));
        }
    }
    QPainter p(&out);
    p.drawImage(0, 0, art);
    return out;
}

QImage blankCanvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void beginPainting(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// ---------------------------------------------------------------------------------------------
// Still designs

enum class Shape { Stamp, Seal, Ribbon, Burst, ShieldBadge, HeartBadge, Tag, Bubble, Disc, Words, Hexagon,
                   Face, Frame, Diamond, Pill };

// One still picture: its shape, words, glyph, hue, size, tilt and variant, given in that order in
// the tables.
struct Design {
    Shape shape;
    // For Seal, up to three parts split by '|' (top arc, middle, bottom arc); elsewhere '\n'
    // splits lines.
    const char* text;
    Glyph glyph;
    int hue;
    int size;  // longest side in pixels
    int turn = 0;  // degrees, counter-clockwise
    // Picks a shape-specific alternative; the same number means different things to different
    // shapes.
    int variant = 0;
};

// The width is always size. The height is a share of it with a 96-pixel floor: a 360 stamp is 151
// high (42%), or 198 with variant 1 (55%); a 200 stamp would be 84 and is raised to 96.
QSize canvasSize(const Design& d)
{
    switch (d.shape) {
    case Shape::Words:
        return {d.size, std::max(96, d.size * (QByteArray(d.text).contains('\n') ? 62 : 48) / 100)};
    case Shape::Stamp: case Shape::Ribbon: case Shape::Pill: case Shape::Tag:
        return {d.size, std::max(96, d.size * (d.variant == 1 ? 55 : 42) / 100)};
    case Shape::Bubble: case Shape::Frame:
        return {d.size, std::max(96, d.size * 70 / 100)};
    default:
        return {d.size, d.size};
    }
}

// Odd variants use the pale tint, even ones plain white.
QColor inkOn(const Palette& pal, int variant) { return variant % 2 ? pal.light : QColor(255, 255, 255); }

void drawStamp(QPainter& p, const Design& d, QSizeF s, const Palette& pal)
{
    // Wide rubber stamp: double border, tilted, text inside; the variant picks a filled face.
    const double w = s.width(), h = s.height();
    p.translate(w / 2, h / 2);
    p.rotate(-d.turn);
    // The frame takes 86% of the width and 66% of the height; the line is 6% of the height, at
    // least 2 pixels.
    const double bw = w * 0.86, bh = h * 0.66;
    const QRectF outer(-bw / 2, -bh / 2, bw, bh);
    const double line = std::max(2.0, h * 0.06);
    // Variant 2 is a solid face with a thin white inner border and white text.
    if (d.variant == 2) {
        p.setBrush(pal.main);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(outer, line * 1.5, line * 1.5);
        p.setPen(QPen(QColor(255, 255, 255, 230), line * 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(outer.adjusted(line, line, -line, -line), line, line);
        drawText(p, d.text, {0, 0}, bw * 0.8, bh * 0.58, Qt::white);
        return;
    }
    // The other variants get a half-transparent white face, a thick outer border and a thin inner
    // one inset by 1.4 lines; variant 1 sets the word in a serif family.
    p.setBrush(QColor(255, 255, 255, 120));
    p.setPen(QPen(pal.main, line));
    p.drawRoundedRect(outer, line * 1.5, line * 1.5);
    p.setPen(QPen(pal.main, line * 0.45));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(outer.adjusted(line * 1.4, line * 1.4, -line * 1.4, -line * 1.4), line, line);
    drawText(p, d.text, {0, 0}, bw * 0.78, bh * 0.52, pal.main, Qt::transparent, 0,
             d.variant == 1 ? "Liberation Serif" : "DejaVu Sans");
}

void drawSeal(QPainter& p, const Design& d, QSizeF s, const Palette& pal)
{
    // Round seal: toothed or plain ring, words around it, a glyph or word in the middle.
    const double r = std::min(s.width(), s.height()) * 0.46;
    p.translate(s.width() / 2, s.height() / 2);
    p.rotate(-d.turn);
    // Variant 1 has a toothed edge: a 24-point star whose inner radius is 90% of the outer.
    if (d.variant == 1) {
        p.fillPath(starPath(24, r, r * 0.9), pal.main);
    } else {
        p.setBrush(pal.main);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(0, 0), r, r);
    }
    p.setPen(QPen(Qt::white, std::max(1.5, r * 0.04)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0, 0), r * 0.82, r * 0.82);
    p.drawEllipse(QPointF(0, 0), r * 0.56, r * 0.56);
    const QString text = QString::fromUtf8(d.text);
    // Part 0 runs along the top arc, part 2 along the bottom and part 1 goes in the middle. A
    // glyph takes the middle's place. Text with no '|' shows its one word both on the arc and in
    // the middle.
    const QStringList parts = text.split('|');
    // Arc letters sit on radius 0.64·r, between the white rings at 0.56·r and 0.82·r.
    drawArcText(p, parts.value(0), {0, 0}, r * 0.64, r * 0.2, Qt::white);
    if (parts.size() > 2) drawArcText(p, parts.value(2), {0, 0}, r * 0.64, r * 0.2, Qt::white, true);
    if (d.glyph != Glyph::None)
        drawGlyph(p, d.glyph, {0, 0}, r * 0.4, Qt::white);
    else
        drawText(p, parts.value(1, parts.value(0)), {0, 0}, r * 0.9, r * 0.55, Qt::white);
}

void drawRibbon(QPainter& p, const Design& d, QSizeF s, const Palette& pal)
{
    const double w = s.width(), h = s.height();
    const double bandH = h * 0.55, top = (h - bandH) / 2;
    // Each tail is 12% of the width. The bands below leave those ends free for the tails to show.
    const double tail = w * 0.12;
    // Tails behind the band, darker.
    QPainterPath tails;
    // Each tail is a notched strip whose outer end has a V cut 0.6 tail deep.
    tails.moveTo(0, top + bandH * 0.25);
    tails.lineTo(tail * 1.6, top + bandH * 0.25);
    tails.lineTo(tail * 1.6, top + bandH * 1.25);
    tails.lineTo(0, top + bandH * 1.25);
    tails.lineTo(tail * 0.6, top + bandH * 0.75);
    tails.closeSubpath();
    tails.moveTo(w, top + bandH * 0.25);
    tails.lineTo(w - tail * 1.6, top + bandH * 0.25);
    tails.lineTo(w - tail * 1.6, top + bandH * 1.25);
    tails.lineTo(w, top + bandH * 1.25);
    tails.lineTo(w - tail * 0.6, top + bandH * 0.75);
    tails.closeSubpath();
    // The tails are drawn first so the band covers their inner ends, and they are raised by a
    // fifth of the band, like the flat band.
    p.fillPath(tails.translated(0, -bandH * 0.2), pal.dark);
    QPainterPath band;
    if (d.variant == 1) {
        band.moveTo(tail, top);
        // The arched band bows both edges upward: the top control point is 0.35 band above, and
        // the bottom one sits at 0.65 of the band.
        band.quadTo(w / 2, top - bandH * 0.35, w - tail, top);
        band.lineTo(w - tail, top + bandH);
        band.quadTo(w / 2, top + bandH * 0.65, tail, top + bandH);
        band.closeSubpath();
    } else {
        band.addRect(QRectF(tail, top - bandH * 0.2, w - 2 * tail, bandH));
    }
    p.fillPath(band, pal.main);
    // The text follows each band's shift: up 8% of the band for the arch, 20% for the flat band.
    const double dy = d.variant == 1 ? -bandH * 0.08 : -bandH * 0.2;
    drawText(p, d.text, {w / 2, top + bandH / 2 + dy}, (w - 2 * tail) * 0.82, bandH * 0.6, inkOn(pal, d.variant));
}

void drawBurst(QPainter& p, const Design& d, QSizeF s, const Palette& pal)
{
    const double r = std::min(s.width(), s.height()) * 0.47;
    p.translate(s.width() / 2, s.height() / 2);
    p.rotate(-d.turn);
    // Variants 0, 1 and 2 give 10, 14 and 18 points.
    const int points = 10 + d.variant * 4;
    p.fillPath(starPath(points, r, r * 0.8), pal.main);
    p.setPen(QPen(QColor(255, 255, 255, 200), std::max(1.5, r * 0.03)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0, 0), r * 0.7, r * 0.7);
    // With a glyph, the glyph goes above the centre and a smaller word below; without one, a
    // larger word fills the middle.
    if (d.glyph != Glyph::None) {
        drawGlyph(p, d.glyph, {0, -r * 0.22}, r * 0.3, Qt::white);
        drawText(p, d.text, {0, r * 0.3}, r * 1.1, r * 0.32, Qt::white);
    } else {
        drawText(p, d.text, {0, 0}, r * 1.2, r * 0.75, Qt::white);
    }
}

void drawShieldBadge(QPainter& p, const Design& d, QSizeF s, const Palette& pal)
{
    const double r = std::min(s.width(), s.height()) * 0.47;
    p.translate(s.width() / 2, s.height() / 2);
    QTransform t;
    t.scale(r, r);
    // This badge reuses the Shield glyph scaled by r and is not turned. Its inner outline is the
    // same shape scaled to 84% around the centre.
    const QPainterPath shield = t.map(glyphPath(Glyph::Shield));
    p.fillPath(shield, pal.main);
    QTransform inner;
    inner.scale(0.84, 0.84);
    p.strokePath(inner.map(shield), QPen(Qt::white, std::max(1.5, r * 0.05)));
    if (d.glyph != Glyph::None) drawGlyph(p, d.glyph, {0, -r * 0.18}, r * 0.34, Qt::white);
    // An empty text leaves only the glyph; with no glyph the word is centred and larger.
    if (d.text && *d.text)
        drawText(p, d.text, {0, d.glyph != Glyph::None ? r * 0.38 : 0.0}, r * 1.15,
                 d.glyph != Glyph::None ? r * 0.26 : r * 0.6, Qt::white);
}

void drawHeartBadge(QPainter& p, const Design& d, QSizeF s, const Palette& pal)
{
    const double r = std::min(s.width(), s.height()) * 0.48;
    p.translate(s.width() / 2, s.height() / 2);
    p.rotate(-d.turn);
    QTransform t;
    t.scale(r, r);
    const QPainterPath heart = t.map(heartPath());
    // The gradient runs from a lightened main colour at the top to dark at the bottom.
    QLinearGradient g(0, -r, 0, r);
    g.setColorAt(0, pal.main.lighter(125));
    g.setColorAt(1, pal.dark);
    p.fillPath(heart, g);
    // Variant 1 adds a dashed white outline at 78% of the heart.
    if (d.variant == 1) {
        QTransform small;
        small.scale(0.78, 0.78);
        p.strokePath(small.map(heart), QPen(QColor(255, 255, 255, 210), std::max(1.5, r * 0.04), Qt::DashLine));
    }
    if (d.text && *d.text) drawText(p, d.text, {0, -r * 0.08}, r * 1.25, r * 0.5, Qt::white);
}

void drawTag(QPainter& p, const Design& d, QSizeF s, const Palette& pal)
{
    const double w = s.width(), h = s.height();
    p.translate(w / 2, h / 2);
    p.rotate(-d.turn);
    const double tw = w * 0.9, th = h * 0.72;
    QPainterPath tag;
    // A five-sided tag pointing left. Its slanted edges reach th/2 in from the point, and the
    // string hole is 42% of th in from it.
    tag.moveTo(-tw / 2, 0);
    tag.lineTo(-tw / 2 + th / 2, -th / 2);
    tag.lineTo(tw / 2, -th / 2);
    tag.lineTo(tw / 2, th / 2);
    tag.lineTo(-tw / 2 + th / 2, th / 2);
    tag.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(QPointF(-tw / 2 + th * 0.42, 0), th * 0.1, th * 0.1);
    p.fillPath(tag.subtracted(hole), pal.main);
    // The text is centred in the rectangular part right of the hole, moved th·0.28 to the right
    // and given (tw − th)·0.9 of width.
    drawText(p, d.text, {th * 0.28, 0}, (tw - th) * 0.9, th * 0.6, Qt::white);
}

void drawBubble(QPainter& p, const Design& d, QSizeF s, const Palette& pal)
{
    const double w = s.width(), h = s.height();
    QPainterPath bubble;
    const QRectF body(w * 0.04, h * 0.04, w * 0.92, h * 0.7);
    // Variant 1 uses an ellipse body, the others a rounded rectangle.
    if (d.variant == 1) bubble.addEllipse(body); else bubble.addRoundedRect(body, h * 0.15, h * 0.15);
    QPainterPath tail;
    tail.moveTo(w * 0.25, h * 0.6);
    tail.lineTo(w * 0.18, h * 0.97);
    tail.lineTo(w * 0.45, h * 0.66);
    tail.closeSubpath();
    // The tail overlaps the body. Uniting them makes one outline, so the overlap is not left as a
    // hole under the path's default fill rule.
    p.fillPath(bubble.united(tail), pal.main);
    drawText(p, d.text, body.center(), body.width() * 0.72, body.height() * 0.55, Qt::white);
}

void drawDisc(QPainter& p, const Design& d, QSizeF s, const Palette& pal)
{
    const double r = std::min(s.width(), s.height()) * 0.46;
    p.translate(s.width() / 2, s.height() / 2);
    // The gradient centre sits up and to the left and reaches 1.4·r, lighter there and darker away
    // from it.
    QRadialGradient g(QPointF(-r * 0.3, -r * 0.3), r * 1.4);
    g.setColorAt(0, pal.main.lighter(135));
    g.setColorAt(1, pal.dark);
    p.setBrush(g);
    // Variant 1 adds a white rim; variant 2 draws a rounded square instead of a circle.
    p.setPen(d.variant == 1 ? QPen(Qt::white, std::max(2.0, r * 0.08)) : Qt::NoPen);
    if (d.variant == 2)
        p.drawRoundedRect(QRectF(-r, -r, 2 * r, 2 * r), r * 0.35, r * 0.35);
    else
        p.drawEllipse(QPointF(0, 0), r, r);
    // With both a glyph and text, the glyph sits above the centre and the text below; only the
    // glyph is turned by d.turn.
    if (d.glyph != Glyph::None && d.text && *d.text) {
        drawGlyph(p, d.glyph, {0, -r * 0.2}, r * 0.45, Qt::white, d.turn);
        drawText(p, d.text, {0, r * 0.5}, r * 1.2, r * 0.28, Qt::white);
    } else if (d.glyph != Glyph::None) {
        drawGlyph(p, d.glyph, {0, 0}, r * 0.6, Qt::white, d.turn);
    } else {
        drawText(p, d.text, {0, 0}, r * 1.4, r * 0.8, Qt::white);
    }
}

void drawWords(QPainter& p, const Design& d, QSizeF s, const Palette& pal)
{
    // Plain watermark lettering with an outline; the glyph, when any, stands on the left.
    const double w = s.width(), h = s.height();
    p.translate(w / 2, h / 2);
    p.rotate(-d.turn);
    double left = -w * 0.44, textW = w * 0.88;
    // A glyph takes 0.65·h on the left, and the text box shrinks by the same amount, so the word
    // moves right.
    if (d.glyph != Glyph::None) {
        drawGlyph(p, d.glyph, {left + h * 0.3, 0}, h * 0.28, pal.main);
        left += h * 0.65;
        textW -= h * 0.65;
    }
    // Variant 1 is an italic serif, variant 2 another serif family, and the rest sans.
    const QString family = d.variant == 1 ? "Liberation Serif" : (d.variant == 2 ? "DejaVu Serif" : "DejaVu Sans");
    drawText(p, d.text, {left + textW / 2, 0}, textW, h * 0.68, pal.main, Qt::white, std::max(2.0, h * 0.05),
             family, QFont::Black, d.variant == 1);
}

void drawHexagon(QPainter& p, const Design& d, QSizeF s, const Palette& pal)
{
    const double r = std::min(s.width(), s.height()) * 0.47;
    p.translate(s.width() / 2, s.height() / 2);
    QPolygonF hex;
    // Vertices at 30° plus steps of 60° put points at the top and bottom and flat sides left and
    // right.
    for (int i = 0; i < 6; ++i) hex << QPointF(r * std::cos(kPi / 6 + i * kPi / 3), r * std::sin(kPi / 6 + i * kPi / 3));
    QPainterPath path;
    path.addPolygon(hex);
    path.closeSubpath();
    p.fillPath(path, pal.main);
    QTransform inner;
    inner.scale(0.85, 0.85);
    p.strokePath(inner.map(path), QPen(pal.light, std::max(1.5, r * 0.04)));
    // A glyph moves up only when text shares the badge; alone it is centred.
    if (d.glyph != Glyph::None) drawGlyph(p, d.glyph, {0, d.text && *d.text ? -r * 0.2 : 0.0}, r * 0.4, Qt::white);
    if (d.text && *d.text)
        drawText(p, d.text, {0, d.glyph != Glyph::None ? r * 0.42 : 0.0}, r * 1.2, d.glyph != Glyph::None ? r * 0.25 : r * 0.55,
                 Qt::white);
}

void drawFace(QPainter& p, const Design& d, QSizeF s, const Palette& pal)
{
    // Cute animal faces: the variant picks the ears (none, cat, bear, bunny, chick beak).
    const double r = std::min(s.width(), s.height()) * 0.36;
    // The head is placed 54% down, with a radius of only 36% of the side, which leaves room for
    // ears above and a word below.
    p.translate(s.width() / 2, s.height() * 0.54);
    p.setPen(QPen(pal.dark, std::max(1.5, r * 0.05)));
    p.setBrush(pal.main);
    // variant % 5 picks the ears and variant ≥ 5 gives closed, arched eyes instead of open ones,
    // so 6 is the second ear style with shut eyes.
    const int ears = d.variant % 5;
    if (ears == 1) {
        for (int side : {-1, 1}) {
            QPolygonF ear;
            ear << QPointF(side * r * 0.9, -r * 0.3) << QPointF(side * r * 0.85, -r * 1.3) << QPointF(side * r * 0.2, -r * 0.85);
            p.drawPolygon(ear);
        }
    } else if (ears == 2) {
        for (int side : {-1, 1}) p.drawEllipse(QPointF(side * r * 0.75, -r * 0.75), r * 0.32, r * 0.32);
    } else if (ears == 3) {
        for (int side : {-1, 1}) p.drawEllipse(QPointF(side * r * 0.35, -r * 1.2), r * 0.2, r * 0.5);
    }
    // The head is drawn after the ears, so it covers their bases.
    p.drawEllipse(QPointF(0, 0), r, r * 0.9);
    // Eyes and blush.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 30, 40));
    const double eyeY = -r * 0.1;
    if (d.variant >= 5) {
        p.setPen(QPen(QColor(40, 30, 40), std::max(1.5, r * 0.08), Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // QPainter arc angles are in sixteenths of a degree: 0 to 180·16 draws the upper half, a
        // closed eye.
        p.drawArc(QRectF(-r * 0.55, eyeY - r * 0.12, r * 0.3, r * 0.24), 0, 180 * 16);
        p.drawArc(QRectF(r * 0.25, eyeY - r * 0.12, r * 0.3, r * 0.24), 0, 180 * 16);
        p.setPen(Qt::NoPen);
    } else {
        p.drawEllipse(QPointF(-r * 0.4, eyeY), r * 0.11, r * 0.14);
        p.drawEllipse(QPointF(r * 0.4, eyeY), r * 0.11, r * 0.14);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(-r * 0.37, eyeY - r * 0.05), r * 0.04, r * 0.04);
        p.drawEllipse(QPointF(r * 0.43, eyeY - r * 0.05), r * 0.04, r * 0.04);
    }
    p.setBrush(QColor(255, 120, 150, 150));
    p.drawEllipse(QPointF(-r * 0.62, r * 0.2), r * 0.16, r * 0.1);
    p.drawEllipse(QPointF(r * 0.62, r * 0.2), r * 0.16, r * 0.1);
    if (ears == 4) {
        p.setBrush(QColor(255, 160, 40));
        QPolygonF beak;
        beak << QPointF(-r * 0.15, r * 0.12) << QPointF(r * 0.15, r * 0.12) << QPointF(0, r * 0.35);
        p.drawPolygon(beak);
    } else {
        p.setPen(QPen(QColor(40, 30, 40), std::max(1.2, r * 0.05), Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Two lower half-arcs side by side make a small w-shaped mouth.
        p.drawArc(QRectF(-r * 0.2, r * 0.05, r * 0.2, r * 0.2), 180 * 16, 180 * 16);
        p.drawArc(QRectF(0, r * 0.05, r * 0.2, r * 0.2), 180 * 16, 180 * 16);
    }
    if (d.text && *d.text) {
        p.setPen(Qt::NoPen);
        drawText(p, d.text, {0, r * 1.12}, r * 1.6, r * 0.4, pal.dark, Qt::white, std::max(2.0, r * 0.08));
    }
    // The glyph sits off the top right of the head, like a sticker.
    if (d.glyph != Glyph::None) drawGlyph(p, d.glyph, {r * 0.95, -r * 0.95}, r * 0.28, pal.dark);
}

void drawFrame(QPainter& p, const Design& d, QSizeF s, const Palette& pal)
{
    // A corner-ornamented frame around a word, like a label or a sign.
    const double w = s.width(), h = s.height();
    // The box leaves 6% at the sides and 8% at top and bottom for the corner glyphs, which stick
    // out past the border.
    const QRectF box(w * 0.06, h * 0.08, w * 0.88, h * 0.84);
    p.setBrush(QColor(255, 255, 255, 170));
    p.setPen(QPen(pal.main, std::max(2.0, h * 0.035)));
    p.drawRoundedRect(box, h * 0.06, h * 0.06);
    for (const QPointF c : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
        drawGlyph(p, d.glyph == Glyph::None ? Glyph::Star : d.glyph, c, h * 0.09, pal.dark);
    drawText(p, d.text, box.center(), box.width() * 0.78, box.height() * 0.55, pal.main, Qt::transparent, 0,
             d.variant == 1 ? "Liberation Serif" : "DejaVu Serif", QFont::Bold, d.variant == 1);
}

void drawDiamond(QPainter& p, const Design& d, QSizeF s, const Palette& pal)
{
    const double r = std::min(s.width(), s.height()) * 0.48;
    p.translate(s.width() / 2, s.height() / 2);
    QPainterPath path;
    path.moveTo(0, -r);
    path.lineTo(r, 0);
    path.lineTo(0, r);
    path.lineTo(-r, 0);
    path.closeSubpath();
    p.fillPath(path, pal.main);
    QTransform inner;
    inner.scale(0.82, 0.82);
    p.strokePath(inner.map(path), QPen(Qt::white, std::max(1.5, r * 0.035)));
    // The diamond shows either the glyph or the text, never both.
    if (d.glyph != Glyph::None) drawGlyph(p, d.glyph, {0, 0}, r * 0.38, Qt::white);
    else drawText(p, d.text, {0, 0}, r * 0.95, r * 0.45, Qt::white);
}

void drawPill(QPainter& p, const Design& d, QSizeF s, const Palette& pal)
{
    const double w = s.width(), h = s.height();
    const QRectF box(w * 0.04, h * 0.14, w * 0.92, h * 0.72);
    QLinearGradient g(0, box.top(), 0, box.bottom());
    g.setColorAt(0, pal.main.lighter(130));
    g.setColorAt(1, pal.dark);
    p.setBrush(g);
    p.setPen(QPen(Qt::white, std::max(2.0, h * 0.05)));
    // A corner radius of half the height gives fully round ends.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    double left = box.left() + box.height() * 0.3;
    if (d.glyph != Glyph::None) {
        // A glyph sits in the left end, and the text starts after it.
        drawGlyph(p, d.glyph, {box.left() + box.height() * 0.55, box.center().y()}, box.height() * 0.28, Qt::white);
        left = box.left() + box.height() * 0.95;
    }
    const double right = box.right() - box.height() * 0.3;
    drawText(p, d.text, {(left + right) / 2, box.center().y()}, right - left, box.height() * 0.55, Qt::white);
}

QImage drawDesign(const Design& d)
{
    const QSize size = canvasSize(d);
    // Everything is drawn inside a margin so that the halo fades out before the edge.
    const int margin = std::max(3, size.height() / 24);
    // The margin is 1/24 of the height, at least 3 pixels: a 151-high picture gets 6.
    QImage art = blankCanvas(size.width(), size.height());
    {
        QPainter p(&art);
        beginPainting(p);
        p.translate(margin, margin);
        const QSizeF inner(size.width() - 2 * margin, size.height() - 2 * margin);
        // Faces take a paler palette (saturation 90, value 250); every other shape takes 210 and
        // 205.
        const Palette pal = paletteOf(d.hue, d.shape == Shape::Face ? 90 : 210, d.shape == Shape::Face ? 250 : 205);
        switch (d.shape) {
        case Shape::Stamp: drawStamp(p, d, inner, pal); break;
        case Shape::Seal: drawSeal(p, d, inner, pal); break;
        case Shape::Ribbon: drawRibbon(p, d, inner, pal); break;
        case Shape::Burst: drawBurst(p, d, inner, pal); break;
        case Shape::ShieldBadge: drawShieldBadge(p, d, inner, pal); break;
        case Shape::HeartBadge: drawHeartBadge(p, d, inner, pal); break;
        case Shape::Tag: drawTag(p, d, inner, pal); break;
        case Shape::Bubble: drawBubble(p, d, inner, pal); break;
        case Shape::Disc: drawDisc(p, d, inner, pal); break;
        case Shape::Words: drawWords(p, d, inner, pal); break;
        case Shape::Hexagon: drawHexagon(p, d, inner, pal); break;
        case Shape::Face: drawFace(p, d, inner, pal); break;
        case Shape::Frame: drawFrame(p, d, inner, pal); break;
        case Shape::Diamond: drawDiamond(p, d, inner, pal); break;
        case Shape::Pill: drawPill(p, d, inner, pal); break;
        }
    }
    // Words, stamps and frames get a strong white halo (1.2); the rest get a soft black one
    // (0.45). The blur radius is half the margin, at least 2.
    const bool lightHalo = d.shape == Shape::Words || d.shape == Shape::Stamp || d.shape == Shape::Frame;
    return withHalo(art, lightHalo ? QColor(255, 255, 255) : QColor(0, 0, 0), std::max(2, margin / 2),
                    lightHalo ? 1.2 : 0.45);
}

// ---------------------------------------------------------------------------------------------
// The tables. Hues: 0 red, 30 orange, 50 gold, 120 green, 180 teal, 215 blue, 280 purple, 330 pink.

using S = Shape;
using G = Glyph;

struct Category {
    const char* name;
    std::vector<Design> designs;
};

// Each category becomes a folder of the same name, and its designs are saved in table order as
// 01.png, 02.png and so on.
std::vector<Category> stillCategories()
{
    return {
        {"Protection", {
            {S::Stamp, "CONFIDENTIAL", G::None, 0, 360, 12},
            {S::Stamp, "DRAFT", G::None, 215, 300, 8, 1},
            {S::Stamp, "SAMPLE", G::None, 0, 320, 0, 2},
            {S::Seal, "PROTECTED|", G::Lock, 215, 220},
            {S::Seal, "COPYRIGHT|©|ALL RIGHTS RESERVED", G::None, 0, 260, 0, 1},
            {S::Words, "DO NOT\nCOPY", G::None, 0, 360, 15},
            {S::Stamp, "TOP SECRET", G::None, 0, 340, -6},
            {S::ShieldBadge, "SECURE", G::Check, 120, 200},
            {S::Stamp, "PREVIEW", G::None, 30, 280, 10, 1},
            {S::Words, "PRIVATE", G::Lock, 280, 300, 0, 2},
            {S::Stamp, "VOID", G::None, 0, 200, 20, 2},
            {S::Seal, "ORIGINAL|OK|CERTIFIED COPY", G::None, 215, 240, 0, 1},
            {S::Ribbon, "RESTRICTED", G::None, 0, 360},
            {S::ShieldBadge, "", G::Eye, 215, 160},
            {S::Stamp, "COPY", G::None, 120, 220, -10},
            {S::Words, "WATERMARK", G::None, 0, 380, 0, 1},
            {S::Pill, "INTERNAL", G::Lock, 30, 300},
            {S::Stamp, "CLASSIFIED", G::None, 280, 360, 5, 2},
            {S::Seal, "PROOF ONLY|PROOF", G::None, 0, 180, 8},
        }},
        {"Business", {
            {S::Stamp, "APPROVED", G::None, 120, 320, 8},
            {S::Stamp, "PAID", G::None, 0, 240, 12, 2},
            {S::Stamp, "RECEIVED", G::None, 215, 320, -5, 1},
            {S::Stamp, "URGENT", G::None, 0, 280, 0, 2},
            {S::Stamp, "REJECTED", G::None, 0, 320, -8},
            {S::Seal, "VERIFIED|", G::Check, 120, 220},
            {S::Ribbon, "FINAL", G::None, 215, 300},
            {S::Seal, "CERTIFIED|QUALITY|GUARANTEED", G::None, 50, 260, 0, 1},
            {S::Tag, "SOLD", G::None, 0, 260, 6},
            {S::Pill, "IN STOCK", G::Check, 120, 300},
            {S::Burst, "BEST\nPRICE", G::None, 30, 220, 0, 1},
            {S::Frame, "INVOICE", G::Mail, 215, 300},
            {S::Stamp, "COMPLETED", G::None, 180, 340, 4, 1},
            {S::Hexagon, "TRUSTED", G::Shield, 215, 200},
            {S::Words, "ON HOLD", G::Bell, 30, 320},
        }},
        {"Love", {
            {S::HeartBadge, "LOVE", G::None, 345, 240},
            {S::HeartBadge, "XOXO", G::None, 330, 200, 0, 1},
            {S::Words, "BE MINE", G::Heart, 345, 320, 0, 1},
            {S::Ribbon, "FOREVER", G::None, 330, 340, 0, 1},
            {S::Bubble, "KISS ME", G::None, 350, 260, 0, 1},
            {S::Disc, "", G::Heart, 0, 160},
            {S::Frame, "Mr & Mrs", G::Heart, 340, 320, 0, 1},
            {S::HeartBadge, "I ♥ U", G::None, 0, 280, 10},
            {S::Seal, "TRUE LOVE|", G::Heart, 330, 240},
            {S::Words, "Sweetheart", G::None, 320, 360, 0, 2},
            {S::Burst, "HUGS", G::Heart, 300, 200},
            {S::Tag, "MY LOVE", G::None, 345, 280, -4},
            {S::HeartBadge, "", G::None, 280, 120, -12, 1},
        }},
        {"Festival", {
            {S::Ribbon, "MERRY XMAS", G::None, 0, 380},
            {S::Disc, "2027", G::Snow, 215, 220},
            {S::Words, "HAPPY\nNEW YEAR", G::Star, 50, 380},
            {S::Burst, "PARTY", G::None, 300, 240, 0, 2},
            {S::Seal, "HAPPY HALLOWEEN|", G::Pumpkin, 25, 260},
            {S::Bubble, "HAPPY\nBIRTHDAY", G::None, 330, 280},
            {S::Disc, "", G::Tree, 120, 180, 0, 1},
            {S::Frame, "Season's\nGreetings", G::Snow, 0, 340, 0, 1},
            {S::Hexagon, "GIFT", G::Gift, 0, 200},
            {S::Pill, "CHEERS", G::Star, 45, 300},
            {S::Diamond, "", G::Balloon, 280, 180},
            {S::Stamp, "HOLIDAY", G::None, 120, 300, -6, 2},
            {S::Burst, "FIESTA", G::None, 30, 260, 10, 1},
            {S::Words, "THANK\nYOU", G::Leaf, 25, 300, 0, 1},
            {S::Seal, "HAPPY EASTER|EGG", G::None, 280, 220, 0, 1},
            {S::Tag, "SALE 2027", G::None, 0, 320, 5},
        }},
        {"Icon", {
            {S::Disc, "", G::Star, 50, 160},
            {S::Disc, "", G::Check, 120, 140, 0, 1},
            {S::Disc, "", G::Play, 0, 180, 0, 2},
            {S::Disc, "", G::Note, 280, 160},
            {S::Disc, "", G::Bolt, 45, 150, 0, 1},
            {S::Disc, "", G::Home, 215, 170, 0, 2},
            {S::Disc, "", G::Mail, 200, 160},
            {S::Disc, "", G::Bell, 30, 150, 0, 1},
            {S::Disc, "", G::Gear, 0, 170, 0, 2, },
            {S::Disc, "", G::Cloud, 195, 160, 0, 0},
            {S::Disc, "", G::Globe, 180, 180, 0, 1},
            {S::Disc, "", G::Camera, 330, 160, 0, 2},
            {S::Disc, "", G::Cross, 0, 130, 0, 1},
            {S::Disc, "", G::Wifi, 215, 140, 0, 2},
        }},
        {"Feature", {
            {S::Burst, "NEW", G::None, 0, 200},
            {S::Burst, "HOT", G::None, 20, 180, 0, 1},
            {S::Ribbon, "BEST SELLER", G::None, 45, 360},
            {S::Disc, "FREE", G::None, 120, 180, 0, 1},
            {S::Burst, "100%", G::None, 215, 220, 0, 2},
            {S::Pill, "PREMIUM", G::Crown, 45, 320},
            {S::Ribbon, "LIMITED", G::None, 280, 320, 0, 1},
            {S::Hexagon, "VIP", G::Crown, 50, 220},
            {S::Tag, "SPECIAL", G::None, 330, 300, -6},
            {S::Seal, "TOP QUALITY|TOP|★ ★ ★", G::None, 45, 240, 0, 1},
            {S::Words, "EXCLUSIVE", G::Star, 280, 340, 0, 2},
            {S::Diamond, "BEST", G::None, 0, 200},
            {S::Pill, "FEATURED", G::Star, 215, 300},
            {S::Burst, "-50%", G::None, 0, 240, 12, 1},
            {S::Bubble, "WOW!", G::None, 30, 200},
        }},
        {"Digital", {
            {S::Pill, "REC", G::None, 0, 220},
            {S::Pill, "LIVE", G::Wifi, 0, 260},
            {S::Hexagon, "HD", G::None, 215, 160},
            {S::Disc, "4K", G::None, 180, 180, 0, 2},
            {S::Words, "00:00:00", G::None, 120, 340},
            {S::Stamp, "ON AIR", G::None, 0, 280, 0, 2},
            {S::Disc, "PLAY", G::Play, 195, 200, 0, 1},
            {S::Words, "0101 1001", G::None, 150, 360, 0, 1},
            {S::Diamond, "3D", G::None, 260, 180},
            {S::Frame, "PIXEL", G::None, 180, 280},
            {S::Hexagon, "", G::Wifi, 120, 180},
        }},
        {"Cute", {
            {S::Face, "", G::None, 30, 180, 0, 1},
            {S::Face, "MEOW", G::None, 0, 220, 0, 6},
            {S::Face, "", G::None, 30, 160, 0, 2},
            {S::Face, "HUGS", G::Heart, 20, 220, 0, 7},
            {S::Face, "", G::None, 300, 170, 0, 3},
            {S::Face, "HOP!", G::Star, 210, 210, 0, 8},
            {S::Face, "", G::None, 55, 150, 0, 4},
            {S::Face, "PEEP", G::None, 50, 200, 0, 9},
            {S::Face, "", G::None, 180, 160, 0, 0},
            {S::Face, "HI!", G::Note, 330, 200, 0, 5},
            {S::Face, "YAY", G::Star, 120, 220, 0, 1},
            {S::Face, "", G::Heart, 280, 190, 0, 2},
            {S::Face, "CUTE", G::None, 15, 240, 0, 3},
            {S::Face, "", G::Flower, 90, 180, 0, 7},
            {S::Bubble, "HELLO!", G::None, 330, 220, 0, 1},
            {S::Disc, "", G::Paw, 25, 140, 0, 1},
            {S::HeartBadge, "BFF", G::None, 300, 180, 0, 1},
            {S::Disc, "", G::Flower, 340, 150, 0, 2},
            {S::Words, "so cute", G::Heart, 330, 300, 0, 1},
            {S::Burst, "PAWS", G::Paw, 200, 200, 0, 1},
        }},
        {"Life", {
            {S::Disc, "COFFEE", G::Cup, 25, 200},
            {S::Disc, "", G::Leaf, 120, 160, 0, 1},
            {S::Words, "Good\nMorning", G::Sun, 40, 340, 0, 1},
            {S::Frame, "Home Sweet\nHome", G::Home, 25, 340},
            {S::Hexagon, "TRAVEL", G::Globe, 200, 200},
            {S::Ribbon, "WEEKEND", G::None, 180, 320},
            {S::Disc, "", G::Moon, 230, 160, 0, 2},
            {S::Bubble, "RELAX", G::None, 160, 240, 0, 1},
            {S::Pill, "MUSIC", G::Note, 280, 280},
            {S::Disc, "PHOTO", G::Camera2, 210, 200, 0, 1},
            {S::Words, "enjoy\nlife", G::Flower, 330, 280, 0, 2},
            {S::Seal, "NATURE LOVER|", G::Tree, 120, 220},
            {S::Tag, "FRESH", G::None, 100, 260},
            {S::Diamond, "", G::Drop, 200, 160},
            {S::Burst, "SMILE", G::Sun, 50, 200},
            {S::Disc, "", G::Cloud, 205, 150, 0, 1},
            {S::Stamp, "MEMORIES", G::None, 30, 300, 4, 1},
        }},
    };
}

// ---------------------------------------------------------------------------------------------
// Animations

enum class Motion { Spin, Pulse, Blink, Typing, Bounce, ColourCycle, Shine, Twinkle, Swing, Progress, Wave,
                    Spinner, Burst, Snow, Radar, Clock };

// One animated picture; its frames are numbered 0 to frames − 1.
struct Animation {
    Motion motion;
    const char* text;
    Glyph glyph;
    int hue;
    int size;    // longest side
    int frames;  // 6 to 30
    // The frame delay in hundredths of a second, given to -delay; 10 is 0.1 s.
    int delayCs = 10;
};

// Motions whose frames keep one outline (only the inside changes) are stored without disposal;
// every other one asks the viewer to clear each frame's area first.
bool clearsEachFrame(Motion m)
{
    return !(m == Motion::ColourCycle || m == Motion::Shine || m == Motion::Progress || m == Motion::Clock ||
             m == Motion::Radar);
}

// Typing, progress, shine and wave are wide: 45% of the width high, at least 96.
QSize animationSize(const Animation& a)
{
    switch (a.motion) {
    case Motion::Typing: case Motion::Progress: case Motion::Shine: case Motion::Wave:
        return {a.size, std::max(96, a.size * 45 / 100)};
    default:
        return {a.size, a.size};
    }
}

// The round body used by the colour cycle, radar and clock: r is 46% of the shorter side, outlined
// in dark.
void badgeBody(QPainter& p, QSizeF s, const Palette& pal, QColor fill)
{
    const double r = std::min(s.width(), s.height()) * 0.46;
    p.setPen(QPen(pal.dark, std::max(2.0, r * 0.07)));
    p.setBrush(fill);
    p.drawEllipse(QPointF(s.width() / 2, s.height() / 2), r, r);
}

void drawAnimationFrame(QPainter& p, const Animation& a, QSizeF s, int k)
{
    // t never reaches 1, so the last frame leads back into the first without repeating it: 12
    // frames of Spin turn 30° each.
    const double t = double(k) / a.frames;  // 0 .. 1, one loop
    const Palette pal = paletteOf(a.hue);
    const QPointF c(s.width() / 2, s.height() / 2);
    const double r = std::min(s.width(), s.height()) * 0.46;
    const QString text = QString::fromUtf8(a.text);
    switch (a.motion) {
    case Motion::Spin: {
        p.translate(c);
        p.rotate(360.0 * t);
        p.fillPath(starPath(12, r, r * 0.82), pal.main);
        p.setPen(QPen(Qt::white, std::max(2.0, r * 0.05)));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(0, 0), r * 0.7, r * 0.7);
        // The turn is undone before the centre is drawn, so text stays upright, while a glyph is
        // turned by the same angle on its own.
        p.rotate(-360.0 * t);
        if (a.glyph != Glyph::None) drawGlyph(p, a.glyph, {0, 0}, r * 0.45, Qt::white, 360.0 * t);
        else drawText(p, text, {0, 0}, r * 1.1, r * 0.6, Qt::white);
        break;
    }
    case Motion::Pulse: {
        // The scale runs from 0.72 at the first frame up to 1.0 halfway through and back down.
        const double scale = 0.72 + 0.28 * (0.5 - 0.5 * std::cos(2 * kPi * t));
        p.translate(c);
        p.scale(scale, scale);
        if (a.glyph != Glyph::None) {
            QTransform tr;
            tr.scale(r, r);
            p.fillPath(tr.map(glyphPath(a.glyph)), pal.main);
            p.strokePath(tr.map(glyphPath(a.glyph)), QPen(pal.dark, std::max(2.0, r * 0.05)));
        }
        if (!text.isEmpty()) drawText(p, text, {0, a.glyph != Glyph::None ? -r * 0.05 : 0.0}, r * 1.2, r * 0.5, Qt::white, pal.dark, r * 0.08);
        break;
    }
    case Motion::Blink: {
        // The first half of the frames is on: with 8 frames, 0 to 3 light up and 4 to 7 are
        // dimmed.
        const bool on = k < a.frames / 2;
        p.setPen(QPen(pal.dark, std::max(2.0, s.height() * 0.04)));
        p.setBrush(QColor(30, 30, 30));
        const QRectF box(s.width() * 0.05, s.height() * 0.25, s.width() * 0.9, s.height() * 0.5);
        p.drawRoundedRect(box, box.height() * 0.25, box.height() * 0.25);
        p.setPen(Qt::NoPen);
        p.setBrush(on ? pal.main : pal.dark);
        p.drawEllipse(QPointF(box.left() + box.height() * 0.5, box.center().y()), box.height() * 0.25, box.height() * 0.25);
        drawText(p, text, {box.center().x() + box.height() * 0.3, box.center().y()}, box.width() - box.height() * 1.2,
                 box.height() * 0.5, on ? QColor(Qt::white) : QColor(150, 150, 150));
        break;
    }
    case Motion::Typing: {
        // The first frame shows the whole word (it is the still thumbnail), then it is typed again.
        const int shown = k == 0 ? int(text.size())
                                 : std::max(1, int(std::ceil(text.size() * std::min(1.0, double(k) / (a.frames - 3)))));
        // Typing spreads over frames − 3 steps and holds the whole word at the end. HELLO in 8
        // frames shows 5, 1, 2, 3, 4, 5, 5, 5 letters.
        const QPainterPath full = textPath(text, s.width() * 0.9, s.height() * 0.7).translated(c);
        const QPainterPath part = textPath(text.left(shown), s.width() * 0.9, s.height() * 0.7);
        // Letters stay where the full word puts them: align the partial word's left edge.
        const QPainterPath placed = part.translated(full.boundingRect().left() - part.boundingRect().left(), c.y());
        p.strokePath(placed, QPen(Qt::white, std::max(3.0, s.height() * 0.06), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.fillPath(placed, pal.main);
        break;
    }
    case Motion::Bounce: {
        const double h = std::abs(std::cos(kPi * t));  // the first frame at the top
        const double y = s.height() * 0.6 - h * s.height() * 0.2;
        // h is 1 at the first frame and 0 halfway, the lowest point. Below 0.15 the glyph is
        // squashed to 1.25 wide and 0.8 high, and the shadow widens as the glyph comes down.
        const double squash = h < 0.15 ? 1.25 : 1.0;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 90));
        p.drawEllipse(QPointF(c.x(), s.height() * 0.95), r * 0.45 * (1.2 - h * 0.5), r * 0.06);
        p.translate(c.x(), y);
        p.scale(squash, 1 / squash);
        QTransform tr;
        tr.scale(r * 0.55, r * 0.55);
        p.fillPath(tr.map(glyphPath(a.glyph)), pal.main);
        p.strokePath(tr.map(glyphPath(a.glyph)), QPen(pal.dark, std::max(1.5, r * 0.03)));
        break;
    }
    case Motion::ColourCycle: {
        // Only the fill changes: the hue goes once round the wheel per loop from a.hue, 30° a
        // frame with 12 frames. The outline stays the same, which is why the frames are not
        // cleared.
        const QColor fill = QColor::fromHsv((a.hue + int(360 * t)) % 360, 200, 220);
        badgeBody(p, s, pal, fill);
        if (a.glyph != Glyph::None) drawGlyph(p, a.glyph, c + QPointF(0, -r * 0.15), r * 0.42, Qt::white);
        drawText(p, text, c + QPointF(0, a.glyph != Glyph::None ? r * 0.45 : 0.0), r * 1.3,
                 a.glyph != Glyph::None ? r * 0.3 : r * 0.6, Qt::white);
        break;
    }
    case Motion::Shine: {
        const QRectF box(s.width() * 0.04, s.height() * 0.12, s.width() * 0.92, s.height() * 0.76);
        QPainterPath body;
        body.addRoundedRect(box, box.height() * 0.5, box.height() * 0.5);
        p.fillPath(body, pal.main);
        p.save();
        p.setClipPath(body);
        // The highlight travels from one box height left of the pill toward one height past its
        // right, so it starts outside; clipping keeps it inside the pill.
        const double x = box.left() - box.height() + (box.width() + 2 * box.height()) * t;
        QLinearGradient g(x - box.height() * 0.6, 0, x + box.height() * 0.6, 0);
        g.setColorAt(0, QColor(255, 255, 255, 0));
        g.setColorAt(0.5, QColor(255, 255, 255, 170));
        g.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(box, g);
        p.restore();
        p.strokePath(body, QPen(pal.dark, std::max(2.0, box.height() * 0.06)));
        drawText(p, text, box.center(), box.width() * 0.75, box.height() * 0.55, Qt::white, pal.dark,
                 std::max(1.5, box.height() * 0.04));
        break;
    }
    case Motion::Twinkle: {
        if (a.glyph != Glyph::None) {
            QTransform tr;
            tr.translate(c.x(), c.y());
            tr.scale(r * 0.55, r * 0.55);
            p.fillPath(tr.map(glyphPath(a.glyph)), pal.main);
        }
        if (!text.isEmpty()) drawText(p, text, c + QPointF(0, r * 0.75), r * 1.6, r * 0.3, pal.dark, Qt::white, 2);
        for (int i = 0; i < 6; ++i) {
            // Six sparkles are offset by sixths of the loop. Each grows and shrinks once as
            // r·0.16·sin(π·phase) and is skipped while smaller than a pixel.
            const double phase = std::fmod(t + i / 6.0, 1.0);
            const double size = r * 0.16 * std::sin(kPi * phase);
            if (size < 1.0) continue;
            const double ang = i * kPi / 3 + 0.4;
            const QPointF at = c + QPointF(std::cos(ang) * r * 0.85, std::sin(ang) * r * 0.75);
            p.fillPath(starPath(4, size, size * 0.3).translated(at), QColor::fromHsv(50, 160, 255));
        }
        break;
    }
    case Motion::Swing: {
        // The sign swings ±22° from a pivot 6% below the top, starting level.
        const double angle = 22 * std::sin(2 * kPi * t);
        p.translate(c.x(), s.height() * 0.06);
        p.rotate(angle);
        p.setPen(QPen(pal.dark, std::max(1.5, r * 0.03)));
        p.drawLine(QPointF(0, 0), QPointF(0, s.height() * 0.22));
        const QRectF tag(-r * 0.7, s.height() * 0.22, r * 1.4, r * 1.1);
        p.setBrush(pal.main);
        p.drawRoundedRect(tag, r * 0.12, r * 0.12);
        if (a.glyph != Glyph::None) drawGlyph(p, a.glyph, tag.center() + QPointF(0, -tag.height() * 0.15), r * 0.28, Qt::white);
        drawText(p, text, tag.center() + QPointF(0, a.glyph != Glyph::None ? tag.height() * 0.28 : 0.0), tag.width() * 0.8,
                 a.glyph != Glyph::None ? tag.height() * 0.22 : tag.height() * 0.45, Qt::white);
        break;
    }
    case Motion::Progress: {
        const QRectF box(s.width() * 0.04, s.height() * 0.2, s.width() * 0.92, s.height() * 0.6);
        p.setPen(QPen(pal.dark, std::max(2.0, box.height() * 0.07)));
        p.setBrush(QColor(245, 245, 245));
        p.drawRoundedRect(box, box.height() * 0.2, box.height() * 0.2);
        // fill is (k + 1) / frames, so the last frame is full: 10 frames go from 10% to 100%, and
        // without text the label shows that percentage.
        const double fill = (k + 1.0) / a.frames;
        const QRectF bar = box.adjusted(box.height() * 0.12, box.height() * 0.12, -box.height() * 0.12, -box.height() * 0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(pal.main);
        p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * fill, bar.height()), bar.height() * 0.15, bar.height() * 0.15);
        drawText(p, text.isEmpty() ? QString::number(int(std::round(fill * 100))) + "%" : text, box.center(),
                 box.width() * 0.6, box.height() * 0.45, pal.dark, Qt::white, std::max(2.0, box.height() * 0.06));
        break;
    }
    case Motion::Wave: {
        QFont font("DejaVu Sans");
        font.setPixelSize(100);
        font.setWeight(QFont::Black);
        const QPainterPath whole = textPath(text, s.width() * 0.9, s.height() * 0.55);
        // Each letter gets an equal slot of the word's average width and is fitted into it on its
        // own.
        const double letterW = whole.boundingRect().width() / std::max<qsizetype>(1, text.size());
        for (int i = 0; i < text.size(); ++i) {
            const QPainterPath one = textPath(text.mid(i, 1), letterW * 1.05, s.height() * 0.55);
            const double x = whole.boundingRect().left() + letterW * (i + 0.5);
            // Each letter lags by i / length of the loop, so the wave runs along the word. Letters
            // also take hues 25° apart.
            const double y = -std::sin(2 * kPi * (t - i / double(text.size()))) * s.height() * 0.12;
            const QPainterPath placed = one.translated(c.x() + x, c.y() + y);
            p.strokePath(placed, QPen(pal.dark, std::max(2.0, s.height() * 0.05), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.fillPath(placed, QColor::fromHsv((a.hue + i * 25) % 360, 200, 235));
        }
        break;
    }
    case Motion::Spinner: {
        for (int i = 0; i < 8; ++i) {
            const double ang = 2 * kPi * i / 8;
            // age is how many steps a dot trails the head dot i = k % 8. The head is dark, and
            // dots shrink by 0.015·r per step, so the head moves one dot per frame.
            const int age = (i - k % 8 + 8) % 8;
            QColor col = pal.main;
            col.setAlpha(255);
            const double dot = r * (0.18 - age * 0.015);
            p.setPen(Qt::NoPen);
            p.setBrush(age == 0 ? pal.dark : col);
            p.drawEllipse(c + QPointF(std::sin(ang) * r * 0.72, -std::cos(ang) * r * 0.72), dot, dot);
        }
        if (!text.isEmpty()) drawText(p, text, c, r * 0.95, r * 0.4, pal.dark);
        else drawGlyph(p, a.glyph, c, r * 0.3, pal.dark);
        break;
    }
    case Motion::Burst: {
        const double grow = std::fmod(t + 0.5, 1.0);  // the first frame halfway out
        for (int i = 0; i < 10; ++i) {
            const double ang = 2 * kPi * i / 10 + a.hue;
            // Stars travel out from 0.2·r to 0.9·r and shrink to 40% as grow rises.
            const double d0 = r * 0.2 + r * 0.7 * grow;
            const QPointF at = c + QPointF(std::cos(ang) * d0, std::sin(ang) * d0);
            const double size = r * 0.16 * (1.0 - grow * 0.6);
            p.fillPath(starPath(5, size, size * 0.45).translated(at), QColor::fromHsv((a.hue + i * 36) % 360, 220, 250));
        }
        drawGlyph(p, a.glyph, c, r * 0.45 * (0.85 + 0.15 * std::sin(2 * kPi * t)), pal.main);
        if (!text.isEmpty()) drawText(p, text, c + QPointF(0, r * 0.05), r * 0.9, r * 0.35, Qt::white, pal.dark, 2.5);
        break;
    }
    case Motion::Snow: {
        if (a.glyph != Glyph::None) {
            QTransform tr;
            tr.translate(c.x(), c.y() + r * 0.15);
            tr.scale(r * 0.6, r * 0.6);
            p.fillPath(tr.map(glyphPath(a.glyph)), pal.main);
        }
        if (!text.isEmpty()) drawText(p, text, c + QPointF(0, r * 0.15), r * 1.6, r * 0.45, Qt::white, pal.dark, 3);
        for (int i = 0; i < 9; ++i) {
            // Each flake keeps a fixed column from i·0.37 mod 1, falls one full height per loop
            // from a start of i·0.29, and wraps at the bottom.
            const double x = s.width() * (0.08 + 0.84 * std::fmod(i * 0.37, 1.0));
            const double y = std::fmod(i * 0.29 + t, 1.0) * s.height();
            drawGlyph(p, Glyph::Snow, QPointF(x, y), r * 0.07 + (i % 3) * r * 0.02, QColor(120, 170, 230));
        }
        break;
    }
    case Motion::Radar: {
        badgeBody(p, s, pal, QColor(20, 50, 30));
        p.setPen(QPen(QColor(80, 220, 120), std::max(1.0, r * 0.02)));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r * 0.6, r * 0.6);
        p.drawEllipse(c, r * 0.3, r * 0.3);
        // The gradient's start angle goes once round per loop, so the bright wedge that fades by
        // 0.2 of the circle sweeps the dial.
        QConicalGradient g(c, -360 * t);
        g.setColorAt(0, QColor(80, 255, 120, 220));
        g.setColorAt(0.2, QColor(80, 255, 120, 0));
        g.setColorAt(1, QColor(80, 255, 120, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, r * 0.88, r * 0.88);
        if (!text.isEmpty()) drawText(p, text, c + QPointF(0, r * 0.45), r * 1.0, r * 0.25, QColor(200, 255, 210));
        break;
    }
    case Motion::Clock: {
        badgeBody(p, s, pal, QColor(250, 250, 250));
        p.setPen(QPen(pal.dark, std::max(1.5, r * 0.05), Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 12; ++i) {
            const double ang = i * kPi / 6;
            p.drawLine(c + QPointF(std::sin(ang) * r * 0.72, -std::cos(ang) * r * 0.72),
                       c + QPointF(std::sin(ang) * r * 0.82, -std::cos(ang) * r * 0.82));
        }
        // The minute hand turns once per loop, and the hour hand a twelfth as far, starting at
        // a.hue read as degrees.
        const double minute = 2 * kPi * t, hour = minute / 12 + a.hue * kPi / 180;
        p.setPen(QPen(pal.main, std::max(2.0, r * 0.09), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c, c + QPointF(std::sin(hour) * r * 0.4, -std::cos(hour) * r * 0.4));
        p.setPen(QPen(pal.dark, std::max(1.5, r * 0.05), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c, c + QPointF(std::sin(minute) * r * 0.65, -std::cos(minute) * r * 0.65));
        if (!text.isEmpty()) drawText(p, text, c + QPointF(0, r * 0.38), r * 0.7, r * 0.18, pal.dark);
        break;
    }
    }
}

// Each entry gives the motion, text, glyph, hue, size and frame count; the delay is left at 10.
// The GIFs are numbered in this order.
std::vector<Animation> animations()
{
    using M = Motion;
    return {
        {M::Spin, "NEW", G::None, 0, 160, 12},          {M::Pulse, "", G::Heart, 345, 140, 10},
        {M::Blink, "REC", G::None, 0, 200, 8},          {M::Typing, "HELLO", G::None, 215, 240, 8},
        {M::Bounce, "", G::Star, 50, 150, 12},          {M::ColourCycle, "SALE", G::None, 0, 150, 12},
        {M::Shine, "PREMIUM", G::None, 45, 240, 14},    {M::Twinkle, "", G::Star, 50, 170, 12},
        {M::Swing, "OPEN", G::None, 120, 170, 16},      {M::Progress, "", G::None, 215, 220, 10},
        {M::Wave, "PARTY", G::None, 300, 240, 12},      {M::Spinner, "", G::Gear, 215, 130, 8},
        {M::Burst, "", G::Star, 30, 180, 14},           {M::Snow, "", G::Tree, 120, 170, 16},
        {M::Radar, "SCAN", G::None, 120, 160, 16},      {M::Clock, "", G::None, 215, 150, 12},
        {M::Spin, "", G::Gear, 215, 140, 10},           {M::Pulse, "LOVE", G::Heart, 0, 170, 12},
        {M::Blink, "LIVE", G::None, 0, 220, 6},         {M::Typing, "WELCOME", G::None, 120, 280, 10},
        {M::Bounce, "", G::Heart, 345, 140, 14},        {M::ColourCycle, "HOT", G::Bolt, 20, 140, 18},
        {M::Shine, "VIP", G::None, 50, 200, 12},        {M::Twinkle, "MAGIC", G::Crown, 280, 180, 14},
        {M::Swing, "SALE", G::Gift, 0, 160, 14},        {M::Progress, "LOADING", G::None, 180, 240, 12},
        {M::Wave, "HELLO", G::None, 180, 220, 10},      {M::Spinner, "WAIT", G::None, 280, 140, 8},
        {M::Burst, "WOW", G::Star, 0, 190, 12},         {M::Snow, "XMAS", G::None, 0, 200, 20},
        {M::Radar, "", G::None, 150, 130, 12},          {M::Clock, "TIME", G::None, 30, 160, 16},
        {M::Spin, "", G::Flower, 330, 150, 12},         {M::Pulse, "", G::Star, 50, 130, 8},
        {M::Blink, "ON AIR", G::None, 0, 240, 10},      {M::Typing, "THANKS", G::None, 300, 260, 10},
        {M::Bounce, "", G::Balloon, 0, 160, 16},        {M::ColourCycle, "", G::Note, 280, 140, 12},
        {M::Shine, "GOLD", G::None, 45, 210, 16},       {M::Twinkle, "", G::Moon, 230, 150, 12},
        {M::Swing, "HELLO", G::Heart, 340, 170, 12},    {M::Progress, "UPLOAD", G::None, 120, 230, 14},
        {M::Wave, "YAY!", G::None, 50, 200, 8},         {M::Spinner, "", G::Sun, 45, 150, 16},
        {M::Burst, "", G::Heart, 330, 170, 10},         {M::Snow, "", G::Snow, 200, 150, 18},
        {M::Radar, "AREA", G::None, 90, 170, 20},       {M::Clock, "", G::None, 330, 120, 24},
        {M::Spin, "TOP", G::None, 45, 130, 16},         {M::Pulse, "", G::Bell, 45, 150, 10},
        {M::Blink, "PLAY", G::None, 120, 200, 8},       {M::Typing, "COMING SOON", G::None, 30, 320, 14},
        {M::Bounce, "", G::Drop, 200, 150, 10},         {M::ColourCycle, "", G::Check, 120, 150, 10},
        {M::Shine, "SPECIAL", G::None, 330, 230, 18},   {M::Twinkle, "", G::Gift, 0, 170, 16},
        {M::Swing, "", G::Bell, 50, 150, 14},           {M::Progress, "", G::None, 0, 200, 20},
        {M::Wave, "WOW", G::None, 0, 170, 12},          {M::Spinner, "", G::Cloud, 200, 160, 12},
        {M::Burst, "", G::Snow, 200, 160, 16},          {M::Snow, "WINTER", G::None, 215, 220, 24},
        {M::Radar, "", G::Eye, 180, 140, 8},            {M::Clock, "12", G::None, 0, 180, 30},
        {M::Spin, "", G::Sun, 45, 170, 20},             {M::Pulse, "", G::Drop, 200, 120, 6},
        {M::Blink, "SOS", G::None, 30, 180, 12},        {M::Typing, "SUBSCRIBE", G::None, 0, 320, 12},
        {M::Bounce, "", G::Paw, 25, 140, 8},            {M::ColourCycle, "", G::Star, 50, 160, 24},
        {M::Shine, "BEST", G::None, 215, 180, 10},      {M::Twinkle, "", G::Heart, 330, 160, 20},
        {M::Spin, "", G::Snow, 200, 200, 30},
    };
}

// ---------------------------------------------------------------------------------------------
// Output

// ImageMagick reads this frame: 8-bit RGBA without premultiplication.
bool writePam(const QImage& image, const QString& path)
{
    // Converting to RGBA8888 drops premultiplication and makes each row exactly width·4 bytes of
    // R, G, B, A, which is what the header's DEPTH 4 and RGB_ALPHA promise.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QStringLiteral("P7\nWIDTH %1\nHEIGHT %2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n")
                   .arg(rgba.width()).arg(rgba.height()).toLatin1());
    for (int y = 0; y < rgba.height(); ++y)
        file.write(reinterpret_cast<const char*>(rgba.constScanLine(y)), rgba.width() * 4);
    // A failed write of the header or of any row shows up here as a file error.
    return file.error() == QFile::NoError;
}

QString twoDigitName(int n, const char* extension)
{
    // The number is padded to at least two digits: 7 gives "07.png" and 12 gives "12.png".
    return QStringLiteral("%1.%2").arg(n, 2, 10, QLatin1Char('0')).arg(QLatin1String(extension));
}

bool clearFolder(const QString& path)
{
    QDir dir(path);
    // A missing folder is created. Then every file in it, hidden and system ones too, is deleted,
    // so no stale picture stays; subfolders are kept.
    if (!dir.exists() && !QDir().mkpath(path)) return false;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) dir.remove(name);
    return true;
}

struct GifJob {
    QString output;
    QStringList arguments;
};

GifJob prepareGif(const Animation& a, int index, const QString& frameFolder, const QString& output)
{
    const QSize size = animationSize(a);
    const int margin = std::max(2, size.height() / 30);
    GifJob job;
    job.output = output;
    // -loop 0 makes the GIF repeat for ever.
    job.arguments << "-loop" << "0";
    for (int k = 0; k < a.frames; ++k) {
        QImage frame = blankCanvas(size.width(), size.height());
        {
            QPainter p(&frame);
            beginPainting(p);
            p.translate(margin, margin);
            drawAnimationFrame(p, a, QSizeF(size.width() - 2 * margin, size.height() - 2 * margin), k);
        }
        // Frame files carry the animation number and the frame index, such as 007_03.pam, so the
        // jobs sharing one temporary folder never clash.
        const QString path = QStringLiteral("%1/%2_%3.pam").arg(frameFolder).arg(index, 3, 10, QLatin1Char('0'))
                                 .arg(k, 2, 10, QLatin1Char('0'));
        writePam(frame, path);
        // Frames that keep one outline still clear the last one, so that the loop starts clean.
        const bool clear = clearsEachFrame(a.motion) || k == a.frames - 1;
        // Each frame's path follows its own -dispose and -delay, so those settings apply to that
        // frame alone.
        job.arguments << "-dispose" << (clear ? "Background" : "None") << "-delay" << QString::number(a.delayCs) << path;
    }
    // +dither switches dithering off, and -colors 255 limits the palette shared by all frames
    // before the output is written.
    job.arguments << "+dither" << "-colors" << "255" << output;
    return job;
}

// The GIF files are written by several ImageMagick processes at once, each on one thread.
bool runGifJobs(const QString& convert, std::deque<GifJob> jobs)
{
    // Each convert process is held to one thread, so the parallelism comes from running several
    // processes.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MAGICK_THREAD_LIMIT", "1");
    // At least two processes run, even on one core.
    const int parallel = std::max(2, QThread::idealThreadCount());
    std::vector<std::unique_ptr<QProcess>> running;
    bool ok = true;
    while (!jobs.empty() || !running.empty()) {
        // The pool is topped up to parallel before each wait.
        while (!jobs.empty() && int(running.size()) < parallel) {
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(environment);
            process->setProcessChannelMode(QProcess::ForwardedChannels);
            process->start(convert, jobs.front().arguments);
            jobs.pop_front();
            running.push_back(std::move(process));
        }
        // The wait is for the oldest process, with no timeout, even if a younger one finished
        // first.
        running.front()->waitForFinished(-1);
        // A crash or a non-zero exit marks the run as failed, but the remaining jobs still run.
        if (running.front()->exitStatus() != QProcess::NormalExit || running.front()->exitCode() != 0) {
            std::fprintf(stderr, "make_gallery_pictures: %s failed\n", qPrintable(convert));
            ok = false;
        }
        running.erase(running.begin());
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    // A wrong argument count gives exit status 2; the drawing failures below give 1.
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_gallery_pictures <convert program> <Example folder>\n");
        return 2;
    }
    // The offscreen platform lets QGuiApplication, which text drawing needs for its fonts, start
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString convert = QString::fromLocal8Bit(argv[1]);
    const QString example = QString::fromLocal8Bit(argv[2]);

    // All still pictures are written before any animation. A failed save stops with status 1 and
    // leaves that folder partly written.
    for (const Category& category : stillCategories()) {
        const QString folder = example + "/" + category.name;
        if (!clearFolder(folder)) return 1;
        int n = 1;
        for (const Design& design : category.designs) {
            const QString path = folder + "/" + twoDigitName(n++, "png");
            if (!drawDesign(design).save(path, "PNG")) {
                std::fprintf(stderr, "make_gallery_pictures: cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
    }
    // The User folder is created if missing and never cleared.
    QDir().mkpath(example + "/User");

    const QString animated = example + "/Animated";
    if (!clearFolder(animated)) return 1;
    // The frame folder is removed when frames goes out of scope, after runGifJobs has returned.
    QTemporaryDir frames;
    if (!frames.isValid()) return 1;
    std::deque<GifJob> jobs;
    int n = 1;
    for (const Animation& a : animations()) {
        // "01.gif" … "09.gif", then "010.gif" onwards, as the installed gallery names them.
        const QString name = QStringLiteral("0%1.gif").arg(n);
        // Frames are drawn here one animation after another; only the GIF building runs in
        // parallel.
        jobs.push_back(prepareGif(a, n, frames.path(), animated + "/" + name));
        ++n;
    }
    return runGifJobs(convert, std::move(jobs)) ? 0 : 1;
}
