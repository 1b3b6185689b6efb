// The key time line: ruler, cursor and the selected layer's keys, painted from a picture of
// the frame's state that the frame hands over (painting changes nothing). Only the part that
// shows is painted: a long file in seconds mode is hundreds of thousands of pixels wide.
#pragma once

#include <QWidget>
#include <vector>

namespace qv {

class EditorFrame;

struct TimelinePicture {
    int width = 0;         // 0: nothing to show
    bool minutesMode = true;
    int cursorX = 10;
    std::vector<int> keyPixels;  // K of each key of the selected layer, ascending
    int selectedKey = -1;
};

class TimelineView : public QWidget {
    Q_OBJECT
public:
    explicit TimelineView(EditorFrame* frame, QWidget* parent);
    void setPicture(TimelinePicture picture);
    const TimelinePicture& picture() const { return picture_; }

    // Paints the part clip of the time line (the widget's paint event paints what shows).
    static void paint(QPainter& p, const TimelinePicture& picture, const QRect& clip);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    EditorFrame* frame_;
    TimelinePicture picture_;
};

}  // namespace qv
