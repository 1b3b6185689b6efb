/*
 * Paints the key time line from a TimelinePicture and forwards mouse and key input to the
 * EditorFrame, which owns the state and hands a new picture back through setPicture. Painting is a
 * static function of the picture and a clip rectangle, so it can draw into any painter, and only
 * ruler groups and keys that can reach the clip are drawn. The widget's width follows the
 * picture's width, and its height is fixed at the time line height.
 */
#include "editors/TimelineView.h"

#include "editors/EditorFrame.h"
#include "editors/TimelineGeometry.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace qv {

namespace {

const QColor kDarkGreen(0, 70, 0);
const QColor kGreen(0, 100, 0);
const QColor kBrightGreen(0, 200, 0);
// One ruler group spans one time line unit of 50 pixels and carries its index as the label.
constexpr int kGroup = timeline::kPixelsPerUnit;
constexpr int kMargin = timeline::kMargin;

// Draws one group from gx: dark ticks every 5 pixels at the top, a tall tick at gx, a middle one
// at gx + 25 and short ones at the other fives. Labels are centred on gx, except label 0, which
// starts at gx because the clip set in paint cuts everything left of x = 10.
void paintGroup(QPainter& p, int gx, int label, int height)
{
    p.setPen(kDarkGreen);
    for (int x = gx; x < gx + kGroup; x += 5) p.drawLine(x, 0, x, 13);
    p.setPen(kGreen);
    p.drawLine(gx, 31, gx, 61);
    p.drawLine(gx + 25, 36, gx + 25, 56);
    for (int d = 5; d < kGroup; d += 5)
        if (d != 25) p.drawLine(gx + d, 41, gx + d, 51);
    p.setPen(kBrightGreen);
    const QString text = QString::number(label);
    const QFontMetrics fm(p.font());
    const int textWidth = fm.horizontalAdvance(text);
    const int left = label == 0 ? gx : gx - textWidth / 2;
    // The text box is at most 14 pixels tall; with the 80-pixel height the cap is what applies.
    p.drawText(QRect(left, 18, textWidth + 2, std::min(14, height - 18)), Qt::AlignLeft | Qt::AlignTop, text);
}

void paintCursor(QPainter& p, int x, int height)
{
    p.setPen(Qt::red);
    p.drawLine(x, 3, x, height);
    // Antialiasing is switched off for the head and not restored, so anything drawn later with
    // this painter also runs without it.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(180, 180, 180));
    p.setBrush(Qt::NoBrush);
    // Two triangles meeting on the cursor line form its head: the right one outlined only, the
    // left one filled grey.
    p.drawPolygon(QPolygon({QPoint(x, 3), QPoint(x + 5, 0), QPoint(x, 13)}));
    p.setBrush(QColor(100, 100, 100));
    p.drawPolygon(QPolygon({QPoint(x, 3), QPoint(x - 5, 0), QPoint(x, 13)}));
}

void paintKey(QPainter& p, int k, bool selected)
{
    p.setPen(selected ? Qt::white : QColor(0, 255, 0));
    p.setBrush(selected ? Qt::white : QColor(0, 255, 0));
    // A diamond 16 pixels wide centred at k + 10 and y = 46, so key pixel K sits over x = K + 10,
    // where pixel 0 is the start of the ruler.
    p.drawPolygon(QPolygon({QPoint(k + 10, 38), QPoint(k + 18, 46), QPoint(k + 10, 54), QPoint(k + 2, 46)}));
}

}  // namespace

TimelineView::TimelineView(EditorFrame* frame, QWidget* parent) : QWidget(parent), frame_(frame)
{
    setObjectName(QStringLiteral("TimeLine"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedHeight(timeline::kHeight);
}

void TimelineView::setPicture(TimelinePicture picture)
{
    picture_ = std::move(picture);
    // At least one pixel wide, even for a picture of width 0 that has nothing to show.
    setFixedWidth(std::max(picture_.width, 1));
    update();
}

void TimelineView::paint(QPainter& p, const TimelinePicture& t, const QRect& clip)
{
    p.fillRect(clip, Qt::black);
    // A picture of width 0 paints nothing but black.
    if (t.width <= 0) return;
    const int h = timeline::kHeight;
    // Ruler groups around the clip: each starts at a multiple of 50 pixels from x = 10.
    const int firstGroup = std::max(0, (clip.left() - kMargin) / kGroup - 1);
    // Example: a clip from x = 260 to 400 on a 5000-pixel line gives groups 4 to 8; the +1 takes
    // in the next group, whose centred label reaches left into the clip.
    const int lastGroup = (std::min(clip.right(), t.width - kMargin) - kMargin) / kGroup + 1;
    p.save();
    // Ruler drawing is clipped to the part between the margins, so groups and labels running past
    // either end are cut off there.
    p.setClipRect(QRect(kMargin, 0, t.width - 2 * kMargin, h).intersected(clip));
    QFont f = p.font();
    f.setPixelSize(10);
    p.setFont(f);
    for (int g = firstGroup; g <= lastGroup; ++g) paintGroup(p, kMargin + g * kGroup, g, h);
    const int x0 = std::max(clip.left(), kMargin), x1 = std::min(clip.right(), t.width - kMargin);
    p.setPen(kDarkGreen);
    // Three rails at y = 13 to 15 close the top ticks; the line at y = 46 runs through the centres
    // of the key diamonds.
    p.drawLine(x0, 13, x1, 13);
    p.setPen(kBrightGreen);
    p.drawLine(x0, 14, x1, 14);
    p.setPen(kGreen);
    p.drawLine(x0, 15, x1, 15);
    p.drawLine(x0, 46, x1, 46);
    p.restore();
    // Margins.
    p.fillRect(QRect(0, 0, kMargin, h).intersected(clip), Qt::black);
    p.fillRect(QRect(t.width - kMargin, 0, kMargin, h).intersected(clip), Qt::black);
    p.setPen(kGreen);
    p.drawLine(kMargin, 0, kMargin, h);
    // width − 11 is the last column before the right margin, the counterpart of x = 10 on the
    // left.
    p.drawLine(t.width - 11, 0, t.width - 11, h);
    // Keys that can reach the clip.
    const auto from = std::lower_bound(t.keyPixels.begin(), t.keyPixels.end(), clip.left() - 20);
    for (auto it = from; it != t.keyPixels.end() && *it <= clip.right(); ++it)
        paintKey(p, *it, int(it - t.keyPixels.begin()) == t.selectedKey);
    // The cursor is drawn last, over keys and margins, with only the painter's clip limiting it.
    paintCursor(p, t.cursorX, h);
}

void TimelineView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    paint(p, picture_, event->rect());
}

void TimelineView::mousePressEvent(QMouseEvent* event)
{
    // Only the left button presses and releases; moves are forwarded with any button or none,
    // since mouse tracking is on.
    if (event->button() != Qt::LeftButton) return;
    frame_->timelinePressed(event->position().toPoint(), event->modifiers());
}

void TimelineView::mouseMoveEvent(QMouseEvent* event) { frame_->timelineMoved(event->position().toPoint()); }

void TimelineView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) frame_->timelineReleased();
}

void TimelineView::keyPressEvent(QKeyEvent* event)
{
    // Shift makes the arrow keys move ten steps instead of one.
    const int step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    switch (event->key()) {
    case Qt::Key_Left: frame_->moveCursorBy(-step); break;
    case Qt::Key_Right: frame_->moveCursorBy(step); break;
    // Home and End pass a move of 2^30 steps, far past either end of the time line.
    case Qt::Key_Home: frame_->moveCursorBy(-(1 << 30)); break;
    case Qt::Key_End: frame_->moveCursorBy(1 << 30); break;
    case Qt::Key_Insert:
        // Insert and Delete act only while the frame's matching button is enabled, so the keys
        // follow the same rules as the buttons.
        if (frame_->ADD_KEY->isEnabled()) frame_->ADD_KEYClick();
        break;
    case Qt::Key_Delete:
        if (frame_->DEL_KEY->isEnabled()) frame_->DEL_KEYClick();
        break;
    // Other keys go to QWidget and are not accepted here.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

}  // namespace qv
