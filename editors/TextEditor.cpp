/*
 * Builds the text watermark editor's controls in the frame's kind area and turns their signals
 * into edits of the selected text layer. Most handlers return early while Updating is set or no
 * text layer is selected. They wrap their write in an edit step (EditStep, or beginEdit/endEdit
 * around a drag) and then refresh the preview. When code sets the controls itself, it sets
 * Updating and restores its earlier value, so the handlers those changes trigger write nothing.
 * The style dialog reaches this form only through host callbacks, and preview mouse moves shift
 * the text in whole frame pixels, stored as percent.
 */
#include "editors/TextEditor.h"

#include "editors/TextStyleDialog.h"
#include "editors/TiledLayers.h"
#include "layers/LayerLimits.h"
#include "layers/LayerList.h"
#include "layers/TextLayerGeometry.h"
#include "platform/PromptService.h"
#include "platform/Settings.h"
#include "widgets/DragKnob.h"
#include "widgets/PictureBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace qv {
namespace {

// The order matters: an item's index is the record's ScrollDirection (0 Horizontal, 1 Vertical),
// both when a layer is shown and through scrollDirectionFromText.
const QStringList kScrollDirections{QStringLiteral("Horizontal"), QStringLiteral("Vertical")};

// A preset button's picture: a frame with a dot where the text goes.
QIcon presetIcon(int button)
{
    QPixmap pm(18, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 200, 210), 1));
    p.drawRect(QRectF(1.5, 1.5, 15, 15));
    // Buttons 1..9 fill a 3×3 grid row by row; button 6, for example, gives column 2 and row 1, so
    // the dot sits at (13.5, 9) inside the 15-pixel frame.
    const int column = (button - 1) % 3, row = (button - 1) / 3;
    p.setBrush(QColor(240, 138, 36));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(4.5 + column * 4.5, 4.5 + row * 4.5), 2.2, 2.2);
    return QIcon(pm);
}

// Sets the object name and geometry and returns the same pointer with its own type, so creating,
// naming and placing a control fit in one expression.
template <class W>
W* named(W* widget, const char* name, QRect geometry)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

QToolButton* textButton(QWidget* form, const char* name, const QString& text, QRect geometry,
                        const QString& hint)
{
    auto* b = named(new QToolButton(form), name, geometry);
    b->setText(text);
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

QLabel* caption(QWidget* form, const QString& text, QRect geometry)
{
    auto* l = new QLabel(text, form);
    l->setGeometry(geometry);
    return l;
}

QSpinBox* spin(QWidget* form, const char* name, int lo, int hi, int value, QRect geometry)
{
    auto* s = named(new QSpinBox(form), name, geometry);
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

QDoubleSpinBox* percentBox(QWidget* form, const char* name, double value, QRect geometry)
{
    auto* s = named(new QDoubleSpinBox(form), name, geometry);
    // The range reaches below 0 and above 100 up to limits::LargestPosition, so a position may lie
    // outside the frame's percent range.
    s->setRange(-limits::LargestPosition, limits::LargestPosition);
    s->setDecimals(2);
    s->setValue(value);
    return s;
}

QCheckBox* check(QWidget* form, const char* name, const QString& text, QRect geometry,
                 const QString& hint = {})
{
    auto* c = named(new QCheckBox(text, form), name, geometry);
    if (!hint.isEmpty()) c->setToolTip(hint);
    return c;
}

}  // namespace

void TextEditorControls::build(QWidget* form, QRect area)
{
    // Every control sits at fixed pixel offsets from the kind area's top left, inset by 4.
    const int x = area.left() + 4, y = area.top() + 4;
    Memo1 = named(new QPlainTextEdit(form), "Memo1", QRect(x, y, 182, 70));
    // Without wrapping, each visible line is one entry of the layer's Lines, since memoLines
    // splits only at line breaks.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setPlainText(QStringLiteral("NEW TEXT WATERMARK"));
    ADD_TEXT_BUTTON = textButton(form, "ADD_TEXT_BUTTON", QStringLiteral("Add"), QRect(x + 188, y, 62, 32),
                                 QStringLiteral("Add a text watermark"));
    Font_Button = textButton(form, "Font_Button", QStringLiteral("Font"), QRect(x + 188, y + 38, 62, 32),
                             QStringLiteral("Font and effects"));

    caption(form, QStringLiteral("X:="), QRect(x, y + 80, 24, 24));
    text_x = percentBox(form, "text_x", 10, QRect(x + 24, y + 80, 80, 24));
    caption(form, QStringLiteral("%"), QRect(x + 106, y + 80, 12, 24));
    caption(form, QStringLiteral("Y:="), QRect(x + 126, y + 80, 24, 24));
    text_y = percentBox(form, "text_y", 50, QRect(x + 150, y + 80, 80, 24));
    caption(form, QStringLiteral("%"), QRect(x + 232, y + 80, 12, 24));

    static const char* presetNames[9] = {"YCLButton1", "YCLButton2", "YCLButton3", "YCLButton4", "YCLButton5",
                                         "YCLButton6", "YCLButton7", "YCLButton8", "YCLButton9"};
    static const char* presetHints[9] = {"Top left", "Top centre", "Top right", "Middle left", "Centre",
                                         "Middle right", "Bottom left", "Bottom centre", "Bottom right"};
    // Button i+1 goes to column i % 3 and row i / 3 in 26-pixel steps, the same grid presetIcon
    // draws and presetPosition uses.
    for (int i = 0; i < 9; ++i) {
        auto* b = named(new QToolButton(form), presetNames[i],
                        QRect(x + (i % 3) * 26, y + 114 + (i / 3) * 26, 24, 24));
        b->setIcon(presetIcon(i + 1));
        b->setToolTip(QLatin1String(presetHints[i]));
        b->setFocusPolicy(Qt::StrongFocus);
        YCLButton[i] = b;
    }

    const int right = x + 88;
    TITLE_box = named(new QComboBox(form), "TITLE_box", QRect(right, y + 114, 100, 24));
    TITLE_box->addItems({QStringLiteral("General"), QStringLiteral("Tile")});
    caption(form, QStringLiteral("Gap:"), QRect(right, y + 144, 40, 18));
    auto* groove = new QWidget(form);
    // The groove and the knob use kTileKnobMin..kTileKnobMax as absolute x positions in the form,
    // because the knob's left edge is read back directly through tileGapFromKnob; the extra 10
    // covers the knob's own width at the right end.
    groove->setGeometry(kTileKnobMin, y + 151, kTileKnobMax - kTileKnobMin + 10, 4);
    groove->setAutoFillBackground(true);
    QPalette pal = groove->palette();
    pal.setColor(QPalette::Window, QColor(70, 70, 78));
    groove->setPalette(pal);
    TITLE_JD = named(new DragKnob(form), "TITLE_JD", QRect(kTileKnobMin, y + 144, 10, 18));
    TITLE_JD->setCursor(Qt::SizeHorCursor);
    TITLE_JD->setToolTip(QStringLiteral("Tile gap"));
    Label9 = named(new QLabel(QStringLiteral("100"), form), "Label9", QRect(kTileKnobMax + 12, y + 144, 26, 18));

    CheckBox14 = check(form, "CheckBox14", QStringLiteral("Enable Scrolling"), QRect(right, y + 170, 160, 22));
    caption(form, QStringLiteral("Length:"), QRect(x, y + 200, 50, 24));
    bsSkinSpinEdit1 = spin(form, "bsSkinSpinEdit1", 1, 10000, 200, QRect(x + 50, y + 200, 70, 24));
    SCROLL_HVBox = named(new QComboBox(form), "SCROLL_HVBox", QRect(x + 130, y + 200, 110, 24));
    // Editable without inserting: typed text stays in the edit field only, and text that names no
    // item becomes direction −1 in scrollSettingsChange.
    SCROLL_HVBox->setEditable(true);
    SCROLL_HVBox->setInsertPolicy(QComboBox::NoInsert);
    SCROLL_HVBox->addItems(kScrollDirections);
    caption(form, QStringLiteral("Speed:"), QRect(x, y + 230, 50, 24));
    bsSkinSpinEdit2 = spin(form, "bsSkinSpinEdit2", 1, 100, 50, QRect(x + 50, y + 230, 70, 24));
    // These three boxes have no caption; only their tooltips name them.
    CheckBox3 = check(form, "CheckBox3", {}, QRect(x + 136, y + 232, 20, 20), QStringLiteral("Loop"));
    checkbox1 = check(form, "checkbox1", {}, QRect(x + 166, y + 232, 20, 20), QStringLiteral("Fade in"));
    checkbox2 = check(form, "checkbox2", {}, QRect(x + 196, y + 232, 20, 20), QStringLiteral("Fade out"));
    // The auto size box spans the area's width less the 8 pixels of inset on both sides.
    AutoSizeCheck = check(form, "AutoSizeCheck", QStringLiteral("Auto text size to adapt each videos."),
                          QRect(x, y + 266, area.width() - 8, 22));
}

TADD_TEXT_Form::TADD_TEXT_Form(const EditorContext& context, QWidget* parent)
    : EditorFrameOf<TTextLayer>(context,
                                FrameNames{QStringLiteral("TADD_TEXT_Form"), QStringLiteral("Text Watermark"),
                                           QStringLiteral("TEXT_DISPLAY"), QStringLiteral("YCLButton10")},
                                parent)
{
    build(this, kindArea());
    // The editor's undo covers the text too, so the memo leaves the undo keys to the window.
    Memo1->setUndoRedoEnabled(false);
    // The filter is what lets the window's undo and redo shortcuts get past the memo; see
    // eventFilter.
    Memo1->installEventFilter(this);
    connectControls();
}

bool TADD_TEXT_Form::eventFilter(QObject* watched, QEvent* event)
{
    // Ignoring the ShortcutOverride and consuming it keeps the memo from claiming Undo, Redo or
    // Ctrl+Shift+Z as typed keys, so the key goes on to the window's shortcuts.
    if (watched == Memo1 && event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
            key->keyCombination() == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z)) {
            event->ignore();
            return true;
        }
    }
    return EditorFrameOf<TTextLayer>::eventFilter(watched, event);
}

void TADD_TEXT_Form::connectControls()
{
    connect(ADD_TEXT_BUTTON, &QToolButton::clicked, this, &TADD_TEXT_Form::ADD_TEXT_BUTTONClick);
    connect(Font_Button, &QToolButton::clicked, this, &TADD_TEXT_Form::Font_ButtonClick);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TADD_TEXT_Form::Memo1Change);
    connect(text_x, &QDoubleSpinBox::valueChanged, this, &TADD_TEXT_Form::text_xChange);
    // Both boxes share one handler because it writes X and Y together from the two boxes' current
    // values.
    connect(text_y, &QDoubleSpinBox::valueChanged, this, &TADD_TEXT_Form::text_xChange);
    for (int i = 0; i < 9; ++i)
        connect(YCLButton[i], &QToolButton::clicked, this, [this, i] { YCLButtonClick(i + 1); });
    connect(TITLE_box, &QComboBox::currentIndexChanged, this, &TADD_TEXT_Form::TITLE_boxChange);
    connect(TITLE_JD, &DragKnob::pressed, this, &TADD_TEXT_Form::TITLE_JDMouseDown);
    connect(TITLE_JD, &DragKnob::dragged, this, &TADD_TEXT_Form::TITLE_JDMouseMove);
    connect(TITLE_JD, &DragKnob::released, this, &TADD_TEXT_Form::TITLE_JDMouseUp);
    // Check boxes act on every change of their state, as the style dialog's toggling of the
    // auto size box relies on.
    connect(CheckBox14, &QCheckBox::toggled, this, &TADD_TEXT_Form::CheckBox14Click);
    connect(AutoSizeCheck, &QCheckBox::toggled, this, &TADD_TEXT_Form::AutoSizeCheckClick);
    connect(bsSkinSpinEdit1, &QSpinBox::valueChanged, this, &TADD_TEXT_Form::scrollSettingsChange);
    connect(bsSkinSpinEdit2, &QSpinBox::valueChanged, this, &TADD_TEXT_Form::scrollSettingsChange);
    connect(SCROLL_HVBox, &QComboBox::editTextChanged, this, &TADD_TEXT_Form::scrollSettingsChange);
    for (QCheckBox* box : {CheckBox3, checkbox1, checkbox2})
        connect(box, &QCheckBox::toggled, this, &TADD_TEXT_Form::scrollSettingsChange);
}

void TADD_TEXT_Form::setStyleDialog(TTEXT_setup_Form* dialog)
{
    style_ = dialog;
    // A null dialog only clears style_; newLayerStyle then falls back to TextStyleDefaults.
    if (!dialog) return;
    // The dialog gets callbacks into this form rather than the form itself; each captures this.
    TextStyleHost host;
    host.selectedTextLayer = [this] { return selectedOfKind(); };
    host.updating = [this] { return Updating; };
    host.refreshPreview = [this] { refreshPreview(); };
    host.repaintLayerList = [this] { repaintLayerList(); };
    host.autoSizeCheck = [this]() -> QAbstractButton* { return AutoSizeCheck; };
    host.memo = [this] { return Memo1; };
    host.beginEdit = [this](const QString& what) { beginEdit(what); };
    host.endEdit = [this] { endEdit(); };
    dialog->setHost(std::move(host));
}

QString TADD_TEXT_Form::scrollTipText()
{
    return QStringLiteral("After activated the \"Scrolling\" function, you will can not \n"
                          "use \"Tile\" and \"Distorted Text\" function.");
}

TextStyleDefaults TADD_TEXT_Form::newLayerStyle() const
{
    // style_ is a QPointer, so it reads null once the dialog is destroyed and new layers then take
    // the default style.
    return style_ ? style_->newLayerStyle() : TextStyleDefaults{};
}

// ---- the kind's part of the frame ----

void TADD_TEXT_Form::showKindValues(TLayer& layer, int fromKey)
{
    auto& text = as(layer);
    // For fromKey of zero or more only the position boxes are refreshed from that key's record;
    // the other controls change only for a negative fromKey, as in the showLayerValues(-1) call in
    // previewPressed.
    const TMyTEXT_LAYER& r = recordOf(text, fromKey);
    showPositionBoxes(r.X, r.Y);
    if (fromKey >= 0) return;
    Memo1->setPlainText(text.Lines.join(QLatin1Char('\n')));
    TITLE_box->setCurrentIndex(r.Tile ? 1 : 0);
    // The knob's left edge comes from the gap: gap 50 gives Round(36) + 639 = 675.
    TITLE_JD->move(tileKnobFromGap(r.TileGap), TITLE_JD->y());
    Label9->setText(QString::number(r.TileGap));
    CheckBox14->setChecked(r.Scroll);
    bsSkinSpinEdit1->setValue(int(std::lround(r.BandLength)));
    // A direction outside 0..1 clears the combo box's selection (index −1) instead of showing an
    // item.
    SCROLL_HVBox->setCurrentIndex(r.ScrollDirection >= 0 && r.ScrollDirection < 2 ? r.ScrollDirection : -1);
    bsSkinSpinEdit2->setValue(int(std::lround(r.ScrollSpeed)));
    CheckBox3->setChecked(r.ScrollLoop);
    checkbox1->setChecked(r.FadeIn);
    checkbox2->setChecked(r.FadeOut);
    AutoSizeCheck->setChecked(r.AutoSize);
    if (style_) style_->showLayer(text);
}

void TADD_TEXT_Form::showPositionBoxes(double x, double y)
{
    // Restoring the earlier value, rather than clearing it, keeps Updating set when the caller had
    // already set it.
    const bool was = Updating;
    Updating = true;
    // With Updating set, the valueChanged signals reach text_xChange but it returns without
    // writing.
    text_x->setValue(x);
    text_y->setValue(y);
    Updating = was;
}

void TADD_TEXT_Form::resetKindControls()
{
    // With no layer to show, the knob returns to its left end and the label to 0, which is gap 0.
    TITLE_JD->move(kTileKnobMin, TITLE_JD->y());
    Label9->setText(QStringLiteral("0"));
}

// ---- add, text, position ----

void TADD_TEXT_Form::ADD_TEXT_BUTTONClick()
{
    if (!roomForAnotherLayer()) return;
    // A generator seeded from the current time in milliseconds feeds newTextRecord's random X and
    // Y.
    QRandomGenerator random(quint32(QDateTime::currentMSecsSinceEpoch()));
    QStringList lines = memoLines(Memo1->toPlainText());
    // Only the new layer's lines are cut here; the memo keeps its full text.
    fitLayerText(lines);
    auto* layer = new TTextLayer(lines);
    layer->Settings = newTextRecord(newLayerStyle(), random);
    addLayer(layer, tr("Add text"));
}

void TADD_TEXT_Form::Memo1Change()
{
    if (Updating) return;
    QStringList lines = memoLines(Memo1->toPlainText());
    // When the text was cut, the memo is rewritten under Updating, so this handler does not run
    // again for that rewrite.
    if (fitLayerText(lines)) showMemo(lines);
    TTextLayer* layer = selectedOfKind();
    // An empty memo leaves the layer's lines unchanged, so this handler never gives a layer an
    // empty list of lines.
    if (lines.isEmpty() || !layer) return;
    {
        // The step's scope closes before the list repaint and the preview refresh, so only the
        // line change lies inside it.
        EditStep step(this, tr("Text"));
        layer->Lines = lines;
    }
    repaintLayerList();
    refreshPreview();
}

// The memo shows what the layer can hold; the caret stays at the end, where the text was cut.
void TADD_TEXT_Form::showMemo(const QStringList& lines)
{
    const bool was = Updating;
    Updating = true;
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    Memo1->moveCursor(QTextCursor::End);
    Updating = was;
}

void TADD_TEXT_Form::text_xChange()
{
    // Reading both boxes means a change to either one writes the pair.
    if (Updating || !selectedOfKind()) return;
    {
        EditStep step(this, tr("Position"));
        writeXYIntoSelectedKey(text_x->value(), text_y->value());
    }
    refreshPreview();
}

void TADD_TEXT_Form::YCLButtonClick(int button)
{
    TTextLayer* layer = selectedOfKind();
    if (Updating || !layer) return;
    const TMyTEXT_LAYER& s = layer->Settings;
    // BlockWidth, BlockHeight and LineHeight are the layer's stored measures; presetPosition fails
    // on an empty frame and then nothing moves.
    const QSize frame = frameSize();
    PresetPosition at;
    if (!presetPosition(button, {frame.width(), frame.height(), s.FontSize, s.BlockWidth, s.BlockHeight, s.LineHeight},
                        &at))
        return;
    // Both boxes' changes make one step.
    EditStep step(this, tr("Position"));
    // Setting the boxes outside Updating runs text_xChange twice: first with the new X and the old
    // Y, then with both new values.
    text_x->setValue(at.X);
    text_y->setValue(at.Y);
}

// ---- tile, scrolling, auto size ----

void TADD_TEXT_Form::TITLE_boxChange()
{
    TTextLayer* layer = selectedOfKind();
    if (Updating || !layer) return;
    // The choice is compared by text, so any item but "Tile" means off.
    const bool tile = TITLE_box->currentText() == QStringLiteral("Tile");
    // Only switching a layer that is not yet tiled to on needs room; switching off, or a layer
    // already tiled, is never refused.
    if (tile && !layer->Settings.Tile && !roomForTiling(layers(), layer)) {
        {
            // The blocker keeps the reset to General from re-entering this handler.
            const QSignalBlocker quiet(TITLE_box);
            TITLE_box->setCurrentIndex(0);
        }
        prompt(this, QStringLiteral("Tips"), tooManyTiledLayersMessage(), ButtonOk, PromptIcon::Warning);
        return;
    }
    {
        EditStep step(this, tr("Tile"));
        layer->Settings.Tile = tile;
    }
    refreshPreview();
}

void TADD_TEXT_Form::TITLE_JDMouseDown()
{
    // Dragging stays set for the whole drag, which makes nudgeSelected ignore arrow keys
    // meanwhile.
    Dragging = true;
    tileKnobDragging_ = true;
    // One edit spans the whole drag: the moves write TileGap directly and TITLE_JDMouseUp ends the
    // edit.
    beginEdit(tr("Tile gap"));
}

void TADD_TEXT_Form::TITLE_JDMouseMove(int wantedLeft)
{
    // Before a press, or with no layers at all, the knob does not move.
    if (!tileKnobDragging_ || layers().Count() == 0) return;
    // The knob stops at its ends, as the frame's sliders do, so a quick drag still reaches them.
    const int left = std::clamp(wantedLeft, kTileKnobMin, kTileKnobMax);
    if (!tileKnobAccepts(left)) return;
    TITLE_JD->move(left, TITLE_JD->y());
    TTextLayer* layer = selectedOfKind();
    if (!layer) return;
    // Example: a left edge of 675 gives Round(36 × 1.3889) = 50.
    layer->Settings.TileGap = tileGapFromKnob(left);
    Label9->setText(QString::number(layer->Settings.TileGap));
    refreshPreview();
}

void TADD_TEXT_Form::TITLE_JDMouseUp()
{
    // A release without a matching press neither clears Dragging nor ends an edit.
    if (!tileKnobDragging_) return;
    tileKnobDragging_ = false;
    Dragging = false;
    endEdit();
}

void TADD_TEXT_Form::CheckBox14Click()
{
    if (Updating) return;
    // The tip shows on ticking even with no text layer selected; only the write below needs one.
    if (CheckBox14->isChecked()) {
        const Settings settings;
        // The tip appears only while the stored flag reads "0"; storing "1" keeps it from
        // appearing again.
        if (settings.scrollTip() == QStringLiteral("0")) {
            prompt(this, QStringLiteral("Tips"), scrollTipText());
            settings.setScrollTip(QStringLiteral("1"));
        }
    }
    TTextLayer* layer = selectedOfKind();
    if (!layer) return;
    {
        EditStep step(this, tr("Scrolling"));
        layer->Settings.Scroll = CheckBox14->isChecked();
    }
    refreshPreview();
}

void TADD_TEXT_Form::scrollSettingsChange()
{
    TTextLayer* layer = selectedOfKind();
    if (Updating || !layer) return;
    {
        EditStep step(this, tr("Scrolling"));
        TMyTEXT_LAYER& s = layer->Settings;
        s.BandLength = bsSkinSpinEdit1->value();
        s.ScrollDirection = scrollDirectionFromText(SCROLL_HVBox->currentText(), kScrollDirections);
        s.ScrollSpeed = bsSkinSpinEdit2->value();
        s.ScrollLoop = CheckBox3->isChecked();
        s.FadeIn = checkbox1->isChecked();
        s.FadeOut = checkbox2->isChecked();
    }
    refreshPreview();
}

void TADD_TEXT_Form::AutoSizeCheckClick()
{
    TTextLayer* layer = selectedOfKind();
    if (Updating || !layer) return;
    {
        EditStep step(this, tr("Auto size"));
        layer->Settings.AutoSize = AutoSizeCheck->isChecked();
        // This runs on unticking as well as ticking; both times the ratios come from the current
        // FontSize and LineGap, and an empty frame leaves them as they were.
        applyAutoSizeRatios(layer->Settings, frameSize());
    }
    refreshPreview();
}

void TADD_TEXT_Form::Font_ButtonClick()
{
    // Playback is paused first because exec blocks in the modal dialog until it closes.
    if (PLAY_Timer->isActive()) Pause_ButtonClick();
    if (style_) style_->exec();
}

// ---- preview mouse and keys ----

bool TADD_TEXT_Form::hitsEligibleLayer(QPoint framePoint) const { return pickLayer(framePoint) >= 0; }

void TADD_TEXT_Form::previewPressed(const PreviewMouse& mouse)
{
    // Other buttons start nothing, so previewReleased later finds previewDragging_ clear and ends
    // no edit.
    if (mouse.button != Qt::LeftButton) return;
    Dragging = true;
    previewDragging_ = true;
    // The edit opens even when the press hits no layer; previewReleased closes it either way.
    beginEdit(tr("Move text"));
    const int hit = pickLayer(mouse.frame);
    // moveCursorShown_ records whether the press hit a layer; previewMoved moves the text only
    // when it did.
    moveCursorShown_ = hit >= 0;
    Display->setCursor(moveCursorShown_ ? Qt::SizeAllCursor : Qt::ArrowCursor);
    if (hit >= 0) {
        // The hit layer is selected and all its controls shown (fromKey −1) before the drag
        // begins.
        layers().SelectedLayer = hit;
        selectListEntry(hit);
        showLayerValues(-1);
        repaintLayerList();
    }
    // The press point is the base for the first drag delta.
    LastMouseX = mouse.frame.x();
    LastMouseY = mouse.frame.y();
}

void TADD_TEXT_Form::previewMoved(const PreviewMouse& mouse)
{
    // Without a drag, the mouse only switches the cursor: four-way over a layer that pickLayer
    // finds, the arrow elsewhere.
    if (!previewDragging_) {
        moveCursorShown_ = hitsEligibleLayer(mouse.frame);
        Display->setCursor(moveCursorShown_ ? Qt::SizeAllCursor : Qt::ArrowCursor);
        return;
    }
    if (moveCursorShown_ && selectedOfKind()) dragTextTo(mouse);
}

void TADD_TEXT_Form::dragTextTo(const PreviewMouse& mouse)
{
    TMyTEXT_LAYER& s = selectedOfKind()->Settings;
    const QSize frame = frameSize();
    // An empty frame would divide by zero below, so nothing moves.
    if (frame.isEmpty()) return;
    const double W = frame.width(), H = frame.height();
    const QPoint p = mouse.frame;
    double x = s.X, y = s.Y;
    // The stored position is first rounded to whole frame pixels and then the mouse delta is
    // added. Example: W 640 and X 10 give sx 64; moving from x 100 to 110 gives (110 + 64 − 100) /
    // 640 × 100 = 11.5625.
    const double sx = roundedInt(s.X / 100 * W), sy = roundedInt(s.Y / 100 * H);
    const double freeX = (p.x() + sx - LastMouseX) / W * 100;
    const double freeY = (p.y() + sy - LastMouseY) / H * 100;
    if (mouse.modifiers & Qt::ShiftModifier) {
        // The Shift anchor is set at the first Shift move and kept until release, so letting go of
        // Shift and pressing it again mid-drag keeps the same anchor.
        if (!ShiftDragStarted) {
            ShiftDragStart = p;
            ShiftDragStarted = true;
        }
        // Along the axis of the larger distance from where the Shift drag began.
        const QPoint along = shiftDragDelta(p.x() - ShiftDragStart.x(), p.y() - ShiftDragStart.y(), mouse.modifiers);
        // A delta with no vertical part moves X only, otherwise Y only; the other coordinate keeps
        // its recorded value.
        if (along.y() == 0) x = freeX;
        else y = freeY;
    } else {
        x = freeX;
        y = freeY;
    }
    // There is no EditStep here: the edit opened in previewPressed covers every move of the drag.
    writeXYIntoSelectedKey(x, y);
    showPositionBoxes(x, y);
    // The base moves to this point, so the next delta counts only the movement since this event.
    LastMouseX = p.x();
    LastMouseY = p.y();
    refreshPreview();
}

void TADD_TEXT_Form::previewReleased(const PreviewMouse& mouse)
{
    (void)mouse;
    // A release without a started drag leaves Dragging and the open edit alone.
    if (!previewDragging_) return;
    previewDragging_ = false;
    Dragging = false;
    // Clearing the flag lets the next Shift drag take a fresh anchor.
    ShiftDragStarted = false;
    endEdit();
}

void TADD_TEXT_Form::nudgeSelected(int dx, int dy)
{
    TTextLayer* layer = selectedOfKind();
    const QSize frame = frameSize();
    // Arrow nudges are refused during a drag, so they never land inside the drag's open edit.
    if (!layer || frame.isEmpty() || Dragging) return;
    const TMyTEXT_LAYER& s = layer->Settings;
    const double W = frame.width(), H = frame.height();
    // One pixel per step: with W 640 and X 10, dx 1 gives (64 + 1) / 640 × 100 = 10.15625.
    const double x = (roundedInt(s.X / 100 * W) + dx) / W * 100;
    const double y = (roundedInt(s.Y / 100 * H) + dy) / H * 100;
    {
        EditStep step(this, tr("Move text"));
        writeXYIntoSelectedKey(x, y);
    }
    // The boxes are updated after the step and under Updating, so text_xChange does not write a
    // second time.
    showPositionBoxes(x, y);
    refreshPreview();
}

}  // namespace qv
