/*
 * Paints a gradient knob with a centre groove and reports drags as a wanted left edge. The knob
 * never moves itself; the owner positions it in response to dragged.
 */
#include "widgets/DragKnob.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace qv {

void DragKnob::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, QColor(235, 235, 240));
    g.setColorAt(1, QColor(150, 155, 170));
    p.setBrush(g);
    p.setPen(QColor(70, 75, 90));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.setPen(QColor(90, 95, 110));
    const int cx = width() / 2;
    p.drawLine(cx, 4, cx, height() - 5);
}

void DragKnob::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    dragging_ = true;
    // Global coordinates keep the reference fixed while the knob moves. Example: a press at global
    // x 300 with left 40, then a move to 325, emits dragged(65).
    pressX_ = int(e->globalPosition().x());
    pressLeft_ = x();
    emit pressed();
}

void DragKnob::mouseMoveEvent(QMouseEvent* e)
{
    if (dragging_) emit dragged(pressLeft_ + int(e->globalPosition().x()) - pressX_);
}

void DragKnob::mouseReleaseEvent(QMouseEvent* e)
{
    // Only a left-button release ends a drag, matching the press handler.
    if (!dragging_ || e->button() != Qt::LeftButton) return;
    dragging_ = false;
    emit released();
}

}  // namespace qv
