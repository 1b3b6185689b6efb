// The editors' layer list: one 46-pixel entry per layer of the LayerList, index for index, with
// the visibility icon, the kind icon and what the layer shows (its text, its picture or its
// shape's name). Entries are painted from the layers; selection is the frame's logic.
#pragma once

#include <QListWidget>
#include <QPixmap>

namespace qv {

class EditorFrame;
class TLayer;

class EditorLayerList : public QListWidget {
    Q_OBJECT
public:
    EditorLayerList(EditorFrame* frame, QWidget* parent);

    // Icons: 0 text, 1 image, 2 shape, 3 visible, 4 hidden.
    static QPixmap icon(int index);
    // Whether a point of an entry (entry pixels) lies on its visibility icon.
    static bool onVisibilityIcon(QPoint inEntry);

    void paintEntry(QPainter& p, const QRect& r, int index, bool selected) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    EditorFrame* frame_;
};

}  // namespace qv
