// A clickable picture drawn in code (the flip toggles: one off and one on picture each).
#pragma once

#include <QWidget>

namespace qv {

class ClickPicture : public QWidget {
    Q_OBJECT
public:
    enum Art { MirrorOff, MirrorOn, UpsideDownOff, UpsideDownOn };
    ClickPicture(Art art, QWidget* parent);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    Art art_;
};

}  // namespace qv
