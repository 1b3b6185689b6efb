/*
 * Edits image watermark layers. The frame builds its picture, place, size and look controls inside
 * kindArea(), wires each one to a handler, and shows the picture last remembered in
 * settings_.logo(), or the built-in picture when that cannot be read. The edit, box and check
 * handlers act on selectedOfKind() and return while updating() holds, so showing a layer's values
 * through the controls writes nothing back. A single change runs inside an EditStep named for it,
 * while a drag of the preview or of a knob opens one edit on press with beginEdit and closes it on
 * release with endEdit, Dragging gating the moves in between. Positions are percentages written
 * into the selected key; sizes and the tile gap come from where the knobs sit.
 */
#include "editors/ImageEditor.h"

#include "editors/ImageEditorRules.h"
#include "editors/TextEditorRules.h"
#include "editors/TiledLayers.h"
#include "editors/WatermarkBrowse.h"
#include "layers/DefaultPicture.h"
#include "layers/LayerLimits.h"
#include "layers/LayerList.h"
#include "platform/PromptService.h"
#include "platform/WindowPlacement.h"
#include "widgets/DragKnob.h"
#include "widgets/PictureBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

namespace qv {

namespace {

// Every knob's size; the groove and the lock button are placed from these too.
constexpr int KnobWidth = 12;
constexpr int KnobHeight = 14;

// Effect_box lists these in order, and its index is what a layer stores as BlendMode.
const QStringList& blendModeNames()
{
    static const QStringList names{"Normal", "Linear Dodge", "Linear Burn", "Multiply", "Screen",
                                   "Lighten",  "Darken",       "Exclusion",   "Difference"};
    return names;
}

// A preset button's face: a small frame with a dot where the preset puts the picture.
QIcon presetIcon(int column, int row)
{
    // column and row run 0–2; example: column 2, row 1 puts the 4-pixel dot at (10, 6).
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(200, 205, 215));
    p.drawRect(QRectF(0.5, 0.5, 13, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 170, 255));
    p.drawRect(QRectF(2 + column * 4, 2 + row * 4, 4, 4));
    return QIcon(pm);
}

// The lock's face: two chain links, joined while it is down.
QIcon lockIcon()
{
    QIcon icon;
    // One pixmap per state: Off apart, On joined, so the checkable lock shows its state through
    // its icon.
    for (const bool joined : {false, true}) {
        QPixmap pm(12, 30);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(joined ? QColor(90, 170, 255) : QColor(150, 155, 170), 2));
        const int gap = joined ? 0 : 5;
        p.drawRoundedRect(QRectF(2, 1, 8, 14 - gap / 2.0), 3, 3);
        p.drawRoundedRect(QRectF(2, 15 + gap / 2.0, 8, 14 - gap / 2.0), 3, 3);
        icon.addPixmap(pm, QIcon::Normal, joined ? QIcon::On : QIcon::Off);
    }
    return icon;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(place);
    return l;
}

QToolButton* button(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setGeometry(place);
    return b;
}

// A knob over the groove it runs in, from minLeft to maxLeft, looking like the frame's sliders.
DragKnob* knob(QWidget* parent, const char* name, int minLeft, int maxLeft, int top)
{
    // Centred on the knob's middle and long enough that a knob at maxLeft still sits on it.
    auto* groove = new QWidget(parent);
    groove->setGeometry(minLeft, top + KnobHeight / 2 - 2, maxLeft - minLeft + KnobWidth, 4);
    groove->setAutoFillBackground(true);
    QPalette pal = groove->palette();
    pal.setColor(QPalette::Window, QColor(70, 70, 78));
    groove->setPalette(pal);
    auto* k = new DragKnob(parent);
    k->setObjectName(QString::fromLatin1(name));
    k->setGeometry(minLeft, top, KnobWidth, KnobHeight);
    k->setCursor(Qt::SizeHorCursor);
    return k;
}

// With keyboard tracking off, valueChanged fires when typing is finished, not on each keystroke.
QDoubleSpinBox* percentEdit(QWidget* parent, const char* name, double value, const QRect& place)
{
    auto* e = new QDoubleSpinBox(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDecimals(2);
    e->setRange(-limits::LargestPosition, limits::LargestPosition);
    e->setValue(value);
    e->setKeyboardTracking(false);
    e->setGeometry(place);
    return e;
}

}  // namespace

TADD_IMAGE_FORM::TADD_IMAGE_FORM(const EditorContext& context, std::function<Twatermark_browse*()> gallery,
                                 Settings settings, QWidget* parent)
    : EditorFrameOf<TImageLayer>(context,
                                 FrameNames{QStringLiteral("TADD_IMAGE_FORM"), QStringLiteral("Image Watermark"),
                                            QStringLiteral("IMAGE_DISPLAY"), QStringLiteral("YCLButton11")},
                                 parent),
      gallery_(std::move(gallery)),
      settings_(std::move(settings))
{
    // Set before anything is read, so a remembered logo that fails to load still leaves the
    // built-in picture.
    CurrentPicture = DefaultPicture();
    CurrentMask = DefaultMask();
    // The controls must exist before they are connected and before loadChosenPicture, whose
    // showPicture draws into PaintBox1.
    buildKindControls();
    connectKindControls();
    PicturePath = settings_.logo();
    loadChosenPicture(PicturePath);
    // The loop option only means something for an animated picture.
    KEEPLOOP->setEnabled(CurrentAnimated);
    showPicture();
}

TADD_IMAGE_FORM::~TADD_IMAGE_FORM() = default;

void TADD_IMAGE_FORM::buildKindControls()
{
    const QRect area = kindArea();
    const int left = area.left() + 4, top = area.top() + 4;
    PaintBox1 = new PictureBox(this);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    PaintBox1->setGeometry(left, top, PictureBoxSide, PictureBoxSide);
    PaintBox1->setToolTip(QStringLiteral("Double click to choose a picture"));
    // Lets eventFilter catch double clicks on the picture box.
    PaintBox1->installEventFilter(this);
    YCLButton10 = button(this, "YCLButton10", QStringLiteral("Picture..."), {left + 128, top + 94, 118, 26});
    YCLButton10->setToolTip(QStringLiteral("Choose a watermark picture"));
    ADD_TEXT_BUTTON = button(this, "ADD_TEXT_BUTTON", QStringLiteral("Add"), {left + 128, top, 118, 26});
    ADD_TEXT_BUTTON->setToolTip(QStringLiteral("Add an image watermark"));
    buildPlaceControls();
    buildSizeControls();
    buildLookControls();
}

void TADD_IMAGE_FORM::buildPlaceControls()
{
    const QRect area = kindArea();
    const int gridLeft = area.left() + 132, gridTop = area.top() + 34;
    static const char* const names[9] = {"YCLButton1", "YCLButton2", "YCLButton3", "YCLButton4", "YCLButton5",
                                         "YCLButton6", "YCLButton7", "YCLButton8", "YCLButton9"};
    static const char* const hints[9] = {"Top left", "Top centre", "Top right", "Middle left", "Centre",
                                         "Middle right", "Bottom left", "Bottom centre", "Bottom right"};
    for (int i = 0; i < 9; ++i) {
        // A 3 × 3 grid of 17-pixel buttons 19 pixels apart; example: i = 5 sits at column 2, row
        // 1.
        YCLButton[i] = button(this, names[i], QString(), {gridLeft + (i % 3) * 19, gridTop + (i / 3) * 19, 17, 17});
        YCLButton[i]->setIcon(presetIcon(i % 3, i / 3));
        YCLButton[i]->setToolTip(QString::fromLatin1(hints[i]));
    }
    const int y = area.top() + 188;
    Label1 = label(this, "Label1", QStringLiteral("X:="), {area.left() + 4, y + 3, 24, 18});
    IMAGE_x = percentEdit(this, "IMAGE_x", 10, {area.left() + 28, y, 80, 24});
    Label3 = label(this, "Label3", QStringLiteral("%"), {area.left() + 110, y + 3, 14, 18});
    Label2 = label(this, "Label2", QStringLiteral("Y:="), {area.left() + 130, y + 3, 24, 18});
    IMAGE_y = percentEdit(this, "IMAGE_y", 50, {area.left() + 154, y, 80, 24});
    Label4 = label(this, "Label4", QStringLiteral("%"), {area.left() + 236, y + 3, 14, 18});
}

void TADD_IMAGE_FORM::buildSizeControls()
{
    const int y = kindArea().top() + 132;
    Label16 = label(this, "Label16", QStringLiteral("W:"), {SizeKnobMin - 66, y, 20, 18});
    Label15 = label(this, "Label15", QStringLiteral("100"), {SizeKnobMin - 44, y, 36, 18});
    Label15->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    WIDTH_JD = knob(this, "WIDTH_JD", SizeKnobMin, SizeKnobMax, y);
    Label17 = label(this, "Label17", QStringLiteral("H:"), {SizeKnobMin - 66, y + 24, 20, 18});
    Label18 = label(this, "Label18", QStringLiteral("100"), {SizeKnobMin - 44, y + 24, 36, 18});
    Label18->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    HEIGHT_JD = knob(this, "HEIGHT_JD", SizeKnobMin, SizeKnobMax, y + 24);
    SIZE_LOCK = button(this, "SIZE_LOCK", QString(), {SizeKnobMax + KnobWidth + 4, y, 18, 38});
    SIZE_LOCK->setIcon(lockIcon());
    SIZE_LOCK->setIconSize(QSize(12, 30));
    SIZE_LOCK->setCheckable(true);
    // The lock starts down, so width and height move together until it is released.
    SIZE_LOCK->setChecked(true);
    SIZE_LOCK->setAutoRaise(true);
    SIZE_LOCK->setToolTip(QStringLiteral("Keep width and height together"));
    // Both knobs start at SizeKnobStart, matching the "100" labels above.
    showSizeKnobs(SizeKnobStart, SizeKnobStart);
}

void TADD_IMAGE_FORM::buildLookControls()
{
    const QRect area = kindArea();
    int y = area.top() + 218;
    TITLE_box = new QComboBox(this);
    TITLE_box->setObjectName(QStringLiteral("TITLE_box"));
    TITLE_box->addItems({QStringLiteral("General"), QStringLiteral("Tile")});
    TITLE_box->setGeometry(area.left() + 4, y, 90, 24);
    TITLE_JD = knob(this, "TITLE_JD", kTileKnobMin, kTileKnobMax, y + 3);
    TITLE_JD->setToolTip(QStringLiteral("Gap between the tiles"));
    Label9 = label(this, "Label9", QStringLiteral("0"), {kTileKnobMin - 40, y + 3, 34, 18});
    Label9->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    y += 28;
    Effect_box = new QComboBox(this);
    Effect_box->setObjectName(QStringLiteral("Effect_box"));
    Effect_box->addItems(blendModeNames());
    Effect_box->setGeometry(area.left() + 4, y, 130, 24);
    y += 28;
    AutoSizeCheck = new QCheckBox(QStringLiteral("Auto image size to adapt each videos."), this);
    AutoSizeCheck->setObjectName(QStringLiteral("AutoSizeCheck"));
    AutoSizeCheck->setGeometry(area.left() + 4, y, area.width() - 8, 20);
    y += 22;
    KEEPLOOP = new QCheckBox(QStringLiteral("Keep looping."), this);
    KEEPLOOP->setObjectName(QStringLiteral("KEEPLOOP"));
    KEEPLOOP->setChecked(true);
    KEEPLOOP->setGeometry(area.left() + 4, y, area.width() - 8, 20);
    // The gap knob starts at its left end, matching the "0" label.
    showTileGapKnob(kTileKnobMin);
}

void TADD_IMAGE_FORM::connectKindControls()
{
    connect(ADD_TEXT_BUTTON, &QToolButton::clicked, this, &TADD_IMAGE_FORM::ADD_TEXT_BUTTONClick);
    connect(YCLButton10, &QToolButton::clicked, this, &TADD_IMAGE_FORM::YCLButton10Click);
    for (int i = 0; i < 9; ++i)
        connect(YCLButton[i], &QToolButton::clicked, this, [this, i] { presetClick(i + 1); });
    connect(IMAGE_x, &QDoubleSpinBox::valueChanged, this, &TADD_IMAGE_FORM::IMAGE_xChange);
    connect(IMAGE_y, &QDoubleSpinBox::valueChanged, this, &TADD_IMAGE_FORM::IMAGE_yChange);
    connect(TITLE_box, &QComboBox::currentIndexChanged, this, &TADD_IMAGE_FORM::TITLE_boxChange);
    connect(Effect_box, &QComboBox::currentIndexChanged, this, &TADD_IMAGE_FORM::Effect_boxChange);
    connect(AutoSizeCheck, &QCheckBox::clicked, this, &TADD_IMAGE_FORM::AutoSizeCheckClick);
    connect(KEEPLOOP, &QCheckBox::clicked, this, &TADD_IMAGE_FORM::KEEPLOOPClick);
    // The size knobs and the gap knob share press and release; sizeKnobPressed tells them apart by
    // sender().
    for (DragKnob* k : {WIDTH_JD, HEIGHT_JD, TITLE_JD}) {
        connect(k, &DragKnob::pressed, this, &TADD_IMAGE_FORM::sizeKnobPressed);
        connect(k, &DragKnob::released, this, &TADD_IMAGE_FORM::knobReleased);
    }
    connect(WIDTH_JD, &DragKnob::dragged, this, [this](int left) { sizeKnobMoved(true, left); });
    connect(HEIGHT_JD, &DragKnob::dragged, this, [this](int left) { sizeKnobMoved(false, left); });
    connect(TITLE_JD, &DragKnob::dragged, this, &TADD_IMAGE_FORM::tileGapKnobMoved);
}

// ---- The chosen picture ----

bool TADD_IMAGE_FORM::loadChosenPicture(const QString& path)
{
    // On failure nothing changes, not even the remembered logo, and false is returned.
    std::optional<ChosenPicture> read = readChosenPicture(path);
    if (!read) return false;
    CurrentPicture = std::move(read->picture);
    CurrentMask = std::move(read->mask);
    CurrentAnimated = read->animated;
    showPicture();
    // Remembered only after a successful read, so the logo read at the next start is one that
    // loaded.
    settings_.setLogo(path);
    return true;
}

void TADD_IMAGE_FORM::showPicture() { PaintBox1->setPicture(pictureBoxFace(CurrentPicture)); }

void TADD_IMAGE_FORM::YCLButton10Click()
{
    // The gallery comes from a factory that may be absent or return nothing; either way the button
    // does nothing.
    Twatermark_browse* gallery = gallery_ ? gallery_() : nullptr;
    if (!gallery) return;
    // Playback is paused around the modal gallery and resumed only if it was running before.
    const bool resume = PLAY_Timer->isActive();
    if (resume) Pause_ButtonClick();
    gallery->PicturePath = PicturePath;
    centreOnScreen(gallery);
    gallery->exec();
    PicturePath = gallery->PicturePath;
    if (resume) Play_ButtonClick();

    if (PicturePath.isEmpty()) return;
    // A picture that cannot be read (gone since it was chosen) leaves every layer as it was:
    // a layer naming a file it cannot show would be saved with a picture no one can load.
    const bool read = loadChosenPicture(PicturePath);
    // Follows CurrentAnimated even when the read failed, in which case it keeps the previous
    // picture's answer.
    KEEPLOOP->setEnabled(CurrentAnimated);
    TImageLayer* layer = selectedOfKind();
    if (!read || updating() || !layer) return;
    EditStep step(this, QStringLiteral("Choose picture"));
    layer->FileName = PicturePath;
    // The layer restarts on its first frame and takes the new picture's drawn size.
    layer->LoadFrame(0);
    layer->CurrentFrame = 0;
    layer->Settings.DrawnWidth = CurrentPicture.width;
    layer->Settings.DrawnHeight = CurrentPicture.height;
    // The auto-size ratios are taken again from the new drawn size, keeping the check box's
    // current state.
    applyAutoSize(*layer, AutoSizeCheck->isChecked());
    refreshPreview();
    repaintLayerList();
}

bool TADD_IMAGE_FORM::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PaintBox1 && event->type() == QEvent::MouseButtonDblClick) {
        // After the double click has been handled: the gallery is a modal loop of its own.
        QTimer::singleShot(0, this, &TADD_IMAGE_FORM::YCLButton10Click);
        return true;
    }
    return EditorFrameOf<TImageLayer>::eventFilter(watched, event);
}

// ---- Adding ----

void TADD_IMAGE_FORM::ADD_TEXT_BUTTONClick()
{
    if (!roomForAnotherLayer()) return;
    auto* layer = new TImageLayer(DefaultPicture(), PicturePath, DefaultMask());
    // A picture that does not read (gone since it was chosen) gives the built-in picture, and the
    // layer says so: naming the file would make a saved template refuse to load.
    if (layer->FrameCount == 0) layer->FileName.clear();
    // A generator seeded once from the global one gives two values in 0–19 for the new layer's
    // settings.
    QRandomGenerator random(QRandomGenerator::global()->generate());
    layer->Settings = newImageLayerSettings(int(random.bounded(20)), int(random.bounded(20)));
    layer->KeepLooping = true;
    addLayer(layer, QStringLiteral("Add picture"));
}

// ---- Showing a layer ----

void TADD_IMAGE_FORM::showKindValues(TLayer& base, int fromKey)
{
    TImageLayer& layer = as(base);
    // fromKey ≥ 0 shows one key's record and −1 the layer's own settings.
    const TMyImage_LAYER& r = recordOf(layer, fromKey);
    showSizeKnobs(sizeKnobFromPercent(r.WidthPercent), sizeKnobFromPercent(r.HeightPercent));
    Label15->setText(QString::number(r.WidthPercent));
    Label18->setText(QString::number(r.HeightPercent));
    IMAGE_x->setValue(r.X);
    IMAGE_y->setValue(r.Y);
    // A key only carries size and place; the picture, tile, blend mode, auto size and looping are
    // shown only for the whole layer.
    if (fromKey >= 0) return;
    CurrentPicture = layer.Picture;
    CurrentMask = layer.Mask;
    showPicture();
    showTileGapKnob(tileKnobFromGap(r.TileGap));
    Label9->setText(QString::number(r.TileGap));
    TITLE_box->setCurrentIndex(r.Tile ? 1 : 0);
    AutoSizeCheck->setChecked(r.AutoSize);
    // The height knob is disabled while auto size is on, as in AutoSizeCheckClick.
    HEIGHT_JD->setEnabled(!r.AutoSize);
    // Clamped to the list; example: a stored 12 shows as index 8, "Difference".
    Effect_box->setCurrentIndex(std::clamp(r.BlendMode, 0, int(blendModeNames().size()) - 1));
    KEEPLOOP->setChecked(layer.KeepLooping);
}

// Returns only the knobs and their labels to their starting values; the picture and the boxes are
// left as they are.
void TADD_IMAGE_FORM::resetKindControls()
{
    showSizeKnobs(SizeKnobStart, SizeKnobStart);
    Label15->setText(QStringLiteral("100"));
    Label18->setText(QStringLiteral("100"));
    showTileGapKnob(kTileKnobMin);
    Label9->setText(QStringLiteral("0"));
}

void TADD_IMAGE_FORM::showSizeKnobs(int widthLeft, int heightLeft)
{
    // Clamped to the groove, so a percentage beyond the knob's range shows the knob at its end.
    WIDTH_JD->move(std::clamp(widthLeft, SizeKnobMin, SizeKnobMax), WIDTH_JD->y());
    HEIGHT_JD->move(std::clamp(heightLeft, SizeKnobMin, SizeKnobMax), HEIGHT_JD->y());
}

void TADD_IMAGE_FORM::showTileGapKnob(int left)
{
    TITLE_JD->move(std::clamp(left, kTileKnobMin, kTileKnobMax), TITLE_JD->y());
}

// ---- Place ----

void TADD_IMAGE_FORM::IMAGE_xChange() { positionChanged(); }
void TADD_IMAGE_FORM::IMAGE_yChange() { positionChanged(); }

// Both edits land here and write the pair together into the selected key.
void TADD_IMAGE_FORM::positionChanged()
{
    if (updating() || !selectedOfKind()) return;
    EditStep step(this, QStringLiteral("Move picture"));
    writeXYIntoSelectedKey(IMAGE_x->value(), IMAGE_y->value());
    refreshPreview();
}

void TADD_IMAGE_FORM::presetClick(int button)
{
    TImageLayer* layer = selectedOfKind();
    // Buttons outside 1–9 are ignored along with the usual guards.
    if (updating() || !layer || button < 1 || button > 9) return;
    const QSize frame = frameSize();
    EditStep step(this, QStringLiteral("Place picture"));
    // Example: button 6 gives column 2, row 1. Setting the edits fires valueChanged, which runs
    // positionChanged; a value equal to the one shown fires nothing.
    IMAGE_x->setValue(presetX((button - 1) % 3, frame.width(), layer->Settings.DrawnWidth));
    IMAGE_y->setValue(presetY((button - 1) / 3, frame.height(), layer->Settings.DrawnHeight));
}

void TADD_IMAGE_FORM::movePicture(TImageLayer& layer, int dx, int dy)
{
    // Turns a pixel movement on the frame into new percentage coordinates.
    const PercentPoint p = draggedPosition(layer.Settings.X, layer.Settings.Y, frameSize(), dx, dy);
    {
        // Updating is raised only while the edits show the new values, so they do not write them a
        // second time; restoring the old value keeps an outer update in force.
        const bool was = Updating;
        Updating = true;
        IMAGE_x->setValue(p.x);
        IMAGE_y->setValue(p.y);
        Updating = was;
    }
    writeXYIntoSelectedKey(p.x, p.y);
    refreshPreview();
}

void TADD_IMAGE_FORM::previewPressed(const PreviewMouse& mouse)
{
    Dragging = true;
    // Pressing a different layer first selects it in the list, the controls and the timeline, so
    // the drag moves that layer.
    const int picked = pickLayer(mouse.frame);
    if (picked >= 0 && picked != layers().SelectedLayer) {
        layers().SelectedLayer = picked;
        selectListEntry(picked);
        showLayerValues(-1);
        repaintTimeline();
    }
    // Only a press on a layer starts a move; its beginEdit is closed by endEdit in
    // previewReleased.
    draggingPicture_ = picked >= 0;
    if (draggingPicture_) beginEdit(QStringLiteral("Move picture"));
    LastMouseX = mouse.frame.x();
    LastMouseY = mouse.frame.y();
}

void TADD_IMAGE_FORM::previewMoved(const PreviewMouse& mouse)
{
    // Without a drag, the cursor only tells whether a layer lies under the mouse.
    if (!Dragging) {
        Display->setCursor(pickLayer(mouse.frame) >= 0 ? Qt::SizeAllCursor : Qt::ArrowCursor);
        return;
    }
    TImageLayer* layer = selectedOfKind();
    if (!layer || !draggingPicture_) return;
    const QPoint last(LastMouseX, LastMouseY);
    QPoint move = mouse.frame - last;
    // With Shift held, the axis is chosen from the whole movement since Shift was first seen;
    // example: (+10, +3) from there moves along x only.
    if (mouse.modifiers & Qt::ShiftModifier) {
        if (!shiftStart_) shiftStart_ = last;
        const QPoint fromStart = mouse.frame - *shiftStart_;
        if (std::abs(fromStart.x()) > std::abs(fromStart.y()))
            move.setY(0);
        else
            move.setX(0);
    }
    // Each step moves by the difference from the previous mouse position.
    LastMouseX = mouse.frame.x();
    LastMouseY = mouse.frame.y();
    movePicture(*layer, move.x(), move.y());
}

void TADD_IMAGE_FORM::previewReleased(const PreviewMouse&)
{
    Dragging = false;
    // A later Shift drag chooses its axis afresh.
    shiftStart_.reset();
    if (draggingPicture_) endEdit();
    draggingPicture_ = false;
}

void TADD_IMAGE_FORM::nudgeSelected(int dx, int dy)
{
    TImageLayer* layer = selectedOfKind();
    if (!layer) return;
    EditStep step(this, QStringLiteral("Move picture"));
    movePicture(*layer, dx, dy);
}

// ---- Size ----

void TADD_IMAGE_FORM::sizeKnobPressed()
{
    Dragging = true;
    // One edit covers the whole drag, named for the knob that was pressed.
    beginEdit(sender() == TITLE_JD ? QStringLiteral("Tile gap") : QStringLiteral("Resize picture"));
}

void TADD_IMAGE_FORM::knobReleased()
{
    Dragging = false;
    endEdit();
}

void TADD_IMAGE_FORM::sizeKnobMoved(bool widthKnob, int wantedLeft)
{
    // Moves count only between a knob's press and release, and only while there is a layer.
    if (!Dragging || layers().Count() == 0) return;
    const bool locked = SIZE_LOCK->isChecked();
    // dragSizeKnob decides both knob positions, moving the pair together while the lock is down.
    const SizeKnobs knobs = dragSizeKnob({WIDTH_JD->x(), HEIGHT_JD->x()}, widthKnob, wantedLeft, locked);
    showSizeKnobs(knobs.width, knobs.height);
    TImageLayer* layer = selectedOfKind();
    if (!layer) return;
    TMyImage_LAYER& s = layer->Settings;
    // The selected key is updated too, but only when SelectedKey points inside Keys.
    TMyImage_LAYER* key = s.SelectedKey >= 0 && s.SelectedKey < int(layer->Keys.size())
                              ? &layer->Keys[size_t(s.SelectedKey)]
                              : nullptr;
    // With the lock down, both width and height are written whichever knob moved.
    if (widthKnob || locked) {
        s.WidthPercent = sizePercentFromKnob(knobs.width);
        Label15->setText(QString::number(s.WidthPercent));
        if (key) key->WidthPercent = s.WidthPercent;
    }
    if (!widthKnob || locked) {
        s.HeightPercent = sizePercentFromKnob(knobs.height);
        Label18->setText(QString::number(s.HeightPercent));
        if (key) key->HeightPercent = s.HeightPercent;
    }
    // With auto size on, the ratios are taken again from the new size before the final redraw.
    if (AutoSizeCheck->isChecked())
        recaptureAutoSize(*layer);
    else
        refreshPreview();
}

void TADD_IMAGE_FORM::tileGapKnobMoved(int wantedLeft)
{
    // Positions the gap knob does not accept are ignored and the knob stays put.
    if (!Dragging || !tileKnobAccepts(wantedLeft)) return;
    showTileGapKnob(wantedLeft);
    const int gap = tileGapFromKnob(wantedLeft);
    Label9->setText(QString::number(gap));
    // Written without an EditStep of its own; the edit opened in sizeKnobPressed covers it.
    if (TImageLayer* layer = selectedOfKind()) layer->Settings.TileGap = gap;
    refreshPreview();
}

// ---- Look ----

void TADD_IMAGE_FORM::TITLE_boxChange()
{
    TImageLayer* layer = selectedOfKind();
    if (updating() || !layer) return;
    const bool tile = TITLE_box->currentIndex() == 1;
    // Room is checked only when tiling is switched on for a layer that is not tiled yet.
    if (tile && !layer->Settings.Tile && !roomForTiling(layers(), layer)) {
        {
            // Blocked so that resetting the box does not run this handler again.
            const QSignalBlocker quiet(TITLE_box);
            TITLE_box->setCurrentIndex(0);
        }
        prompt(this, QStringLiteral("Tips"), tooManyTiledLayersMessage(), ButtonOk, PromptIcon::Warning);
        return;
    }
    EditStep step(this, QStringLiteral("Tile"));
    layer->Settings.Tile = tile;
    refreshPreview();
}

void TADD_IMAGE_FORM::Effect_boxChange()
{
    TImageLayer* layer = selectedOfKind();
    if (updating() || !layer) return;
    EditStep step(this, QStringLiteral("Blend mode"));
    // currentIndex() is −1 when the box is empty, which is stored as 0.
    layer->Settings.BlendMode = std::max(0, Effect_box->currentIndex());
    refreshPreview();
}

// The ratios relate the drawn size to the frame size and are stored whether auto size is on or
// off.
void TADD_IMAGE_FORM::applyAutoSize(TImageLayer& layer, bool on)
{
    TMyImage_LAYER& s = layer.Settings;
    s.AutoSize = on;
    const AutoRatios ratios = autoRatios(s.DrawnWidth, s.DrawnHeight, frameSize());
    s.AutoWidthRatio = ratios.width;
    s.AutoHeightRatio = ratios.height;
}

void TADD_IMAGE_FORM::recaptureAutoSize(TImageLayer& layer)
{
    // Drawn once without AutoSize, the layer's drawn size is the one the knobs just set.
    applyAutoSize(layer, false);
    // The first redraw fixes the drawn size without auto size; the second uses the ratios taken
    // from it.
    refreshPreview();
    applyAutoSize(layer, true);
    refreshPreview();
}

void TADD_IMAGE_FORM::AutoSizeCheckClick()
{
    // Done before the guards, so the height knob follows the check box even with no image layer
    // selected.
    HEIGHT_JD->setEnabled(!AutoSizeCheck->isChecked());
    TImageLayer* layer = selectedOfKind();
    if (updating() || !layer) return;
    EditStep step(this, QStringLiteral("Auto size"));
    applyAutoSize(*layer, AutoSizeCheck->isChecked());
    refreshPreview();
}

void TADD_IMAGE_FORM::KEEPLOOPClick()
{
    TImageLayer* layer = selectedOfKind();
    if (updating() || !layer) return;
    EditStep step(this, QStringLiteral("Keep looping"));
    layer->KeepLooping = KEEPLOOP->isChecked();
    refreshPreview();
}

}  // namespace qv
