// A knob dragged sideways; the owner decides where it may go.
#pragma once

#include <QWidget>

namespace qv {

class DragKnob : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    bool dragging() const { return dragging_; }

signals:
    void pressed();
    void dragged(int wantedLeft);
    void released();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool dragging_ = false;
    int pressX_ = 0;
    int pressLeft_ = 0;
};

}  // namespace qv
