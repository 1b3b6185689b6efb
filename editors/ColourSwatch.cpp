/*
 * Paints a fixed 22×16 framed box in one colour, paler when disabled, and emits released with the
 * button only when the release lands inside the box.
 */
#include "editors/ColourSwatch.h"

#include <QMouseEvent>
#include <QPainter>

namespace qv {

ColourSwatch::ColourSwatch(const QColor& colour, QWidget* parent) : QFrame(parent), colour_(colour)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setFixedSize(22, 16);
    setCursor(Qt::PointingHandCursor);
}

void ColourSwatch::setColour(const QColor& colour)
{
    colour_ = colour;
    update();
}

void ColourSwatch::paintEvent(QPaintEvent* e)
{
    {
        // Scoped so this painter ends before the frame paints its border over the fill.
        QPainter p(this);
        p.fillRect(contentsRect(), isEnabled() ? colour_ : colour_.lighter(160));
    }
    QFrame::paintEvent(e);
}

void ColourSwatch::mouseReleaseEvent(QMouseEvent* e)
{
    if (rect().contains(e->position().toPoint())) emit released(e->button());
}

}  // namespace qv
