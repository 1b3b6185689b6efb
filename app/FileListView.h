// The painted media file list of the main window (PaintBox1 inside ScrollBox1): 81-pixel rows,
// at most seven drawn, a scroll bar when they do not fit, the "More..." link and the list menu.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class QAction;
class QMenu;
class QScrollBar;

namespace qv {

class FileList;

class FileListView : public QWidget {
    Q_OBJECT
public:
    explicit FileListView(FileList& list, QWidget* parent = nullptr);

    // The main window's background picture; the list shows its part under the list area.
    void setWindowBackground(const QImage& background, QPoint listOrigin = QPoint(0, 82));
    // While the main window closes nothing is painted.
    void setClosing(bool closing) { closing_ = closing; }

    // Wheel events that reach this window (not taken by a child on the way) scroll the list.
    void installWheelHook(QWidget* mainWindow);
    // One wheel step: 30 pixels up for a positive delta, down for a negative one.
    void scrollByWheel(int angleDelta);

    int scrollPosition() const;
    QScrollBar* scrollBar() const { return scrollBar_; }
    QMenu* listMenu() const { return menu_; }
    // The picture the list shows now (what paintEvent draws).
    QImage renderList();

signals:
    // "More..." was clicked on the selected file: the media information window.
    void informationRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateScrollRange();
    void drawRow(QPainter& painter, int index, int y);
    bool overMoreLink(QPoint pos) const;
    void showListMenu(QPoint globalPos);
    void createMenu();

    FileList& list_;
    QScrollBar* scrollBar_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* preview_ = nullptr;
    QAction* addText_ = nullptr;
    QAction* addImage_ = nullptr;
    QAction* addShape_ = nullptr;
    QAction* convert_ = nullptr;
    QImage background_;
    QPoint listOrigin_{0, 82};  // of background_ in the main window
    QImage rowNormal_;
    QImage rowSelected_;
    QImage shading_;
    QPointer<QWidget> mainWindow_;
    bool closing_ = false;
    bool handCursor_ = false;
};

}  // namespace qv
