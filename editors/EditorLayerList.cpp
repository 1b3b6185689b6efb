/*
 * Draws and handles the editor's layer list, where row N of the QListWidget shows layer N of the
 * frame's LayerList. A delegate gives every row a fixed height and hands painting back to
 * paintEntry, which draws the visibility eye, a kind icon and a kind-specific label or thumbnail
 * from the live layer. A left click on the eye asks the frame to toggle that layer's visibility
 * before the normal selection runs, and the Delete key goes to the frame's layer delete handler.
 * Icons are drawn once in code and cached.
 */
#include "editors/EditorLayerList.h"

#include "editors/EditorFrame.h"
#include "layers/ImageLayer.h"
#include "layers/LayerList.h"
#include "layers/SignLayer.h"
#include "layers/TextLayer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace qv {

namespace {

// One height for every row: the delegate's size hint uses it and onVisibilityIcon folds y by it.
constexpr int kEntry = EditorFrame::kListEntryHeight;

class EntryDelegate : public QStyledItemDelegate {
public:
    explicit EntryDelegate(EditorLayerList* list) : QStyledItemDelegate(list), list_(list) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The row number is used directly as the layer index.
        list_->paintEntry(*p, option.rect, index.row(), option.state & QStyle::State_Selected);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {140, kEntry}; }

private:
    EditorLayerList* list_;
};

// Indices 0–2 are the kind icons, which paintEntry looks up by layer Kind; 3 and 4 are the eye;
// anything else gives a blank 24×24 pixmap.
QPixmap drawIcon(int index)
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 0: {  // text
        QFont f(QStringLiteral("Liberation Serif"));
        f.setPixelSize(20);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(40, 60, 120));
        p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("T"));
        break;
    }
    case 1:  // picture: a frame with a hill and a sun
        p.setPen(QColor(60, 60, 60));
        p.setBrush(QColor(190, 220, 250));
        p.drawRect(QRectF(2.5, 4.5, 19, 15));
        p.setBrush(QColor(60, 150, 60));
        p.drawPolygon(QPolygonF({QPointF(3, 19), QPointF(10, 10), QPointF(16, 16), QPointF(21, 12), QPointF(21, 19)}));
        p.setBrush(QColor(240, 200, 40));
        p.drawEllipse(QPointF(16, 8.5), 2, 2);
        break;
    case 2:  // shape
        p.setPen(QPen(QColor(150, 40, 40), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(3, 3, 12, 12));
        p.drawRect(QRectF(9, 9, 12, 12));
        break;
    case 3:  // visible: an open eye
    // Falls through from 3: both draw the eye, and 4 adds the red strike.
    case 4: {  // hidden: the eye struck through
        p.setPen(QPen(QColor(40, 40, 40), 1.5));
        p.setBrush(Qt::white);
        QPainterPath eye;
        eye.moveTo(2, 12);
        eye.quadTo(12, 2, 22, 12);
        eye.quadTo(12, 22, 2, 12);
        p.drawPath(eye);
        p.setBrush(QColor(40, 40, 40));
        p.drawEllipse(QPointF(12, 12), 3, 3);
        if (index == 4) {
            p.setPen(QPen(QColor(200, 30, 30), 2.5));
            p.drawLine(4, 20, 20, 4);
        }
        break;
    }
    default: break;
    }
    return pm;
}

const char* const kShapeNames[] = {"Line segment", "Curve", "Rectangle", "Circle"};

}  // namespace

EditorLayerList::EditorLayerList(EditorFrame* frame, QWidget* parent) : QListWidget(parent), frame_(frame)
{
    setObjectName(QStringLiteral("layer_list"));
    setItemDelegate(new EntryDelegate(this));
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, QColor(235, 235, 235));
    setPalette(pal);
    setAutoFillBackground(true);
}

QPixmap EditorLayerList::icon(int index)
{
    // A function-local static, so the five pixmaps are painted on the first call only; an index
    // outside 0..4 returns an empty QPixmap.
    static const QPixmap icons[5] = {drawIcon(0), drawIcon(1), drawIcon(2), drawIcon(3), drawIcon(4)};
    return index >= 0 && index < 5 ? icons[index] : QPixmap();
}

// Takes a point relative to the entry's top-left and matches the eye drawn at (9,10), 24 px
// square; e.g. (20,20) hits, while y 56 folds to 10 and misses because the bound is exclusive.
bool EditorLayerList::onVisibilityIcon(QPoint p)
{
    const int y = p.y() % kEntry;
    return 8 < p.x() && p.x() < 35 && 10 < y && y < 35;
}

void EditorLayerList::paintEntry(QPainter& p, const QRect& r, int index, bool selected) const
{
    const LayerList& layers = frame_->layers();
    // A row with no layer behind it is left unpainted rather than reading past the list.
    if (index < 0 || index >= layers.Count()) return;
    const TLayer* layer = layers.At(index);
    // An entry of another kind is never shown as selected.
    const bool shownSelected = selected && layer->Kind == frame_->editorKind();
    p.save();
    p.fillRect(r, shownSelected ? QColor(0, 0, 255) : QColor(235, 235, 235));
    // A white box inset 5 px, a dark red frame one more pixel in, and a grey divider at x+61
    // between the icons and the label.
    const QRect box = r.adjusted(5, 5, -5, -5);
    p.fillRect(box, Qt::white);
    p.setPen(QColor(188, 188, 188));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(QColor(150, 30, 0));
    p.drawRect(r.adjusted(6, 6, -7, -7));
    p.setPen(QColor(220, 220, 220));
    p.drawLine(r.x() + 61, r.y() + 7, r.x() + 61, r.y() + 39);
    p.drawPixmap(r.x() + 9, r.y() + 10, icon(layer->Enabled ? 3 : 4));
    p.drawPixmap(r.x() + 35, r.y() + 10, icon(layer->Kind));
    p.setPen(Qt::black);
    switch (layer->Kind) {
    case KindText: {
        const auto* text = static_cast<const TTextLayer*>(layer);
        const QRect area(QPoint(r.x() + 64, r.y() + 15), QPoint(r.right() - 11, r.bottom() - 16));
        const QString line = text->Lines.join(QLatin1Char(' '));
        // The text layer's lines are joined with spaces and cut with an ellipsis to the area's
        // width.
        p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(line, Qt::ElideRight, area.width()));
        break;
    }
    case KindImage: {
        const auto* image = static_cast<const TImageLayer*>(layer);
        const WorkBitmap& pic = image->Picture;
        if (pic.width > 0 && pic.height > 0) {
            // The QImage wraps the bitmap's bytes without copying them and lives only for this
            // draw; the picture is scaled into a thumbnail at x+96..x+124.
            const QImage view(pic.bytes.data(), pic.width, pic.height, pic.stride, QImage::Format_BGR888);
            p.drawImage(QRect(QPoint(r.x() + 96, r.y() + 9), QPoint(r.x() + 124, r.bottom() - 9)), view);
        }
        break;
    }
    case KindShape: {
        const auto* shape = static_cast<const TSignLayer*>(layer);
        const QRect area(QPoint(r.x() + 64, r.y() + 14), QPoint(r.right() - 11, r.bottom() - 14));
        const int kind = shape->ShapeKind;
        // A ShapeKind outside 0..3 leaves the label empty.
        if (kind >= 0 && kind < 4) p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(kShapeNames[kind]));
        break;
    }
    default: break;
    }
    p.restore();
}

void EditorLayerList::mousePressEvent(QMouseEvent* event)
{
    // Other buttons are swallowed, so a right or middle click never changes the selection.
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const QModelIndex hit = indexAt(at);
    // The toggle runs before the base handler, so the same click also selects the row.
    if (hit.isValid() && onVisibilityIcon(at - visualRect(hit).topLeft())) frame_->toggleVisibility(hit.row());
    QListWidget::mousePressEvent(event);
}

void EditorLayerList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        // Delete goes to the frame's delete-layer handler and is not passed to the list.
        frame_->SpeedButton2Click();
        return;
    }
    QListWidget::keyPressEvent(event);
}

}  // namespace qv
