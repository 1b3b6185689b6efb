// A small box filled with one colour that reports the mouse button released over it; its
// owner decides whether a colour chooser opens.
#pragma once

#include <QColor>
#include <QFrame>

namespace qv {

class ColourSwatch : public QFrame {
    Q_OBJECT
public:
    ColourSwatch(const QColor& colour, QWidget* parent = nullptr);
    QColor colour() const { return colour_; }
    void setColour(const QColor& colour);

signals:
    void released(Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QColor colour_;
};

}  // namespace qv
