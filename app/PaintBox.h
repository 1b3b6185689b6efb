// A surface whose painting and mouse handling belong to whoever attaches them (the file list
// attaches its own); until then it shows its slice of the main window's background.
#pragma once

#include <QWidget>
#include <functional>

class QMouseEvent;
class QPainter;

namespace qv {

class PaintBox : public QWidget {
    Q_OBJECT
public:
    PaintBox(const QString& name, QWidget* parent);

    std::function<void(QPainter&)> OnPaint;
    std::function<void(QMouseEvent*)> OnMouseDown;
    std::function<void(QMouseEvent*)> OnMouseMove;
    std::function<void(QMouseEvent*)> OnMouseUp;

    // Where this box lies on the main window's background picture.
    void setBackgroundOrigin(const QPoint& origin) { backgroundOrigin_ = origin; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPoint backgroundOrigin_;
};

}  // namespace qv
