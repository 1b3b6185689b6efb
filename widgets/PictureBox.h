// A picture scaled to fit, centred, on black.
#pragma once

#include <QImage>
#include <QWidget>

namespace qv {

class PictureBox : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }

    // Nearest-neighbour scaling shows frame pixels as they are (the editors' previews); smooth
    // scaling is the default.
    void setNearestNeighbour(bool on) { nearest_ = on; }

    // Where the fitted picture lies in the box; empty without a picture.
    QRect fittedRect() const;
    // Box pixels to picture pixels and back, through the fitted rectangle.
    QPoint boxToPicture(QPoint boxPoint) const;
    QPoint pictureToBox(QPoint picturePoint) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage picture_;
    bool nearest_ = false;
};

}  // namespace qv
