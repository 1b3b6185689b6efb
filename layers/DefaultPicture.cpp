/*
 * Paints a fixed badge with QPainter into a premultiplied ARGB image, then splits it into a
 * colour-over-white picture and a grey alpha mask. Both bitmaps are built together on the first
 * call to either accessor. They are kept in one function-local static, so every caller shares the
 * same two bitmaps by reference.
 */
#include "layers/DefaultPicture.h"

#include "layers/ImagePictureFrames.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace qv {

namespace {

// A round blue badge with a white water drop and a wave under it, on a transparent ground.
QImage drawBadge()
{
    QImage image(DefaultPictureWidth, DefaultPictureHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The disc is inset 2.5 pixels on each side, so the 5-pixel white outline, which is centred on
    // the ellipse edge, stays inside the 150-pixel square.
    const QRectF disc(4.5, 4, 150, 150);
    QRadialGradient body(disc.center() - QPointF(22, 26), 110);
    body.setColorAt(0.0, QColor(96, 170, 240));
    body.setColorAt(1.0, QColor(18, 64, 150));
    p.setPen(QPen(QColor(255, 255, 255, 220), 5));
    p.setBrush(body);
    p.drawEllipse(disc.adjusted(2.5, 2.5, -2.5, -2.5));

    QPainterPath drop;
    const QPointF tip(79.5, 30);
    drop.moveTo(tip);
    drop.cubicTo(QPointF(96, 56), QPointF(112, 74), QPointF(112, 94));
    drop.cubicTo(QPointF(112, 114), QPointF(97, 128), QPointF(79.5, 128));
    drop.cubicTo(QPointF(62, 128), QPointF(47, 114), QPointF(47, 94));
    drop.cubicTo(QPointF(47, 74), QPointF(63, 56), tip);
    QLinearGradient shine(QPointF(50, 40), QPointF(110, 128));
    shine.setColorAt(0.0, QColor(255, 255, 255, 250));
    shine.setColorAt(1.0, QColor(210, 232, 255, 235));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawPath(drop);

    QPainterPath wave;
    wave.moveTo(56, 100);
    wave.cubicTo(QPointF(66, 90), QPointF(74, 110), QPointF(84, 100));
    wave.cubicTo(QPointF(92, 92), QPointF(98, 104), QPointF(104, 98));
    p.setPen(QPen(QColor(30, 90, 180), 6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
    return image;
}

struct DefaultBitmaps {
    WorkBitmap picture;
    WorkBitmap mask;
    DefaultBitmaps() { splitPictureAndMask(drawBadge(), picture, mask); }
};

const DefaultBitmaps& defaults()
{
    // This is built only once, and C++ runs this initialisation a single time even when it is
    // first reached from several threads.
    static const DefaultBitmaps bitmaps;
    return bitmaps;
}

}  // namespace

const WorkBitmap& DefaultPicture() { return defaults().picture; }
const WorkBitmap& DefaultMask() { return defaults().mask; }

}  // namespace qv
