/*
 * Paints the file list as one picture: the cut-out of the window background, up to seven rows from
 * the scroll position with shading multiplied over them, or the empty-list hint when there are no
 * records. A scroll bar, hidden until needed, holds the scroll position, and wheel events on the
 * view, on the bar and, through an event filter, on the main window drive it. Presses select rows
 * in the FileList, a release over a row's "More..." link asks for the information window, and a
 * right click opens a menu whose items click the main window's buttons.
 */
#include "app/FileListView.h"

#include "app/Artwork.h"
#include "app/FileList.h"
#include "app/FileListViewPictures.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace qv {
namespace {

constexpr int kVisibleHeight = 407;  // more rows than this many pixels need the scroll bar
constexpr int kMaxDrawnRows = 7;
constexpr int kWheelStep = 30;
const QColor kOtherRowText(80, 80, 80);

bool shownButton(const QAbstractButton* b) { return b && !b->isHidden(); }
bool enabledButton(const QAbstractButton* b) { return b && b->isEnabled(); }

}  // namespace

FileListView::FileListView(FileList& list, QWidget* parent)
    : QWidget(parent), list_(list),
      rowNormal_(listRowPicture(false)), rowSelected_(listRowPicture(true)),
      shading_(listShadingPicture())
{
    setObjectName(QStringLiteral("PaintBox1"));
    setFixedSize(kListRowWidth, kListHeight);
    setMouseTracking(true);
    // paintEvent always draws the whole picture, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    background_ = listDefaultBackground();

    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    scrollBar_->setObjectName(QStringLiteral("ScrollBox1"));
    scrollBar_->setSingleStep(kWheelStep);
    scrollBar_->setPageStep(kListHeight);
    scrollBar_->hide();
    scrollBar_->installEventFilter(this);
    // qOverload picks the argument-free update() for the connection.
    connect(scrollBar_, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&list_, &FileList::changed, this, [this] {
        updateScrollRange();
        update();
    });
    createMenu();
}

void FileListView::createMenu()
{
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("ListMenu"));
    preview_ = menu_->addAction(QStringLiteral("Preview"));
    menu_->addSeparator();
    addText_ = menu_->addAction(QStringLiteral("Add Text"));
    addImage_ = menu_->addAction(QStringLiteral("Add Image"));
    addShape_ = menu_->addAction(QStringLiteral("Add Shape"));
    convert_ = menu_->addAction(QStringLiteral("Convert to..."));
    // Each item does what its button of the main window does.
    auto clickOf = [this](QAbstractButton* FileListControls::*button) {
        return [this, button] {
            if (QAbstractButton* b = list_.controls().*button) b->click();
        };
    };
    connect(preview_, &QAction::triggered, this, clickOf(&FileListControls::Play_Button));
    connect(addText_, &QAction::triggered, this, clickOf(&FileListControls::ADD_TEXT_BUTTON));
    connect(addImage_, &QAction::triggered, this, clickOf(&FileListControls::ADD_IMAGE_BUTTON));
    connect(addShape_, &QAction::triggered, this, clickOf(&FileListControls::ADD_SIGN_BUTTON));
    connect(convert_, &QAction::triggered, this, clickOf(&FileListControls::RUN_Button));
}

void FileListView::setWindowBackground(const QImage& background, QPoint listOrigin)
{
    QImage part(kListWidth, kListHeight, QImage::Format_RGB888);
    part.fill(Qt::black);
    QPainter p(&part);
    // Copies the rect at listOrigin from the window picture; any part outside that picture stays
    // black.
    p.drawImage(QPoint(0, 0), background, QRect(listOrigin, QSize(kListWidth, kListHeight)));
    p.end();
    background_ = part;
    listOrigin_ = listOrigin;
    update();
}

// A hidden bar counts as position 0.
int FileListView::scrollPosition() const { return scrollBar_->isHidden() ? 0 : scrollBar_->value(); }

void FileListView::updateScrollRange()
{
    const int content = list_.count() * kListRowHeight;
    if (content > kVisibleHeight) {
        // The range ends at the content height minus the view height, so at full scroll the last
        // row ends at the bottom edge.
        scrollBar_->setRange(0, content - kListHeight);
        scrollBar_->show();
    } else {
        scrollBar_->setRange(0, 0);
        scrollBar_->hide();
    }
}

void FileListView::resizeEvent(QResizeEvent*)
{
    // The bar sits on the right edge over the full height, on top of the rows.
    const int w = scrollBar_->sizeHint().width();
    scrollBar_->setGeometry(width() - w, 0, w, height());
}

void FileListView::drawRow(QPainter& painter, int index, int y)
{
    const TList_item& item = list_.at(index);
    const bool selected = item.Selected == 1;
    painter.drawImage(0, y, selected ? rowSelected_ : rowNormal_);
    painter.setPen(selected ? QColor(Qt::black) : kOtherRowText);
    if (!item.Thumbnail.isNull()) painter.drawImage(2, y + 2, item.Thumbnail);

    const QFontMetrics metrics(painter.font());
    // QRect built from two corners includes both, so the -1 makes the name box end just before x
    // 390 and y + 28.
    const QRect nameRect(QPoint(110, y + 10), QPoint(390 - 1, y + 28 - 1));
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     metrics.elidedText(item.DisplayName, Qt::ElideRight, nameRect.width()));
    auto textAt = [&](int x, int ty, const QString& text) {
        painter.drawText(QRect(x, ty, kListWidth, metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    };
    textAt(110, y + 25, QStringLiteral("File Size: ") + item.SizeText);
    textAt(110, y + 40, QStringLiteral("Resolution: ") + QString::number(item.Width) +
                            QLatin1Char('x') + QString::number(item.Height));
    textAt(110, y + 55, QStringLiteral("Duration: ") + item.DurationText);
    QFont underlined = painter.font();
    underlined.setUnderline(true);
    painter.setFont(underlined);
    textAt(350, y + 55, QStringLiteral("More..."));
    // Switches the underline off again so the next row's text is drawn plain.
    underlined.setUnderline(false);
    painter.setFont(underlined);
}

QImage FileListView::renderList()
{
    // The range is refreshed on every paint, not only on changed().
    updateScrollRange();
    QImage work = background_.convertToFormat(QImage::Format_RGB888);
    const int count = list_.count();
    if (count > 0) {
        QPainter painter(&work);
        QFont font(QStringLiteral("Tahoma"));
        font.setPointSize(9);
        painter.setFont(font);
        painter.setBackgroundMode(Qt::TransparentMode);
        const int s = scrollPosition();
        // y starts negative by the part of the first row scrolled off. At a position of two and a
        // half rows, row 2 is drawn first with its top half a row above the view.
        int y = -(s % kListRowHeight);
        for (int i = s / kListRowHeight, drawn = 0; i < count && drawn < kMaxDrawnRows; ++i, ++drawn) {
            drawRow(painter, i, y);
            y += kListRowHeight;
        }
        painter.end();
        // Shading is applied only when rows were drawn.
        multiplyShading(work, shading_);
    } else {
        QPainter painter(&work);
        Artwork::drawEmptyListHint(painter, listOrigin_);
    }
    return work;
}

void FileListView::paintEvent(QPaintEvent*)
{
    // Once the window is closing, nothing is painted.
    if (closing_) return;
    const QImage work = renderList();
    QPainter painter(this);
    painter.drawImage(0, 0, work);
}

void FileListView::mousePressEvent(QMouseEvent* event)
{
    // The row comes from the content position; selectRow ignores rows past the end. Focusing a
    // visible bar lets the keyboard scroll it.
    const int row = (event->position().toPoint().y() + scrollPosition()) / kListRowHeight;
    if (!scrollBar_->isHidden()) scrollBar_->setFocus();
    list_.selectRow(row);  // a row past the end keeps the selection
}

bool FileListView::overMoreLink(QPoint pos) const
{
    const int y = pos.y() + scrollPosition();
    if (y < 0 || y >= list_.count() * kListRowHeight) return false;
    const int intoRow = y % kListRowHeight;
    // Matches the "More..." link drawn at x 350, y + 55 of its row: x from 351 to 389, and 57 to
    // 70 pixels into the row.
    return pos.x() > 350 && pos.x() < 390 && intoRow > 56 && intoRow < 71;
}

void FileListView::mouseMoveEvent(QMouseEvent* event)
{
    handCursor_ = overMoreLink(event->position().toPoint());
    setCursor(handCursor_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void FileListView::mouseReleaseEvent(QMouseEvent* event)
{
    // handCursor_ comes from the last mouse move, which mouse tracking keeps current. Releasing
    // any button over the link asks for the information window when a row is selected.
    if (list_.selectedItem() && handCursor_) emit informationRequested();
    const int row = (event->position().toPoint().y() + scrollPosition()) / kListRowHeight;
    // The menu opens only for a right-button release over an existing row; the press has already
    // selected that row.
    if (event->button() == Qt::RightButton && row >= 0 && row < list_.count())
        showListMenu(event->globalPosition().toPoint());
}

void FileListView::showListMenu(QPoint globalPos)
{
    const FileListControls& c = list_.controls();
    // Preview follows whether Play is shown, not whether it is enabled; the other items follow
    // their buttons' enabled state.
    preview_->setEnabled(shownButton(c.Play_Button));
    addText_->setEnabled(enabledButton(c.ADD_TEXT_BUTTON));
    addImage_->setEnabled(enabledButton(c.ADD_IMAGE_BUTTON));
    addShape_->setEnabled(enabledButton(c.ADD_SIGN_BUTTON));
    convert_->setEnabled(enabledButton(c.RUN_Button));
    menu_->popup(globalPos);
}

void FileListView::scrollByWheel(int angleDelta)
{
    // The sign of the delta gives the direction; a fast turn (several notches in one event)
    // still moves the way the wheel turned.
    if (angleDelta > 0)
        scrollBar_->setValue(scrollBar_->value() - kWheelStep);
    else if (angleDelta < 0)
        scrollBar_->setValue(scrollBar_->value() + kWheelStep);
    update();
}

void FileListView::wheelEvent(QWheelEvent* event)
{
    scrollByWheel(event->angleDelta().y());
    // Accepting keeps the event from passing on to the main window, where the filter would scroll
    // a second time.
    event->accept();
}

void FileListView::installWheelHook(QWidget* mainWindow)
{
    // Only one window is watched at a time, and nullptr removes the hook.
    if (mainWindow_) mainWindow_->removeEventFilter(this);
    mainWindow_ = mainWindow;
    if (mainWindow) mainWindow->installEventFilter(this);
}

bool FileListView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        if (watched == scrollBar_) {
            scrollByWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
            // Consumed, so the bar's own wheel handling does not add a second step.
            return true;
        }
        if (watched == mainWindow_) {
            // The window's own handling goes on afterwards.
            scrollByWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qv
