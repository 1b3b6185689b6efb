/*
 * Holds an image and paints it on black, scaled to fit with its aspect kept and centred. Mapping
 * between box and picture pixels goes through fittedRect, which is recomputed from the current
 * size on each call, so the mappings follow resizes.
 */
#include "widgets/PictureBox.h"

#include <QPainter>

#include <cmath>

namespace qv {

void PictureBox::setPicture(const QImage& picture)
{
    picture_ = picture;
    update();
}

QRect PictureBox::fittedRect() const
{
    if (picture_.isNull()) return {};
    // Example: a 400x300 picture in a 200x200 box fits as 200x150 at (0,25).
    const QSize fitted = picture_.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                 fitted.height());
}

QPoint PictureBox::boxToPicture(QPoint boxPoint) const
{
    const QRect r = fittedRect();
    if (r.isEmpty()) return {};
    // Using the example fit, box point (100,100) maps to picture point (200,150); points outside
    // the fitted rectangle map outside the picture, with negative values floored.
    return QPoint(int(std::floor(double(boxPoint.x() - r.x()) * picture_.width() / r.width())),
                  int(std::floor(double(boxPoint.y() - r.y()) * picture_.height() / r.height())));
}

QPoint PictureBox::pictureToBox(QPoint picturePoint) const
{
    const QRect r = fittedRect();
    if (r.isEmpty()) return {};
    // Picture point (200,150) maps back to box point (100,100); a magnified picture pixel maps to
    // its top-left box pixel.
    return QPoint(r.x() + int(std::floor(double(picturePoint.x()) * r.width() / picture_.width())),
                  r.y() + int(std::floor(double(picturePoint.y()) * r.height() / picture_.height())));
}

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (picture_.isNull()) return;
    // nearest_ is read only here, so a change to it shows at the next repaint.
    p.setRenderHint(QPainter::SmoothPixmapTransform, !nearest_);
    p.drawImage(fittedRect(), picture_);
}

}  // namespace qv
