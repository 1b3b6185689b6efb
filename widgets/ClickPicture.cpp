/*
 * Paints one of four toggle pictures and emits clicked when the left button is released inside the
 * widget. Art picks the colours, blue for the on variants and grey for the off ones. It also picks
 * the orientation: the upside-down pair is the mirror picture turned 90 degrees, which makes its
 * axis horizontal.
 */
#include "widgets/ClickPicture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace qv {

ClickPicture::ClickPicture(Art art, QWidget* parent) : QWidget(parent), art_(art)
{
    setCursor(Qt::PointingHandCursor);
}

void ClickPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = art_ == MirrorOn || art_ == UpsideDownOn;
    // The 1-pixel inset keeps the 1-pixel pen from being clipped at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(on ? QColor(30, 90, 170) : QColor(120, 120, 120));
    p.setBrush(on ? QColor(200, 225, 255) : QColor(235, 235, 235));
    p.drawRoundedRect(r, 5, 5);
    // Two triangles facing each other across a dashed axis.
    p.save();
    p.translate(r.center());
    if (art_ == UpsideDownOff || art_ == UpsideDownOn) p.rotate(90);
    // Example: a 30x30 widget gives r of 28x28, so s is 10 and each triangle reaches 7 above and
    // below the centre.
    const qreal s = std::min(r.width(), r.height()) / 2 - 4;
    p.setPen(QPen(on ? QColor(30, 90, 170) : QColor(110, 110, 110), 1, Qt::DashLine));
    p.drawLine(QPointF(0, -s), QPointF(0, s));
    p.setPen(Qt::NoPen);
    p.setBrush(on ? QColor(30, 90, 170) : QColor(110, 110, 110));
    QPainterPath left, right;
    left.addPolygon(QPolygonF({QPointF(-2, -s * 0.7), QPointF(-2, s * 0.7), QPointF(-s, s * 0.7)}));
    p.drawPath(left);
    // When off, the right triangle is white with a grey outline; when on, both triangles are
    // filled solid.
    p.setBrush(on ? QColor(30, 90, 170) : QColor(255, 255, 255));
    p.setPen(on ? Qt::NoPen : QPen(QColor(110, 110, 110), 1));
    right.addPolygon(QPolygonF({QPointF(2, -s * 0.7), QPointF(2, s * 0.7), QPointF(s, s * 0.7)}));
    p.drawPath(right);
    p.restore();
}

void ClickPicture::mouseReleaseEvent(QMouseEvent* e)
{
    // Requiring the release inside rect lets a press be cancelled by moving off the picture first.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

}  // namespace qv
