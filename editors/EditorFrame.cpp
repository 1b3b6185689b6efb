/*
 * A fixed-size editor dialog that previews a media file with the layers composited on top, plays
 * it on a timer, and edits layers along a keyed time line. Pictures come from a PreviewSource:
 * seeks and next-picture requests go out, and pictureReady brings each result back to
 * pictureArrived, which moves the clock, knob and cursor and calls refreshPreview. The position
 * knob, time line cursor and key drags share the Dragging flag, pause playback while they move and
 * resume it on release. Edits are bracketed by beginEdit and endEdit, which snapshot the layers
 * before and after and push an undo step only when they differ. Kind-specific work goes through
 * editorKind, showKindValues, previewPressed and related calls.
 */
#include "editors/EditorFrame.h"

#include "core/BatchRun.h"
#include "editors/EditorLayerList.h"
#include "core/PreviewSource.h"
#include "editors/TimelineGeometry.h"
#include "editors/TimelineView.h"
#include "layers/LayerLimits.h"
#include "layers/LayerList.h"
#include "platform/PromptService.h"
#include "widgets/DragKnob.h"
#include "widgets/PictureBox.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace qv {

namespace tl = timeline;

namespace {

// Milliseconds per tick for each speed_box entry in order: index 0, "30 fps/s", gives 33 ms, and
// index 5, "4 fps/s", gives 250 ms.
constexpr int kPlayIntervals[] = {33, 40, 42, 66, 125, 250};
// While the mouse moves, a key frame stands in; the exact picture follows once it rests.
constexpr int kSettleMs = 150;

// Rounds in the current floating-point mode, which by default sends halves to the even neighbour:
// 127.5 becomes 128 and 126.5 becomes 126.
int roundToInt(double v) { return int(std::nearbyint(v)); }

// Pairs such as Play/Pause, Minutes/Seconds and LockOpen/LockShut go on buttons that share one
// rectangle and swap visibility.
enum class Glyph { Play, Pause, Stop, AddKey, DelKey, PrevKey, NextKey, Minutes, Seconds, Delete, Up, Down, LockOpen, LockShut };

// Draws on a transparent 20×20 pixmap with the ink brush and no pen, so shapes are filled unless a
// case sets a pen; AddKey and DelKey differ only by the vertical stroke, and the two locks only by
// where the shackle arc sits.
QIcon glyphIcon(Glyph glyph)
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor ink(215, 225, 240);  // light on the dark windows
    p.setBrush(ink);
    // A filled diamond with half-diagonal r centred on c, shared by the key glyphs.
    auto diamond = [&](QPointF c, double r) {
        p.drawPolygon(QPolygonF({c + QPointF(0, -r), c + QPointF(r, 0), c + QPointF(0, r), c + QPointF(-r, 0)}));
    };
    switch (glyph) {
    case Glyph::Play: p.drawPolygon(QPolygonF({QPointF(5, 3), QPointF(17, 10), QPointF(5, 17)})); break;
    case Glyph::Pause:
        p.drawRect(QRectF(4, 3, 4, 14));
        p.drawRect(QRectF(12, 3, 4, 14));
        break;
    case Glyph::Stop: p.drawRect(QRectF(4, 4, 12, 12)); break;
    case Glyph::AddKey:
    case Glyph::DelKey:
        diamond({8, 10}, 6);
        p.setPen(QPen(ink, 2));
        p.drawLine(QPointF(13, 15), QPointF(19, 15));
        if (glyph == Glyph::AddKey) p.drawLine(QPointF(16, 12), QPointF(16, 18));
        break;
    case Glyph::PrevKey:
        diamond({13, 10}, 5);
        p.drawPolygon(QPolygonF({QPointF(7, 5), QPointF(2, 10), QPointF(7, 15)}));
        break;
    case Glyph::NextKey:
        diamond({7, 10}, 5);
        p.drawPolygon(QPolygonF({QPointF(13, 5), QPointF(18, 10), QPointF(13, 15)}));
        break;
    case Glyph::Minutes:
    case Glyph::Seconds: {
        // Clock outline with no fill; only the hand differs, pointing up for Minutes and right for
        // Seconds.
        p.setPen(QPen(ink, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 2, 16, 16));
        p.drawLine(QPointF(10, 10), glyph == Glyph::Minutes ? QPointF(10, 4) : QPointF(15, 10));
        break;
    }
    case Glyph::Delete:
        // A red pen rather than ink; lines need a pen, since the brush fills nothing for them.
        p.setPen(QPen(QColor(170, 30, 30), 2.5));
        p.drawLine(5, 5, 15, 15);
        p.drawLine(15, 5, 5, 15);
        break;
    case Glyph::Up: p.drawPolygon(QPolygonF({QPointF(10, 4), QPointF(17, 14), QPointF(3, 14)})); break;
    case Glyph::Down: p.drawPolygon(QPolygonF({QPointF(10, 16), QPointF(17, 6), QPointF(3, 6)})); break;
    case Glyph::LockOpen:
    case Glyph::LockShut: {
        // The lock body is filled; the arc after it is drawn with a pen and no brush, so it stays
        // an outline, raised and shifted right for the open lock.
        p.drawRoundedRect(QRectF(4, 9, 12, 9), 2, 2);
        p.setPen(QPen(ink, 2));
        p.setBrush(Qt::NoBrush);
        if (glyph == Glyph::LockShut) p.drawArc(QRectF(6, 3, 8, 12), 0, 180 * 16);
        else p.drawArc(QRectF(10, 1, 8, 12), 0, 180 * 16);
        break;
    }
    }
    return QIcon(pm);
}

// Picture buttons take the focus, so the keyboard reaches them; their hint is the tooltip.
QToolButton* pictureButton(QWidget* parent, const char* name, Glyph glyph, QRect geometry, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(glyphIcon(glyph));
    b->setIconSize(QSize(20, 20));
    b->setGeometry(geometry);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAutoRaise(true);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

// An invalid colour, the default, keeps the palette's text colour; any other replaces WindowText
// for this label only.
QLabel* label(QWidget* parent, const char* name, const QString& text, QRect geometry, QColor colour = QColor())
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    if (colour.isValid()) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, colour);
        l->setPalette(pal);
    }
    return l;
}

// Its pressed, dragged and released signals are wired in connectControls.
DragKnob* knob(QWidget* parent, const char* name, QRect geometry)
{
    auto* k = new DragKnob(parent);
    k->setObjectName(QLatin1String(name));
    k->setGeometry(geometry);
    k->setCursor(Qt::SizeHorCursor);
    return k;
}

// A stretched bar filled with the accent colour.
class Bar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Fills its whole rect; JD_WIDTH uses it as the played part of the position groove, resized by
    // setKnob.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(60, 140, 220));
    }
};

// A groove under a knob.
QWidget* groove(QWidget* parent, QRect geometry)
{
    // A grey strip drawn through the palette background, so it needs no paintEvent of its own.
    auto* g = new QWidget(parent);
    g->setGeometry(geometry);
    g->setAutoFillBackground(true);
    QPalette pal = g->palette();
    pal.setColor(QPalette::Window, QColor(70, 70, 78));
    g->setPalette(pal);
    return g;
}

}  // namespace

// One undo step: the layers before and after an edit.
class EditorFrame::UndoCommand : public QUndoCommand {
public:
    // Both states are taken by value and moved in, so the command holds its own copies.
    UndoCommand(EditorFrame* frame, const QString& what, LayersState before, LayersState after)
        : QUndoCommand(what), frame_(frame), before_(std::move(before)), after_(std::move(after))
    {
    }
    // Undo and redo rebuild the whole layer list from a snapshot instead of replaying the edit.
    void undo() override { frame_->restoreState(before_); }
    void redo() override
    {
        // The edit itself did the first redo.
        if (first_) first_ = false;
        else frame_->restoreState(after_);
    }

private:
    // Not owned; the frame's QUndoStack, a child of the frame, owns the commands.
    EditorFrame* frame_;
    LayersState before_, after_;
    // True until the redo that push makes has been swallowed; every later redo restores after_.
    bool first_ = true;
};

// ---- construction ----

EditorFrame::EditorFrame(const EditorContext& context, const FrameNames& names, QWidget* parent)
    : QDialog(parent), context_(context), names_(names)
{
    setObjectName(names.objectName);
    setWindowTitle(names.caption);
    // Only the title hint is set, so the title bar carries no system buttons; the dialog closes
    // through CloseButton or its own accept/reject.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kWidth, kHeight);
    // With a shared zoom, a switch in another editor reaches this one; otherwise a private
    // EditorZoom kept alive by ownZoom_. Either way zoom_ is not null afterwards.
    if (context_.zoom) {
        zoom_ = context_.zoom;
    } else {
        ownZoom_ = std::make_unique<EditorZoom>();
        zoom_ = ownZoom_.get();
    }
    // source_ and the widgets must exist before connectControls connects their signals.
    source_ = std::make_unique<PreviewSource>(context_.engine);
    undo_ = new QUndoStack(this);
    buildControls();
    connectControls();
}

EditorFrame::~EditorFrame() = default;

bool EditorFrame::minutesMode() const { return zoom_->minutesMode(); }

// The freeze state is held only by which lock button shows: a visible lock_2 means the other
// layers are frozen.
bool EditorFrame::freezeOthers() const { return !lock_2->isHidden(); }

LayerList& EditorFrame::layers() const { return context_.layers; }

void EditorFrame::buildControls()
{
    setAutoFillBackground(true);
    // Mouse tracking delivers moves with no button held, and the event filter sends its mouse and
    // arrow-key events to eventFilter.
    Display = new PictureBox(this);
    Display->setObjectName(names_.display);
    Display->setGeometry(0, 24, 481, 361);
    Display->setNearestNeighbour(true);
    Display->setFocusPolicy(Qt::StrongFocus);
    Display->setMouseTracking(true);
    Display->installEventFilter(this);
    buildPlayerControls();
    buildTimelineControls();
    buildLayerControls();
    buildSliders();
    Label8 = label(this, "Label8", QStringLiteral("Click the 'Add' button to start ->"), QRect(490, 4, 250, 18));
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(names_.closeButton);
    CloseButton->setGeometry(806, 440, 84, 26);
    CloseButton->setFocusPolicy(Qt::StrongFocus);
    // Enter confirms what was typed in a box; it must not close the editor as well.
    CloseButton->setAutoDefault(false);
    // PLAY_Timer drives playback at the speed_box interval; Timer1 re-shows Play 600 ms after
    // Stop; Timer2 reports an open failure 500 ms after FormActivate. settleTimer_ fires once and
    // is restarted by each rough seek.
    PLAY_Timer = new QTimer(this);
    PLAY_Timer->setObjectName(QStringLiteral("PLAY_Timer"));
    PLAY_Timer->setInterval(30);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(600);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(500);
    settleTimer_ = new QTimer(this);
    settleTimer_->setSingleShot(true);
    settleTimer_->setInterval(kSettleMs);
}

void EditorFrame::buildPlayerControls()
{
    // JD_WIDTH starts at zero width at kBarLeft; setKnob stretches it to the knob's left edge.
    groove(this, QRect(28, 392, 445, 6));
    JD_WIDTH = new Bar(this);
    JD_WIDTH->setObjectName(QStringLiteral("JD_WIDTH"));
    JD_WIDTH->setGeometry(tl::kBarLeft, 392, 0, 6);
    JD_Button = knob(this, "JD_Button", QRect(tl::kKnobMin, 388, 14, 14));
    // Play and Pause occupy the same rectangle; the play and pause handlers show one and hide the
    // other.
    Play_Button = pictureButton(this, "Play_Button", Glyph::Play, QRect(4, 408, 28, 26), QStringLiteral("Play"));
    Pause_Button = pictureButton(this, "Pause_Button", Glyph::Pause, QRect(4, 408, 28, 26), QStringLiteral("Pause"));
    Pause_Button->hide();
    Stop_Button = pictureButton(this, "Stop_Button", Glyph::Stop, QRect(34, 408, 28, 26), QStringLiteral("Stop"));
    speed_box = new QComboBox(this);
    speed_box->setObjectName(QStringLiteral("speed_box"));
    // Entries in the same order as kPlayIntervals.
    speed_box->addItems({QStringLiteral("30 fps/s"), QStringLiteral("25 fps/s"), QStringLiteral("24 fps/s"),
                         QStringLiteral("15 fps/s"), QStringLiteral("8 fps/s"), QStringLiteral("4 fps/s")});
    speed_box->setCurrentIndex(0);
    speed_box->setGeometry(70, 410, 90, 22);
    speed_box->setToolTip(QStringLiteral("Preview speed"));
    // Label10 shows the current picture time and Label12 the duration, both formatted by
    // ClockText.
    Label10 = label(this, "Label10", QStringLiteral("00:00:00"), QRect(330, 412, 60, 18), QColor(0, 255, 0));
    Label13 = label(this, "Label13", QStringLiteral("/"), QRect(392, 412, 8, 18));
    Label12 = label(this, "Label12", QStringLiteral("00:00:00"), QRect(402, 412, 60, 18), QColor(0, 128, 0));
}

void EditorFrame::buildTimelineControls()
{
    ADD_KEY = pictureButton(this, "ADD_KEY", Glyph::AddKey, QRect(4, 440, 28, 26), QStringLiteral("Add key"));
    DEL_KEY = pictureButton(this, "DEL_KEY", Glyph::DelKey, QRect(34, 440, 28, 26), QStringLiteral("Delete key"));
    PRV_KEY = pictureButton(this, "PRV_KEY", Glyph::PrevKey, QRect(64, 440, 28, 26), QStringLiteral("Previous key"));
    NEXT_KEY = pictureButton(this, "NEXT_KEY", Glyph::NextKey, QRect(94, 440, 28, 26), QStringLiteral("Next key"));
    // Key buttons stay disabled until repaintTimeline finds a layer of this editor's kind.
    for (QToolButton* b : {ADD_KEY, DEL_KEY, PRV_KEY, NEXT_KEY}) b->setEnabled(false);
    // These two share a rectangle; each tooltip names the mode a click switches to, and
    // updateZoomButtons shows only the one for the current mode.
    SEC_button = pictureButton(this, "SEC_button", Glyph::Seconds, QRect(136, 440, 28, 26), QStringLiteral("Minutes"));
    Min_BUTTON = pictureButton(this, "Min_BUTTON", Glyph::Minutes, QRect(136, 440, 28, 26), QStringLiteral("Seconds"));
    label(this, "MinLabel", QStringLiteral("Min."), QRect(166, 444, 30, 18));
    label(this, "SecLabel", QStringLiteral("Sec."), QRect(196, 444, 30, 18));
    Label19 = label(this, "Label19", QStringLiteral("You can press 'Shift' and drag key point to copy the key."),
                    QRect(236, 444, 440, 18), QColor(0, 255, 0));
    // The widget is not resized to the viewport, so a long time line scrolls horizontally;
    // vertical scrolling is off.
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setGeometry(0, 470, kWidth, tl::kHeight + 16);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setWidgetResizable(false);
    QPalette pal = ScrollBox1->palette();
    pal.setColor(QPalette::Window, Qt::black);
    ScrollBox1->setPalette(pal);
    ScrollBox1->viewport()->setAutoFillBackground(true);
    ScrollBox1->viewport()->setPalette(pal);
    TimeLine = new TimelineView(this, nullptr);
    ScrollBox1->setWidget(TimeLine);
    // Shows the right zoom button for the starting mode; later switches arrive through zoom_'s
    // changed signal.
    updateZoomButtons();
}

void EditorFrame::buildLayerControls()
{
    // Hidden until there is a layer; rebuildLayerList, addLayer and restoreState show it.
    layer_list = new EditorLayerList(this, this);
    layer_list->setGeometry(752, 24, 144, 336);
    layer_list->hide();
    SpeedButton2 = pictureButton(this, "SpeedButton2", Glyph::Delete, QRect(754, 364, 28, 26), QStringLiteral("Delete"));
    SpeedButton3 = pictureButton(this, "SpeedButton3", Glyph::Up, QRect(784, 364, 28, 26), QStringLiteral("Move up"));
    SpeedButton4 = pictureButton(this, "SpeedButton4", Glyph::Down, QRect(814, 364, 28, 26), QStringLiteral("Move down"));
    // lock_1 shows while other layers can be picked; clicking it swaps to lock_2, which
    // freezeOthers reads.
    lock_1 = pictureButton(this, "lock_1", Glyph::LockOpen, QRect(864, 364, 28, 26), QStringLiteral("Freeze others"));
    lock_2 = pictureButton(this, "lock_2", Glyph::LockShut, QRect(864, 364, 28, 26), QStringLiteral("Unfreeze others"));
    lock_2->hide();
}

void EditorFrame::buildSliders()
{
    label(this, "OpacityCaption", QStringLiteral("Opacity"), QRect(490, 348, 58, 18));
    groove(this, QRect(kSliderMin, 354, kSliderMax - kSliderMin + 12, 4));
    // The opacity knob starts at the right end and rotate at the left, matching the reset in
    // FormActivate.
    Opacity_JD = knob(this, "Opacity_JD", QRect(kSliderMax, 349, 12, 14));
    Label5 = label(this, "Label5", QStringLiteral("0"), QRect(728, 348, 22, 18));
    label(this, "RotateCaption", QStringLiteral("Rotate"), QRect(490, 372, 58, 18));
    groove(this, QRect(kSliderMin, 378, kSliderMax - kSliderMin + 12, 4));
    Rotate_JD = knob(this, "Rotate_JD", QRect(kSliderMin, 373, 12, 14));
    Label6 = label(this, "Label6", QStringLiteral("0"), QRect(728, 372, 22, 18));
    label(this, "TurnsCaption", QStringLiteral("Turns"), QRect(490, 398, 58, 18));
    ROTATE_X = new QSpinBox(this);
    ROTATE_X->setObjectName(QStringLiteral("ROTATE_X"));
    // At least one turn; showLayerValues clamps to this same 1–10000 range.
    ROTATE_X->setRange(1, 10000);
    ROTATE_X->setValue(1);
    ROTATE_X->setGeometry(kSliderMin, 396, 80, 22);
    ROTATE_X->setToolTip(QStringLiteral("Number of turns"));
}

void EditorFrame::connectControls()
{
    connect(Play_Button, &QToolButton::clicked, this, &EditorFrame::Play_ButtonClick);
    connect(Pause_Button, &QToolButton::clicked, this, &EditorFrame::Pause_ButtonClick);
    connect(Stop_Button, &QToolButton::clicked, this, &EditorFrame::Stop_ButtonClick);
    connect(speed_box, &QComboBox::currentIndexChanged, this, &EditorFrame::speed_boxChange);
    connect(ADD_KEY, &QToolButton::clicked, this, &EditorFrame::ADD_KEYClick);
    connect(DEL_KEY, &QToolButton::clicked, this, &EditorFrame::DEL_KEYClick);
    connect(NEXT_KEY, &QToolButton::clicked, this, &EditorFrame::NEXT_KEYClick);
    connect(PRV_KEY, &QToolButton::clicked, this, &EditorFrame::PRV_KEYClick);
    connect(Min_BUTTON, &QToolButton::clicked, this, &EditorFrame::Min_BUTTONClick);
    connect(SEC_button, &QToolButton::clicked, this, &EditorFrame::SEC_buttonClick);
    connect(SpeedButton2, &QToolButton::clicked, this, &EditorFrame::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &EditorFrame::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &EditorFrame::SpeedButton4Click);
    connect(lock_1, &QToolButton::clicked, this, &EditorFrame::lock_1Click);
    connect(lock_2, &QToolButton::clicked, this, &EditorFrame::lock_2Click);
    connect(ROTATE_X, &QSpinBox::valueChanged, this, &EditorFrame::ROTATE_XChange);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);
    connect(layer_list, &QListWidget::currentRowChanged, this, &EditorFrame::listEntrySelected);
    connect(PLAY_Timer, &QTimer::timeout, this, &EditorFrame::PLAY_TimerTimer);
    connect(Timer1, &QTimer::timeout, this, &EditorFrame::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &EditorFrame::Timer2Timer);
    connect(settleTimer_, &QTimer::timeout, this, &EditorFrame::settleSeek);
    // The lambda turns the Request enum into the int that pictureArrived takes.
    connect(source_.get(), &PreviewSource::pictureReady, this,
            [this](PreviewSource::Request request, bool ok) { pictureArrived(int(request), ok); });
    // Every frame sharing zoom_ updates its buttons when any one of them switches.
    connect(zoom_, &EditorZoom::changed, this, &EditorFrame::updateZoomButtons);
    connect(JD_Button, &DragKnob::pressed, this, &EditorFrame::jdPressed);
    connect(JD_Button, &DragKnob::dragged, this, &EditorFrame::jdMoved);
    connect(JD_Button, &DragKnob::released, this, &EditorFrame::jdReleased);
    for (DragKnob* k : {Opacity_JD, Rotate_JD}) {
        connect(k, &DragKnob::pressed, this, &EditorFrame::sliderPressed);
        connect(k, &DragKnob::released, this, &EditorFrame::sliderReleased);
    }
    connect(Opacity_JD, &DragKnob::dragged, this, &EditorFrame::opacityMoved);
    connect(Rotate_JD, &DragKnob::dragged, this, &EditorFrame::rotateMoved);
    // Ctrl+Z and Ctrl+Shift+Z go through undo and redo, which refuse during a drag or an open
    // edit; Space toggles by whether the play timer runs.
    auto* undoKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    connect(undoKey, &QShortcut::activated, this, &EditorFrame::undo);
    auto* redoKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), this);
    connect(redoKey, &QShortcut::activated, this, &EditorFrame::redo);
    auto* playKey = new QShortcut(QKeySequence(Qt::Key_Space), this);
    connect(playKey, &QShortcut::activated, this, [this] {
        if (PLAY_Timer->isActive()) Pause_ButtonClick();
        else Play_ButtonClick();
    });
}

// ---- opening and closing ----

void EditorFrame::showEvent(QShowEvent* event)
{
    // Spontaneous shows come from the window system, such as restoring a minimized window; only a
    // show made by the program resets the editor.
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormActivate();
}

void EditorFrame::FormActivate()
{
    // Nothing is reset while the main window is closing.
    if (context_.closing && context_.closing()) return;
    PLAY_Timer->stop();
    // Drops any error report still pending from an earlier opening.
    Timer2->stop();
    // Each opening starts with an empty undo history.
    undo_->clear();
    // Updating stays set during the reset so ROTATE_XChange ignores the setValue below.
    Updating = true;
    setKnob(tl::kKnobMin);
    setSliderKnob(Opacity_JD, kSliderMax);
    setSliderKnob(Rotate_JD, kSliderMin);
    Label5->setText(QStringLiteral("0"));
    Label6->setText(QStringLiteral("0"));
    ROTATE_X->setValue(1);
    resetKindControls();
    Updating = false;
    Play_Button->show();
    Pause_Button->hide();

    // Either context callback may be absent; an empty file name or a failed open leaves opened_
    // false.
    MediaDuration = context_.selectedDuration ? context_.selectedDuration() : 0;
    const QString file = context_.selectedFile ? context_.selectedFile() : QString();
    opened_ = !file.isEmpty() && source_->open(file, MediaDuration);
    if (!opened_) {
        // Timer2 reports the failure after 500 ms, then closes the dialog.
        Timer2->start();
        return;
    }
    TimelinePosition = 0;
    setCursorX(tl::kMargin);
    ScrollBox1->horizontalScrollBar()->setValue(0);
    repaintTimeline();
    // Negative times are clamped to zero before formatting.
    Label10->setText(ClockText(std::max<int64_t>(source_->pictureTime(), 0)));
    Label12->setText(ClockText(std::max<int64_t>(MediaDuration, 0)));
    // rebuildLayerList selects row 0, which also repaints the time line for that layer.
    rebuildLayerList();
    refreshPreview();
}

void EditorFrame::Timer2Timer()
{
    // Stops first, so the report is made only once.
    Timer2->stop();
    prompt(this, QStringLiteral("Tips"), QStringLiteral("Open File Error!"));
    close();
}

void EditorFrame::done(int result)
{
    PLAY_Timer->stop();
    settleTimer_->stop();
    Play_Button->show();
    Pause_Button->hide();
    // Forcing the depth to 1 makes the next endEdit the outermost, so an edit left open by a drag
    // is still recorded as one undo step.
    if (editDepth_ > 0) {
        editDepth_ = 1;
        endEdit();
    }
    Dragging = false;
    editorClosing();
    source_->close();
    opened_ = false;
    QDialog::done(result);
}

// ---- preview ----

void EditorFrame::refreshPreview()
{
    if (context_.closing && context_.closing()) return;
    const QImage& picture = source_->picture();
    if (picture.isNull()) return;
    LayerList& list = layers();
    // Converting and detaching give PreviewFrame its own pixels, so Composite draws on a copy and
    // the source's picture stays untouched for the next composite.
    list.PreviewFrame = picture.convertToFormat(QImage::Format_RGB32);
    list.PreviewFrame.detach();
    list.Composite(list.PreviewFrame, false, previewTime());
    Display->setPicture(list.PreviewFrame);
}

// TimelinePosition counts 50 units per second, as set in showPosition.
int64_t EditorFrame::previewTime() const { return tl::timeOfPosition(TimelinePosition); }

QPoint EditorFrame::controlToFrame(QPoint controlPoint) const { return Display->boxToPicture(controlPoint); }

QPoint EditorFrame::frameToControl(QPoint framePoint) const { return Display->pictureToBox(framePoint); }

QSize EditorFrame::frameSize() const { return layers().PreviewFrame.size(); }

// Exact seeks cancel any waiting one; rough ones remember the time and restart the settle timer,
// so settleSeek asks for the exact picture only after kSettleMs without another rough seek.
void EditorFrame::requestSeek(int64_t timeUs, bool exact)
{
    if (MediaDuration <= 0 || !opened_) return;
    if (exact) {
        settleTimer_->stop();
        pendingExactTime_ = -1;
        source_->seek(timeUs, false);
    } else {
        pendingExactTime_ = timeUs;
        source_->seek(timeUs, true);
        settleTimer_->start();
    }
}

void EditorFrame::settleSeek()
{
    // -1 marks that no exact seek is owed; clearing it before seeking keeps a second call from
    // repeating the seek.
    if (pendingExactTime_ < 0) return;
    const int64_t t = pendingExactTime_;
    pendingExactTime_ = -1;
    source_->seek(t, false);
}

void EditorFrame::pictureArrived(int request, bool ok)
{
    // Next replies come from playback ticks; they move knob, cursor and clock unless a drag owns
    // the position.
    if (PreviewSource::Request(request) == PreviewSource::Request::Next) {
        if (!ok) {
            // The file stopped yielding pictures even after a rewind: stop rather than spin.
            Pause_ButtonClick();
            return;
        }
        if (!Dragging) {
            showPosition(source_->pictureTime());
            refreshPreview();
        }
        return;
    }
    if (!ok) return;
    const int64_t t = source_->pictureTime();
    // While the position knob is held it stays under the mouse; only the clock follows the picture
    // time.
    if (jdDragging_) {
        Label10->setText(ClockText(t));
    } else {
        setKnob(tl::knobOfTime(t, MediaDuration));
        Label10->setText(ClockText(t));
    }
    refreshPreview();
}

// Example: 2,000,000 µs gives TimelinePosition 100. jdMoved passes false for moveKnob because it
// has already placed the knob.
void EditorFrame::showPosition(int64_t timeUs, bool moveKnob)
{
    if (MediaDuration <= 0) return;
    if (moveKnob) setKnob(tl::knobOfTime(timeUs, MediaDuration));
    setCursorX(tl::cursorOfTime(timeUs, timelineWidth(), MediaDuration));
    TimelinePosition = double(timeUs) * 50 / 1000000.0;
    autoScroll();
    repaintTimeline();
    Label10->setText(ClockText(timeUs));
}

// A left at or below kBarLeft gives the bar width 0.
void EditorFrame::setKnob(int left)
{
    JD_Button->move(left, JD_Button->y());
    JD_WIDTH->resize(std::max(0, left - tl::kBarLeft), JD_WIDTH->height());
}

// ---- player ----

void EditorFrame::Play_ButtonClick()
{
    // Without an open file Play does nothing.
    if (!opened_) return;
    PLAY_Timer->start();
    Play_Button->hide();
    Pause_Button->show();
}

void EditorFrame::Pause_ButtonClick()
{
    PLAY_Timer->stop();
    Pause_Button->hide();
    Play_Button->show();
}

void EditorFrame::Stop_ButtonClick()
{
    // Knob and bar return to the start even with no file open; only with one does Stop seek to 0
    // and move the cursor.
    setKnob(tl::kKnobMin);
    JD_WIDTH->resize(0, JD_WIDTH->height());
    Pause_ButtonClick();
    if (!opened_) return;
    requestSeek(0, true);
    // Timer1 shows Play again after 600 ms if playback has not restarted.
    Timer1->start();
    TimelinePosition = 0;
    setCursorX(tl::kMargin);
    ScrollBox1->horizontalScrollBar()->setValue(0);
    repaintTimeline();
}

void EditorFrame::Timer1Timer()
{
    Timer1->stop();
    if (!PLAY_Timer->isActive()) {
        Play_Button->show();
        Play_Button->raise();
        Play_Button->update();
    }
}

void EditorFrame::speed_boxChange()
{
    const int i = speed_box->currentIndex();
    // Indices outside the six entries, such as -1 for an empty box, leave the interval unchanged.
    if (i >= 0 && i < 6) PLAY_Timer->setInterval(kPlayIntervals[i]);
}

void EditorFrame::PLAY_TimerTimer()
{
    // A tick while the last picture is still on its way is skipped: no backlog.
    if (source_->busy()) return;
    // The reply arrives in pictureArrived as a Next request.
    source_->next();
}

void EditorFrame::pauseForDrag()
{
    // Only a drag that starts during playback restarts it when the drag ends.
    if (PLAY_Timer->isActive()) {
        PLAY_Timer->stop();
        ResumeAfterDrag = true;
    }
}

void EditorFrame::resumeAfterDragEnds()
{
    if (ResumeAfterDrag) {
        ResumeAfterDrag = false;
        PLAY_Timer->start();
    }
}

// ---- position slider ----

void EditorFrame::jdPressed()
{
    // Dragging keeps playback pictures from moving the position; jdDragging_ keeps arriving seek
    // pictures from moving the knob.
    Dragging = true;
    jdDragging_ = true;
}

void EditorFrame::jdMoved(int wantedLeft)
{
    if (MediaDuration <= 0) return;
    // While dragged the knob stays at least one pixel past kKnobMin; only Stop and FormActivate
    // put it at kKnobMin.
    const int left = std::clamp(wantedLeft, tl::kKnobMin + 1, tl::kKnobMax);
    setKnob(left);
    pauseForDrag();
    // Each move asks for a rough picture; the exact one follows from settleSeek when the mouse
    // rests or on release.
    const int64_t target = tl::timeOfKnob(left, MediaDuration);
    showPosition(target, false);
    requestSeek(target, false);
}

void EditorFrame::jdReleased()
{
    Dragging = false;
    jdDragging_ = false;
    // Asks at once for the exact picture still owed by the last move, without waiting for the
    // settle timer.
    settleSeek();
    // When playback resumes, the next tick brings a picture; otherwise the preview is recomposited
    // now.
    if (ResumeAfterDrag) resumeAfterDragEnds();
    else refreshPreview();
}

// ---- time line ----

int EditorFrame::timelineWidth() const { return tl::width(MediaDuration, minutesMode()); }

void EditorFrame::setCursorX(int x) { CursorX = x; }

void EditorFrame::autoScroll()
{
    QScrollBar* bar = ScrollBox1->horizontalScrollBar();
    const int scroll = tl::scrollForCursor(bar->value(), ScrollBox1->viewport()->width(), CursorX);
    // Clamped so the value stays within the scroll bar's range.
    bar->setValue(std::clamp(scroll, bar->minimum(), bar->maximum()));
}

void EditorFrame::repaintTimeline()
{
    TimelinePicture picture;
    picture.width = timelineWidth();
    picture.minutesMode = minutesMode();
    picture.cursorX = CursorX;
    TLayer* layer = selectedLayerOfKind();
    if (!layer) {
        for (QToolButton* b : {ADD_KEY, DEL_KEY, PRV_KEY, NEXT_KEY}) b->setEnabled(false);
    } else {
        // The key under the cursor is the selected one; none else.
        setSelectedKey(*layer, -1);
        // Keys are sorted before numbering, so the indices read below and used by the key buttons
        // follow the sorted order.
        sortKeys(*layer);
        const int count = keyCount(*layer);
        int selected = -1;
        for (int n = 0; n < count; ++n) {
            const int k = tl::keyPixel(picture.width, keyTime(*layer, n), MediaDuration);
            picture.keyPixels.push_back(k);
            // A key is selected only when its pixel plus kMargin equals CursorX exactly; with two
            // keys on one pixel, the later index wins.
            if (k + tl::kMargin == CursorX) selected = n;
        }
        setSelectedKey(*layer, selected);
        picture.selectedKey = selected;
        // With three keys: none under the cursor enables only Add; key 0 enables Delete and Next;
        // key 2 enables Delete and Previous.
        ADD_KEY->setEnabled(selected < 0);
        DEL_KEY->setEnabled(selected >= 0);
        PRV_KEY->setEnabled(selected > 0);
        NEXT_KEY->setEnabled(selected >= 0 && selected < count - 1);
    }
    // Without a duration the view gets width 0, though the key pixels above are still computed.
    if (MediaDuration <= 0) picture.width = 0;
    TimeLine->setPicture(std::move(picture));
}

bool EditorFrame::onCursorHandle(QPoint at) const
{
    // The cursor handle spans 5 px either side of CursorX in the top band, y 0 to 13.
    return at.x() >= CursorX - 5 && at.x() <= CursorX + 5 && at.y() >= 0 && at.y() <= 13;
}

int EditorFrame::keyUnder(QPoint at) const
{
    TLayer* layer = selectedLayerOfKind();
    // Key boxes sit in y 38–54 and span x from k+2 to k+18 for a key at pixel k; searching from
    // the last index down lets a later key win where boxes overlap.
    if (!layer || at.y() < 38 || at.y() > 54) return -1;
    const int width = timelineWidth();
    for (int n = keyCount(*layer) - 1; n >= 0; --n) {
        const int k = tl::keyPixel(width, keyTime(*layer, n), MediaDuration);
        if (at.x() >= k + 2 && at.x() <= k + 18) return n;
    }
    return -1;
}

void EditorFrame::timelineHover(QPoint at)
{
    if (onCursorHandle(at)) TimeLine->setCursor(Qt::SplitHCursor);
    else if (keyUnder(at) >= 0) TimeLine->setCursor(Qt::PointingHandCursor);
    else TimeLine->unsetCursor();
}

void EditorFrame::timelinePressed(QPoint at, Qt::KeyboardModifiers modifiers, int forcedKey)
{
    if (MediaDuration <= 0 || !opened_) return;
    timelineHover(at);
    const int width = timelineWidth();
    // A key forced by clickKey wins; otherwise the cursor handle takes precedence over a key
    // beneath it.
    const int key = forcedKey >= 0 ? forcedKey : onCursorHandle(at) ? -1 : keyUnder(at);
    CopyKeyOnDrag = modifiers & Qt::ShiftModifier;
    Dragging = true;
    LastMouseX = at.x();
    LastMouseY = at.y();
    timelineCursorDrag_ = onCursorHandle(at);
    timelineHandDrag_ = key >= 0;
    // A press outside the span that hits no key only sets the drag flags; cursor and seek stay
    // put.
    if (!(at.x() >= tl::kMargin && at.x() <= width - tl::kMargin) && key < 0) return;
    int x = at.x();
    // Grabbing a key opens an edit that timelineReleased closes, loads its values, puts the cursor
    // on it and snaps its time for the current zoom.
    if (key >= 0) {
        TLayer* layer = selectedLayerOfKind();
        beginEdit(CopyKeyOnDrag ? tr("Copy key") : tr("Move key"));
        const int k = tl::keyPixel(width, keyTime(*layer, key), MediaDuration);
        showLayerValues(key);
        x = k + tl::kMargin;
        setKeyTime(*layer, key, tl::snappedKeyTime(k, minutesMode()));
    } else {
        // A press on empty time line refreshes the list highlight and time line before the cursor
        // moves there.
        repaintLayerList();
    }
    setCursorX(x);
    TimelinePosition = tl::positionAt(x, minutesMode());
    repaintTimeline();
    pauseForDrag();
    requestSeek(tl::timeAt(x, width, MediaDuration), true);
}

void EditorFrame::timelineMoved(QPoint at)
{
    // With no button held, moving only updates the mouse cursor shape.
    if (!Dragging) {
        timelineHover(at);
        return;
    }
    const int width = timelineWidth();
    // Drags work in deltas from the last mouse x, applied to CursorX relative to where the
    // previous move left it.
    const int dx = at.x() - LastMouseX;
    if (timelineCursorDrag_) {
        const int x = CursorX + dx;
        // Cursor moves that would leave [kMargin, width−kMargin) are dropped, but the last mouse
        // position is still updated.
        if (x >= tl::kMargin && x < width - tl::kMargin) {
            setCursorX(x);
            TimelinePosition = tl::positionAt(x, minutesMode());
            autoScroll();
        }
        LastMouseX = at.x();
        LastMouseY = at.y();
        repaintTimeline();
        // A rough seek is asked only while the mouse itself is over the span.
        if (at.x() >= tl::kMargin && at.x() <= width - tl::kMargin)
            requestSeek(tl::timeAt(CursorX, width, MediaDuration), false);
        return;
    }
    if (!timelineHandDrag_) return;
    TLayer* layer = selectedLayerOfKind();
    if (!layer) return;
    const int key = selectedKey(*layer);
    if (key < 0) return;
    const int k = tl::keyPixel(width, keyTime(*layer, key), MediaDuration) + dx;
    // The key stays between pixel 0 and width−2·kMargin; a zero dx changes nothing.
    if (dx == 0 || k < 0 || k > width - 2 * tl::kMargin) return;
    setCursorX(CursorX + dx);
    TimelinePosition = tl::positionAt(CursorX, minutesMode());
    autoScroll();
    // The key time is read back from the cursor, so a dragged key lands on the time the cursor
    // shows.
    const int64_t time = previewTime();
    if (CopyKeyOnDrag) {
        // The grabbed key stays; a copy of the layer's values is keyed here and dragged on.
        CopyKeyOnDrag = false;
        setKeyTime(*layer, -1, time);
        layer->AddKey();
    } else {
        setKeyTime(*layer, key, time);
    }
    repaintTimeline();
    LastMouseX = at.x();
    LastMouseY = at.y();
    requestSeek(tl::timeAt(CursorX, width, MediaDuration), false);
}

void EditorFrame::timelineReleased()
{
    if (!Dragging) return;
    Dragging = false;
    // Only key drags opened an edit in timelinePressed, so only they close one.
    if (timelineHandDrag_) endEdit();
    timelineHandDrag_ = timelineCursorDrag_ = false;
    settleSeek();
    resumeAfterDragEnds();
}

void EditorFrame::clickKey(int key)
{
    TLayer* layer = selectedLayerOfKind();
    // Out-of-range keys are ignored, so Next on the last key does nothing.
    if (!layer || key < 0 || key >= keyCount(*layer)) return;
    const int k = tl::keyPixel(timelineWidth(), keyTime(*layer, key), MediaDuration);
    // y 46 lies inside the key band 38–54 that keyUnder tests.
    const QPoint at(k + tl::kMargin, 46);
    TimeLine->setCursor(Qt::PointingHandCursor);
    // The key asked for, even where a later key's box overlaps it.
    timelinePressed(at, Qt::NoModifier, key);
    // The edit closes at once; if snapping left the time unchanged, endEdit finds the layers equal
    // and records nothing.
    timelineReleased();
    TimeLine->unsetCursor();
    autoScroll();
    repaintTimeline();
}

void EditorFrame::NEXT_KEYClick()
{
    // With no key selected, selectedKey gives -1, so Next goes to key 0.
    if (TLayer* layer = selectedLayerOfKind()) clickKey(selectedKey(*layer) + 1);
}

void EditorFrame::PRV_KEYClick()
{
    TLayer* layer = selectedLayerOfKind();
    if (layer && selectedKey(*layer) > 0) clickKey(selectedKey(*layer) - 1);
}

void EditorFrame::moveCursorBy(int dx)
{
    if (MediaDuration <= 0 || !opened_) return;
    const int width = timelineWidth();
    // The sum is taken in 64 bits, then clamped to [kMargin, width−kMargin].
    const int x = int(std::clamp<int64_t>(int64_t(CursorX) + dx, tl::kMargin, width - tl::kMargin));
    setCursorX(x);
    TimelinePosition = tl::positionAt(x, minutesMode());
    autoScroll();
    repaintTimeline();
    requestSeek(tl::timeAt(x, width, MediaDuration), false);
}

void EditorFrame::seekToCursor() { requestSeek(tl::timeAt(CursorX, timelineWidth(), MediaDuration), true); }

void EditorFrame::ADD_KEYClick()
{
    TLayer* layer = selectedLayerOfKind();
    if (!layer) return;
    EditStep step(this, tr("Add key"));
    // The cursor's time goes into the layer's record (-1) before AddKey; repaintTimeline then
    // selects the new key if it lies on the cursor pixel.
    setKeyTime(*layer, -1, previewTime());
    layer->AddKey();
    repaintTimeline();
    if (selectedKey(*layer) >= 0) showLayerValues(selectedKey(*layer));
    refreshPreview();
}

void EditorFrame::DEL_KEYClick()
{
    TLayer* layer = selectedLayerOfKind();
    // Needs a selected key, which repaintTimeline sets only for the key exactly under the cursor.
    if (!layer || selectedKey(*layer) < 0) return;
    EditStep step(this, tr("Delete key"));
    deleteKey(*layer, selectedKey(*layer));
    repaintTimeline();
    refreshPreview();
}

// ---- zoom ----

void EditorFrame::updateZoomButtons()
{
    Min_BUTTON->setVisible(minutesMode());
    SEC_button->setVisible(!minutesMode());
}

void EditorFrame::applyZoom(bool minutes)
{
    // No change means no signal and no cursor move.
    if (minutes == minutesMode()) return;
    zoom_->setMinutesMode(minutes);
    // The cursor pixel is converted to the new scale; the changed signal has already updated the
    // buttons in every frame sharing zoom_.
    setCursorX(tl::cursorAfterZoom(CursorX, minutes));
    repaintTimeline();
    autoScroll();
}

// Min_BUTTON shows in minutes mode, so it switches to seconds; SEC_button does the reverse.
void EditorFrame::Min_BUTTONClick() { applyZoom(false); }

void EditorFrame::SEC_buttonClick() { applyZoom(true); }

// ---- layer list ----

TLayer* EditorFrame::selectedLayerOfKind() const
{
    // Null when nothing is selected or the selected layer belongs to another editor kind.
    TLayer* layer = layers().Selected();
    return layer && layer->Kind == editorKind() ? layer : nullptr;
}

bool EditorFrame::selectedIsOfKind() const { return selectedLayerOfKind() != nullptr; }

void EditorFrame::rebuildLayerList()
{
    // Blocked so clearing and refilling do not call listEntrySelected for each row; it is called
    // once at the end.
    const QSignalBlocker block(layer_list);
    layer_list->clear();
    LayerList& list = layers();
    for (int i = 0; i < list.Count(); ++i) {
        // One item per layer keeps widget row and layer index equal.
        auto* item = new QListWidgetItem(layer_list);
        item->setSizeHint(QSize(140, kListEntryHeight));
    }
    // With no layers the list hides and the selection becomes -1, so the key buttons turn off.
    if (list.Count() == 0) {
        layer_list->hide();
        list.SelectedLayer = -1;
        repaintTimeline();
        return;
    }
    layer_list->show();
    layer_list->setFocus();
    layer_list->setCurrentRow(0);
    listEntrySelected(0);
}

void EditorFrame::selectListEntry(int index)
{
    const QSignalBlocker block(layer_list);
    // An index out of range clears the widget's selection.
    if (index >= 0 && index < layer_list->count()) layer_list->setCurrentRow(index);
    else layer_list->setCurrentRow(-1);
    layer_list->viewport()->update();
}

void EditorFrame::listEntrySelected(int row)
{
    LayerList& list = layers();
    // Rows outside the list, such as -1 after the widget is cleared, are ignored.
    if (row < 0 || row >= list.Count()) return;
    list.SelectedLayer = row;
    // Values load only for layers of this editor's kind; -1 reads the layer's record rather than a
    // key.
    if (list.At(row)->Kind == editorKind()) showLayerValues(-1);
    layer_list->viewport()->update();
    repaintTimeline();
}

void EditorFrame::repaintLayerList()
{
    layer_list->viewport()->update();
    repaintTimeline();
}

void EditorFrame::toggleVisibility(int index)
{
    if (index < 0 || index >= layers().Count()) return;
    {
        // The undo text comes from the state before the toggle.
        EditStep step(this, layers().At(index)->Enabled ? tr("Hide layer") : tr("Show layer"));
        layers().Toggle(index);
    }
    repaintLayerList();
    refreshPreview();
}

void EditorFrame::SpeedButton2Click()
{
    LayerList& list = layers();
    const int index = list.SelectedLayer;
    if (index < 0 || index >= list.Count()) return;
    {
        EditStep step(this, tr("Delete layer"));
        list.DeleteSelected(editorKind());
    }
    {
        const QSignalBlocker block(layer_list);
        // Removes the row that was selected before deletion; the widget then mirrors whatever
        // selection the list now holds.
        delete layer_list->takeItem(index);
    }
    if (list.Count() == 0) layer_list->hide();
    selectListEntry(list.SelectedLayer);
    if (selectedLayerOfKind()) showLayerValues(-1);
    repaintLayerList();
    refreshPreview();
}

void EditorFrame::SpeedButton3Click()
{
    LayerList& list = layers();
    // Moving up needs a row above, so index 0 cannot move up; moving down needs one below, so the
    // last index cannot.
    if (list.SelectedLayer <= 0 || list.SelectedLayer >= list.Count()) return;
    {
        EditStep step(this, tr("Move layer up"));
        list.MoveUp();
    }
    selectListEntry(list.SelectedLayer);
    repaintLayerList();
    refreshPreview();
}

void EditorFrame::SpeedButton4Click()
{
    LayerList& list = layers();
    if (list.SelectedLayer < 0 || list.SelectedLayer >= list.Count() - 1) return;
    {
        EditStep step(this, tr("Move layer down"));
        list.MoveDown();
    }
    selectListEntry(list.SelectedLayer);
    repaintLayerList();
    refreshPreview();
}

void EditorFrame::lock_1Click()
{
    lock_1->hide();
    lock_2->show();
}

void EditorFrame::lock_2Click()
{
    lock_2->hide();
    lock_1->show();
}

bool EditorFrame::roomForAnotherLayer()
{
    // Below limits::MostLayers the add may go ahead; at the limit a warning names the limit and
    // the caller gets false.
    if (layers().Count() < limits::MostLayers) return true;
    prompt(this, QStringLiteral("Tips"),
           QStringLiteral("This watermark has as many layers as a template can take (%1). Delete a "
                          "layer first.")
               .arg(limits::MostLayers),
           ButtonOk, PromptIcon::Warning);
    return false;
}

void EditorFrame::addLayer(TLayer* layer, const QString& what)
{
    {
        EditStep step(this, what);
        layers().Add(layer);
    }
    {
        const QSignalBlocker block(layer_list);
        auto* item = new QListWidgetItem();
        item->setSizeHint(QSize(140, kListEntryHeight));
        // The new row goes to the top and is selected with signals blocked, so listEntrySelected
        // does not run; showLayerValues then loads the record.
        layer_list->insertItem(0, item);
    }
    layer_list->show();
    selectListEntry(0);
    showLayerValues(-1);
    repaintLayerList();
    refreshPreview();
}

int EditorFrame::pickLayer(QPoint framePoint) const
{
    const LayerList& list = layers();
    // Returns the lowest index of an enabled layer of this kind that contains the point; with
    // others frozen, only the selected layer can be picked.
    for (int i = 0; i < list.Count(); ++i) {
        const TLayer* layer = list.At(i);
        if (!layer->Enabled || layer->Kind != editorKind()) continue;
        if (freezeOthers() && i != list.SelectedLayer) continue;
        if (pickable(*layer, framePoint)) return i;
    }
    return -1;
}

QPoint EditorFrame::shiftDragDelta(int dx, int dy, Qt::KeyboardModifiers modifiers)
{
    // Shift locks a drag to its larger axis: dx 7, dy −3 gives (7, 0); a tie keeps x.
    if (!(modifiers & Qt::ShiftModifier)) return {dx, dy};
    return std::abs(dx) >= std::abs(dy) ? QPoint(dx, 0) : QPoint(0, dy);
}

void EditorFrame::writeXYIntoSelectedKey(double x, double y)
{
    TLayer* layer = selectedLayerOfKind();
    if (!layer) return;
    setPosition(*layer, -1, x, y);
    // The position goes into the record and, when a key is selected, into that key too.
    if (selectedKey(*layer) >= 0) setPosition(*layer, selectedKey(*layer), x, y);
}

// ---- opacity and rotate ----

void EditorFrame::setSliderKnob(DragKnob* k, int left) { k->move(left, k->y()); }

void EditorFrame::showLayerValues(int fromKey)
{
    TLayer* layer = selectedLayerOfKind();
    if (!layer) return;
    // Saved and restored rather than cleared, so a call during FormActivate's reset keeps the flag
    // set.
    const bool was = Updating;
    Updating = true;
    const SliderValues v = sliderValues(*layer, fromKey);
    // Opacity maps to the knob at 160/255 px per unit and to the label at 100/255: 255 gives 160
    // px and "100".
    setSliderKnob(Opacity_JD, roundToInt(v.Opacity * 0.62745098039215686) + kSliderMin);
    Label5->setText(QString::number(roundToInt(v.Opacity * 0.39215686274509804)));
    // TurnAngle maps to the knob at 4/9 px per unit: 90 gives 40 px.
    setSliderKnob(Rotate_JD, roundToInt(v.TurnAngle * 0.44444444444444444) + kSliderMin);
    Label6->setText(QString::number(v.TurnAngle));
    // Turns are Angle/TurnAngle clamped to the spin box range: Angle 270 with TurnAngle 90 gives
    // 3; TurnAngle 0 shows 1.
    ROTATE_X->setValue(v.TurnAngle != 0 ? int(std::clamp<int64_t>(v.Angle / v.TurnAngle, 1, 10000)) : 1);
    showKindValues(*layer, fromKey);
    Updating = was;
}

void EditorFrame::sliderPressed()
{
    Dragging = true;
    // One slot serves both knobs; the sender picks the undo text. Release closes the edit, so a
    // whole drag is one undo step.
    beginEdit(sender() == Opacity_JD ? tr("Opacity") : tr("Rotate"));
}

void EditorFrame::sliderReleased()
{
    Dragging = false;
    endEdit();
}

void EditorFrame::opacityMoved(int wantedLeft)
{
    if (layers().Count() == 0) return;
    const int left = std::clamp(wantedLeft, kSliderMin, kSliderMax);
    setSliderKnob(Opacity_JD, left);
    TLayer* layer = selectedLayerOfKind();
    if (!layer) return;
    // The inverse of showLayerValues' scale, 255/160 per pixel: offset 80 gives 127.5, rounded to
    // 128, and label 50.
    const int opacity = roundToInt((left - kSliderMin) * 1.59375);
    Label5->setText(QString::number(roundToInt(opacity * 0.39215686274509804)));
    writeSliders(*layer, [opacity](SliderValues& v) { v.Opacity = opacity; });
    refreshPreview();
}

void EditorFrame::writeSliders(TLayer& layer, const std::function<void(SliderValues&)>& change)
{
    // The layer's record, and the selected key when there is one.
    const int selected = selectedKey(layer);
    // Each target is read, changed and written back, so fields the change leaves alone keep their
    // values.
    auto apply = [&](int key) {
        SliderValues v = sliderValues(layer, key);
        change(v);
        setSliderValues(layer, key, v);
    };
    apply(-1);
    if (selected >= 0) apply(selected);
}

void EditorFrame::slidersToLayer()
{
    TLayer* layer = selectedLayerOfKind();
    if (!layer) return;
    const int left = Rotate_JD->x();
    // Offset ×2.25 gives the per-turn angle and ×2.25×turns the total: offset 40 with 3 turns
    // gives turn 90 and angle 270.
    const int turn = roundToInt((left - kSliderMin) * 2.25);
    const int64_t angle = int64_t(std::nearbyint((left - kSliderMin) * 2.25 * ROTATE_X->value()));
    Label6->setText(QString::number(turn));
    writeSliders(*layer, [&](SliderValues& v) {
        v.Angle = angle;
        v.TurnAngle = turn;
    });
}

void EditorFrame::rotateMoved(int wantedLeft)
{
    if (layers().Count() == 0) return;
    setSliderKnob(Rotate_JD, std::clamp(wantedLeft, kSliderMin, kSliderMax));
    if (!selectedLayerOfKind()) return;
    slidersToLayer();
    refreshPreview();
}

void EditorFrame::ROTATE_XChange()
{
    // When Updating is set the value came from showLayerValues or the reset, so nothing is written
    // and no undo step opens.
    if (Updating || !selectedLayerOfKind()) return;
    EditStep step(this, tr("Turns"));
    slidersToLayer();
    refreshPreview();
}

// ---- undo ----

EditorFrame::LayersState EditorFrame::captureState() const
{
    // A snapshot of the layers in template form plus the selected index.
    return LayersState{captureLayers(layers()), layers().SelectedLayer};
}

namespace {
// Serializes layers with the template JSON writer, used only to compare two snapshots.
QByteArray layersJson(const std::vector<TemplateLayer>& layers)
{
    WatermarkTemplate t;
    t.layers = layers;
    return templateJson(t, QString());
}
}  // namespace

void EditorFrame::beginEdit(const QString& what)
{
    // Nested begins only count; the before snapshot and the undo text come from the outermost one.
    if (editDepth_++ > 0) return;
    editWhat_ = what;
    editBefore_ = std::make_unique<LayersState>(captureState());
}

void EditorFrame::endEdit()
{
    // Only the outermost endEdit records; one with no open edit does nothing.
    if (editDepth_ <= 0 || --editDepth_ > 0) return;
    std::unique_ptr<LayersState> before = std::move(editBefore_);
    if (!before) return;
    LayersState after = captureState();
    // Equal JSON means the edit changed nothing, such as a slider pressed and released in place,
    // so no undo step is pushed.
    if (layersJson(before->layers) == layersJson(after.layers)) return;
    undo_->push(new UndoCommand(this, editWhat_, std::move(*before), std::move(after)));
}

void EditorFrame::restoreState(const LayersState& state)
{
    LayerList& list = layers();
    list.Clear();
    WatermarkTemplate t;
    t.layers = state.layers;
    buildLayers(t, list);
    // A stored selection beyond the rebuilt count becomes -1.
    list.SelectedLayer = state.selected < list.Count() ? state.selected : -1;
    {
        const QSignalBlocker block(layer_list);
        layer_list->clear();
        for (int i = 0; i < list.Count(); ++i) {
            auto* item = new QListWidgetItem(layer_list);
            item->setSizeHint(QSize(140, kListEntryHeight));
        }
    }
    layer_list->setVisible(list.Count() > 0);
    selectListEntry(list.SelectedLayer);
    showLayerValues(-1);
    repaintLayerList();
    refreshPreview();
}

void EditorFrame::undo()
{
    // Restoring layers while an edit is open would leave its before snapshot out of date, so undo
    // waits.
    if (Dragging || editDepth_ > 0) return;
    undo_->undo();
}

void EditorFrame::redo()
{
    if (Dragging || editDepth_ > 0) return;
    undo_->redo();
}

// ---- keyboard and preview mouse ----

void EditorFrame::keyPressEvent(QKeyEvent* event)
{
    QDialog::keyPressEvent(event);
}

void EditorFrame::previewMouse(QEvent* event)
{
    // Reached only from eventFilter for press, move and release, so the event is a mouse event.
    auto* e = static_cast<QMouseEvent*>(event);
    PreviewMouse m;
    m.control = e->position().toPoint();
    m.frame = controlToFrame(m.control);
    m.button = e->button();
    m.buttons = e->buttons();
    m.modifiers = e->modifiers();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Focus on press lets arrow keys reach eventFilter next.
        Display->setFocus();
        previewPressed(m);
        break;
    case QEvent::MouseMove: previewMoved(m); break;
    case QEvent::MouseButtonRelease: previewReleased(m); break;
    default: break;
    }
}

bool EditorFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Display) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        // Returning true keeps these events from the PictureBox.
        case QEvent::MouseButtonRelease: previewMouse(event); return true;
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(event);
            // Shift makes arrows nudge by 10 instead of 1; other keys fall through to the base
            // filter.
            const int step = k->modifiers() & Qt::ShiftModifier ? 10 : 1;
            switch (k->key()) {
            case Qt::Key_Left: nudgeSelected(-step, 0); return true;
            case Qt::Key_Right: nudgeSelected(step, 0); return true;
            case Qt::Key_Up: nudgeSelected(0, -step); return true;
            case Qt::Key_Down: nudgeSelected(0, step); return true;
            default: break;
            }
            break;
        }
        default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace qv
