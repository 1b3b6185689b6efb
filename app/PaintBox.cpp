/*
 * Implements a plain widget whose painting and mouse presses, moves and releases are handed to
 * optional callbacks. When no paint callback is set, it draws its own slice of the main background
 * picture.
 */
#include "app/PaintBox.h"

#include "app/Artwork.h"

#include <QMouseEvent>
#include <QPainter>

namespace qv {

PaintBox::PaintBox(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    // Tracking is on so move events arrive even with no button held.
    setMouseTracking(true);
}

void PaintBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (OnPaint) {
        OnPaint(painter);
        return;
    }
    // The source rectangle starts at the box's place on the background and has the box's size, so
    // it lines up with what surrounds it.
    painter.drawImage(QPoint(0, 0), Artwork::mainBackground(), QRect(backgroundOrigin_, size()));
}

void PaintBox::mousePressEvent(QMouseEvent* event)
{
    if (OnMouseDown) OnMouseDown(event);
}

void PaintBox::mouseMoveEvent(QMouseEvent* event)
{
    if (OnMouseMove) OnMouseMove(event);
}

void PaintBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (OnMouseUp) OnMouseUp(event);
}

}  // namespace qv
