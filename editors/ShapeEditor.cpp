/*
 * Builds the shape editor window on the shared editor frame. It passes the preview's mouse, keys
 * and the Add button to ShapeEditing and carries out each returned ShapeStep on the widgets.
 * Drawing a shape is one undo step, opened by Add and closed when a step reports finished; each
 * drag is another, opened by the press that starts it and closed at release. While a shape is
 * collected, the preview holds the mouse grab and clamps the pointer to its rect. Enter, Escape
 * after the first click, deactivating the window or closing it all finish the shape.
 */
#include "editors/ShapeEditor.h"

#include "editors/EditorLayerList.h"
#include "platform/PromptService.h"
#include "widgets/PictureBox.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

namespace qv {

namespace {

FrameNames shapeNames()
{
    return {QStringLiteral("TADD_SIGN_FORM"), QStringLiteral("Shape"), QStringLiteral("SIGN_DISPLAY"),
            QStringLiteral("YCLButton11")};
}

// The two hints over the preview while a new shape waits for its first point: bold 12 pt, white
// over a black copy one pixel lower right.
class DrawingHints : public QWidget {
public:
    explicit DrawingHints(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("drawing_hints"));
        // Clicks pass through the hints to the preview underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QFont font = p.font();
        font.setPointSize(12);
        font.setBold(true);
        p.setFont(font);
        const std::pair<QPoint, QString> lines[] = {
            {{100, 160}, QStringLiteral("1: Left click to start creating a shape.")},
            {{100, 180}, QStringLiteral("2: Right click to finish.")}};
        for (const auto& [at, text] : lines) {
            p.setPen(Qt::black);
            // The black copy is drawn first, one pixel lower right, with the white text over it as
            // a shadow.
            p.drawText(QRect(at + QPoint(1, 1), size()), Qt::AlignLeft | Qt::AlignTop, text);
            p.setPen(Qt::white);
            p.drawText(QRect(at, size()), Qt::AlignLeft | Qt::AlignTop, text);
        }
    }
};

}  // namespace

// Sees the key presses of every widget of one window before the widgets do.
class KeyPreview : public QObject {
public:
    // Parented to the window, so it is deleted along with it.
    KeyPreview(QWidget* window, std::function<bool(QKeyEvent*)> handle)
        : QObject(window), window_(window), handle_(std::move(handle))
    {
    }
    void setActive(bool on)
    {
        // The filter goes on the whole application so that keys sent to any child are seen;
        // eventFilter then keeps only this window's.
        if (on) qApp->installEventFilter(this);
        else qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Only key presses from widgets of window_ reach handle_, and a true result consumes the
        // key.
        return e->type() == QEvent::KeyPress && watched->isWidgetType() &&
               static_cast<QWidget*>(watched)->window() == window_ && handle_(static_cast<QKeyEvent*>(e));
    }

private:
    QWidget* window_;
    std::function<bool(QKeyEvent*)> handle_;
};


TADD_SIGN_FORM::TADD_SIGN_FORM(const EditorContext& context, QWidget* parent)
    : EditorFrameOf<TSignLayer>(context, shapeNames(), parent), editing_(context.layers)
{
    controls_ = new ShapeControls(controlsHost(), this);
    controls_->setGeometry(kindArea());
    connect(controls_->ADD_Sign_BUTTON, &QPushButton::clicked, this, &TADD_SIGN_FORM::ADD_Sign_BUTTONClick);
    hints_ = new DrawingHints(Display);
    // The filter stays inactive until showEvent.
    keys_ = new KeyPreview(this, [this](QKeyEvent* key) { return keyPreview(key); });
    // Enter confirms a typed width or size, or finishes a shape; it must not also press a
    // button (Close, or Add starting another shape).
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

// Removes the application-wide filter along with the window.
TADD_SIGN_FORM::~TADD_SIGN_FORM() { keys_->setActive(false); }

ShapeControlsHost TADD_SIGN_FORM::controlsHost()
{
    ShapeControlsHost host;
    host.selectedShape = [this] { return selectedOfKind(); };
    host.updating = [this] { return Updating; };
    host.roomForLineWidth = [this](int width) {
        // When the width does not fit, the user is warned and false is returned so the control can
        // refuse the width.
        if (editing_.roomForLineWidth(width)) return true;
        prompt(this, QStringLiteral("Tips"), ShapeEditing::budgetMessage(), ButtonOk, PromptIcon::Warning);
        return false;
    };
    // Each control change is one undo step named what; the step closes at the end of the inner
    // block, before the preview is redrawn.
    host.edit = [this](const QString& what, const std::function<void(TSignLayer&)>& change) {
        TSignLayer* shape = selectedOfKind();
        if (!shape) return;
        {
            EditStep step(this, what);
            change(*shape);
        }
        refreshPreview();
    };
    return host;
}

void TADD_SIGN_FORM::prepareEditing()
{
    const QSize frame = frameSize();
    // An empty frame is skipped, so ShapeEditing keeps its last size, which its percent arithmetic
    // divides by.
    if (!frame.isEmpty()) editing_.setFrameSize(frame);
    editing_.setFreezeOthers(freezeOthers());
}

void TADD_SIGN_FORM::ADD_Sign_BUTTONClick()
{
    // Finishing first closes the earlier shape's undo step before a new one opens.
    if (editing_.collecting()) finishShape();  // a second Add ends the shape before it
    prepareEditing();
    if (!roomForAnotherLayer()) return;
    // The budget is checked before anything is created, so a refused Add leaves no layer and no
    // open step.
    if (!editing_.roomForNewShape(controls_->style())) {
        prompt(this, QStringLiteral("Tips"), ShapeEditing::budgetMessage(), ButtonOk, PromptIcon::Warning);
        return;
    }
    TSignLayer* shape = editing_.newShape(controls_->style());
    beginEdit(tr("Draw shape"));  // the whole drawing is one step, ended when the shape is
    drawStepOpen_ = true;
    addLayer(shape, tr("Draw shape"));
    // Collecting starts only after addLayer, so collectedIndex can find the shape.
    editing_.beginCollecting(shape);
    // The pointer belongs to the preview until the shape is finished; a grab ends with the
    // shape or the window, unlike a confinement of the system's pointer.
    Display->grabMouse();
    Display->setFocus();
    showPreviewCursor();
    refreshPreview();
}

ShapeMouse TADD_SIGN_FORM::shapeMouse(const PreviewMouse& m) const
{
    // Outside collecting, the frame point is used as the preview gave it.
    ShapeMouse s{m.frame, m.button, m.modifiers};
    if (editing_.collecting()) {
        // While collecting, the pointer stays on the preview: a point beyond its edge counts at
        // the edge.
        const QRect box = Display->rect();
        // QRect's right and bottom are the last pixels inside, so the clamped point stays on the
        // preview.
        const QPoint control(std::clamp(m.control.x(), box.left(), box.right()),
                             std::clamp(m.control.y(), box.top(), box.bottom()));
        s.at = controlToFrame(control);
    }
    return s;
}

void TADD_SIGN_FORM::previewPressed(const PreviewMouse& mouse)
{
    prepareEditing();
    const ShapeStep step = editing_.press(shapeMouse(mouse));
    // The drag's undo step opens only once a press really starts a drag, so plain clicks add no
    // step.
    if (editing_.drag() != ShapeDrag::None && !dragStepOpen_) {
        beginEdit(editing_.drag() == ShapeDrag::Move ? tr("Move shape") : tr("Move point"));
        dragStepOpen_ = true;
        Dragging = true;
    }
    apply(step);
}

void TADD_SIGN_FORM::previewMoved(const PreviewMouse& mouse)
{
    prepareEditing();
    apply(editing_.move(shapeMouse(mouse)));
}

void TADD_SIGN_FORM::previewReleased(const PreviewMouse& mouse)
{
    apply(editing_.release(shapeMouse(mouse)));
    Dragging = false;
    // Closes the drag step only when one is open; a press without a drag leaves nothing to close.
    endStep(dragStepOpen_);
}

void TADD_SIGN_FORM::nudgeSelected(int dx, int dy)
{
    prepareEditing();
    // The step lasts to the end of the function, so the nudge and its display updates form one
    // undo step.
    EditStep step(this, tr("Move shape"));
    apply(editing_.nudge(dx, dy));
}

void TADD_SIGN_FORM::endStep(bool& open)
{
    if (!open) return;
    open = false;
    endEdit();
}

void TADD_SIGN_FORM::apply(const ShapeStep& step)
{
    // removeListEntry takes the row out with the list's signals blocked.
    if (step.removed >= 0) removeListEntry(step.removed);
    if (step.picked >= 0) {
        selectListEntry(step.picked);
        showLayerValues(-1);
        repaintLayerList();
    }
    if (step.positionChanged) {
        if (TSignLayer* shape = selectedOfKind()) {
            // Updating stays raised while the position is written into the controls, then is
            // restored; the controls read it through host.updating.
            const bool was = Updating;
            Updating = true;
            controls_->showPosition(shape->Settings.X, shape->Settings.Y);
            Updating = was;
        }
    }
    if (step.finished) {
        // Releases the grab that Add took.
        Display->releaseMouse();
        Display->setFocus();
        endStep(drawStepOpen_);
        repaintLayerList();
    }
    if (step.refresh) refreshPreview();
    if (step.showHints) showHints();
    showPreviewCursor();
    // The budget warning comes last, after the finished shape is shown.
    if (step.budgetSpent)
        prompt(this, QStringLiteral("Tips"), ShapeEditing::budgetMessage(), ButtonOk, PromptIcon::Warning);
}

void TADD_SIGN_FORM::removeListEntry(int index)
{
    {
        const QSignalBlocker block(layer_list);
        delete layer_list->takeItem(index);
    }
    // An empty list is hidden; otherwise it takes the focus back.
    if (layers().Count() == 0) layer_list->hide();
    else layer_list->setFocus();
    selectListEntry(layers().SelectedLayer);
    if (selectedOfKind()) showLayerValues(-1);
}

void TADD_SIGN_FORM::finishShape() { apply(editing_.finish()); }

void TADD_SIGN_FORM::showPreviewCursor()
{
    switch (editing_.cursor()) {
    case PreviewCursor::Cross: Display->setCursor(Qt::CrossCursor); break;
    case PreviewCursor::SizeAll: Display->setCursor(Qt::SizeAllCursor); break;
    case PreviewCursor::Hand: Display->setCursor(Qt::PointingHandCursor); break;
    case PreviewCursor::Normal: Display->unsetCursor(); break;
    }
}

void TADD_SIGN_FORM::showHints()
{
    hints_->setGeometry(Display->rect());
    // The picture's cache key is kept so that eventFilter hides the hints once a different picture
    // is painted.
    hintsPictureKey_ = Display->picture().cacheKey();
    hints_->show();
    hints_->raise();
}

void TADD_SIGN_FORM::showKindValues(TLayer& layer, int fromKey)
{
    auto& shape = as(layer);
    controls_->showValues(recordOf(shape, fromKey), shape.ShapeKind);
    // Lets the picked shape show its handles, unless it is still being drawn.
    editing_.listPicked(layers().SelectedLayer);
}

void TADD_SIGN_FORM::done(int result)
{
    // A shape still being drawn is finished as a right click would: left Drawing, it would
    // frame every later picture with its creation border.
    if (editing_.collecting()) finishShape();
    // The grab is released after finishing, so it does not outlive the window.
    Display->releaseMouse();
    EditorFrameOf<TSignLayer>::done(result);
}

void TADD_SIGN_FORM::editorClosing()
{
    editing_.clearMarks();
    hints_->hide();
}

bool TADD_SIGN_FORM::event(QEvent* e)
{
    // Switching away from the window ends a shape in progress.
    if (e->type() == QEvent::WindowDeactivate && editing_.collecting()) finishShape();
    return EditorFrameOf<TSignLayer>::event(e);
}

// Escape and Enter reach the window before its controls (the window previews keys).
bool TADD_SIGN_FORM::keyPreview(QKeyEvent* key)
{
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool escape = key->key() == Qt::Key_Escape;
    // Escape ends the shape only after its first click, while Enter ends it as soon as collecting
    // starts. Other keys go on to the controls.
    if ((escape && editing_.creating()) || (enter && editing_.collecting())) {
        finishShape();
        return true;
    }
    return false;
}

bool TADD_SIGN_FORM::eventFilter(QObject* watched, QEvent* e)
{
    // The hints stay until the preview shows another picture.
    if (watched == Display && e->type() == QEvent::Paint && hints_->isVisible() &&
        Display->picture().cacheKey() != hintsPictureKey_)
        hints_->hide();
    // The base filter still runs for every event.
    return EditorFrameOf<TSignLayer>::eventFilter(watched, e);
}

void TADD_SIGN_FORM::showEvent(QShowEvent* e)
{
    // The application filter is installed only while the window is shown.
    keys_->setActive(true);
    EditorFrameOf<TSignLayer>::showEvent(e);
}

void TADD_SIGN_FORM::hideEvent(QHideEvent* e)
{
    keys_->setActive(false);
    EditorFrameOf<TSignLayer>::hideEvent(e);
}

}  // namespace qv
