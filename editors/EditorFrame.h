// The frame the three watermark editors share: a preview of the selected file with the layers
// drawn on it, a small player, the key time line with its buttons, the minutes/seconds zoom, the
// layer list with its buttons, the opacity and rotate sliders, undo and redo. Each editor is a
// subclass that places its own controls in kindArea() and fills the kind's part below (see
// EditorFrameOf.h, which fills the record part for a layer class).
#pragma once

#include "core/Template.h"
#include "editors/EditorContext.h"

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTimer;
class QToolButton;
class QUndoStack;

namespace qv {

class DragKnob;
class EditorLayerList;
class PictureBox;
class PreviewSource;
class TLayer;
class TimelineView;

// A mouse event of the preview: where it is on the control and on the frame.
struct PreviewMouse {
    QPoint control;   // control pixels
    QPoint frame;     // frame pixels of the fitted picture (may lie outside the frame)
    Qt::MouseButton button = Qt::NoButton;  // the one that changed (press, release)
    Qt::MouseButtons buttons;               // held
    Qt::KeyboardModifiers modifiers;
};

// The values the shared sliders read and write in a layer's record or key.
struct SliderValues {
    int32_t Opacity = 0;  // 0..255
    int64_t Angle = 0;    // TurnAngle × turns
    int32_t TurnAngle = 0;
};

// Names that differ between the three editors.
struct FrameNames {
    QString objectName;   // "TADD_TEXT_Form"
    QString caption;      // "Text Watermark"
    QString display;      // "TEXT_DISPLAY"
    QString closeButton;  // "YCLButton10"
};

class EditorFrame : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 896;
    static constexpr int kHeight = 585;
    static constexpr int kListEntryHeight = 46;
    // Knob lefts of the opacity and rotate sliders; the position slider's are in
    // TimelineGeometry.h.
    static constexpr int kSliderMin = 551, kSliderMax = 711;

    EditorFrame(const EditorContext& context, const FrameNames& names, QWidget* parent = nullptr);
    ~EditorFrame() override;

    // Where a subclass places its own controls; the frame keeps out of it.
    static QRect kindArea() { return QRect(488, 24, 258, 318); }

    // Shared state (read by tests and subclasses).
    int64_t MediaDuration = 0;
    double TimelinePosition = 0;  // 1/50 s
    int CursorX = 10;
    bool Dragging = false;
    bool Updating = false;
    bool ResumeAfterDrag = false;
    bool CopyKeyOnDrag = false;
    int LastMouseX = 0, LastMouseY = 0;
    bool minutesMode() const;

    // Controls, by their names.
    PictureBox* Display;
    QToolButton* Play_Button;
    QToolButton* Pause_Button;
    QToolButton* Stop_Button;
    DragKnob* JD_Button;
    QWidget* JD_WIDTH;
    QComboBox* speed_box;
    QLabel* Label10;
    QLabel* Label13;
    QLabel* Label12;
    QToolButton* SEC_button;
    QToolButton* Min_BUTTON;
    QToolButton* ADD_KEY;
    QToolButton* DEL_KEY;
    QToolButton* PRV_KEY;
    QToolButton* NEXT_KEY;
    QScrollArea* ScrollBox1;
    TimelineView* TimeLine;
    EditorLayerList* layer_list;
    QToolButton* SpeedButton2;
    QToolButton* SpeedButton3;
    QToolButton* SpeedButton4;
    QToolButton* lock_1;
    QToolButton* lock_2;
    DragKnob* Opacity_JD;
    QLabel* Label5;
    DragKnob* Rotate_JD;
    QLabel* Label6;
    QSpinBox* ROTATE_X;
    QLabel* Label8;
    QLabel* Label19;
    QPushButton* CloseButton;
    QTimer* PLAY_Timer;
    QTimer* Timer1;
    QTimer* Timer2;

    // The preview's decoder thread (tests wait on it).
    PreviewSource& source() { return *source_; }
    QUndoStack& undoStack() { return *undo_; }
    bool freezeOthers() const;
    // The file could be opened and the editor is working on it.
    bool opened() const { return opened_; }

public slots:
    void done(int result) override;

    // Handlers, named after control and event.
    void Play_ButtonClick();
    void Pause_ButtonClick();
    void Stop_ButtonClick();
    void speed_boxChange();
    void ADD_KEYClick();
    void DEL_KEYClick();
    void NEXT_KEYClick();
    void PRV_KEYClick();
    void Min_BUTTONClick();
    void SEC_buttonClick();
    void SpeedButton2Click();  // Delete
    void SpeedButton3Click();  // Move up
    void SpeedButton4Click();  // Move down
    void lock_1Click();
    void lock_2Click();
    void ROTATE_XChange();
    void undo();
    void redo();

protected:
    // ---- The kind's part ----
    virtual int editorKind() const = 0;  // KindText, KindImage or KindShape
    // Records: key −1 is the layer's own record (Settings).
    virtual int keyCount(const TLayer& layer) const = 0;
    virtual int64_t keyTime(const TLayer& layer, int key) const = 0;
    virtual void setKeyTime(TLayer& layer, int key, int64_t timeUs) = 0;
    virtual int selectedKey(const TLayer& layer) const = 0;
    virtual void setSelectedKey(TLayer& layer, int key) = 0;
    virtual SliderValues sliderValues(const TLayer& layer, int key) const = 0;
    virtual void setSliderValues(TLayer& layer, int key, const SliderValues& values) = 0;
    virtual void setPosition(TLayer& layer, int key, double x, double y) = 0;  // X/Y, percent
    virtual void sortKeys(TLayer& layer) = 0;      // ascending by KeyTime, stable
    virtual void deleteKey(TLayer& layer, int key) = 0;
    // Whether the preview can pick the layer at a frame point (Enabled and kind are checked by
    // the frame): not tiled, and the point on it.
    virtual bool pickable(const TLayer& layer, QPoint framePoint) const = 0;
    // The kind's own controls from the layer (fromKey −1) or a key; Updating is set.
    virtual void showKindValues(TLayer& layer, int fromKey) { (void)layer, (void)fromKey; }
    // Opening has reset the frame: the kind resets its own knobs (Updating is set).
    virtual void resetKindControls() {}
    virtual void previewPressed(const PreviewMouse& mouse) { (void)mouse; }
    virtual void previewMoved(const PreviewMouse& mouse) { (void)mouse; }
    virtual void previewReleased(const PreviewMouse& mouse) { (void)mouse; }
    // Arrow keys on the preview: move the selected layer by frame pixels.
    virtual void nudgeSelected(int dx, int dy) { (void)dx, (void)dy; }
    // The kind's add button (the subclass's own control) may route here.
    virtual void addClicked() {}
    virtual void editorClosing() {}

    // ---- Services for the kind ----
    LayerList& layers() const;
    const EditorContext& context() const { return context_; }
    // The selected layer when it is of the editor's kind, else nullptr.
    TLayer* selectedLayerOfKind() const;
    bool updating() const { return Updating; }
    // The decoded picture with every enabled layer drawn at previewTime(), into the preview.
    void refreshPreview();
    // Recomputes the key selection (SelectedKey, key buttons) and repaints the time line.
    void repaintTimeline();
    void repaintLayerList();
    // Round(20,000 × TimelinePosition) µs.
    int64_t previewTime() const;
    QPoint controlToFrame(QPoint controlPoint) const;
    QPoint frameToControl(QPoint framePoint) const;
    QSize frameSize() const;  // of PreviewFrame; empty before a picture
    // The first layer from index 0 that is Enabled, of the kind and pickable at the point (only
    // the selected one while others are frozen); −1 when none.
    int pickLayer(QPoint framePoint) const;
    // With Shift a drag keeps to the axis of the larger distance.
    static QPoint shiftDragDelta(int dx, int dy, Qt::KeyboardModifiers modifiers);
    // X/Y into the selected layer's record and, when a key is selected, into that key.
    void writeXYIntoSelectedKey(double x, double y);
    // The shared sliders and the kind's controls from the selected layer (fromKey −1) or a key.
    void showLayerValues(int fromKey = -1);
    // Whether the template can take one more layer; when not, tells the user why.
    bool roomForAnotherLayer();
    // Puts a new layer on top, selects it and its list entry; one undo step.
    void addLayer(TLayer* layer, const QString& what);
    // The layer list's selection follows SelectedLayer (after adding, deleting, moving).
    void selectListEntry(int index);

    // Undo steps. Wrap every change: beginEdit/endEdit around a drag (nested calls join the
    // outer step), EditStep around a single change. A step that changed nothing is not kept.
    // Undo and redo rebuild the layers from records: hold no TLayer* across events, ask
    // selectedLayerOfKind() again.
    void beginEdit(const QString& what);
    void endEdit();
    class EditStep {
    public:
        EditStep(EditorFrame* frame, const QString& what) : frame_(frame) { frame_->beginEdit(what); }
        ~EditStep() { frame_->endEdit(); }
        EditStep(const EditStep&) = delete;
        EditStep& operator=(const EditStep&) = delete;

    private:
        EditorFrame* frame_;
    };

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TimelineView;
    friend class EditorLayerList;
    struct LayersState {
        std::vector<TemplateLayer> layers;
        int selected = -1;
    };
    class UndoCommand;

    void buildControls();
    void buildPlayerControls();
    void buildTimelineControls();
    void buildLayerControls();
    void buildSliders();
    void connectControls();
    void FormActivate();
    void Timer1Timer();
    void Timer2Timer();
    void PLAY_TimerTimer();
    void pictureArrived(int request, bool ok);
    void requestSeek(int64_t timeUs, bool exact);
    void showPosition(int64_t timeUs, bool moveKnob = true);
    void setKnob(int left);
    void setCursorX(int x);
    void autoScroll();
    void pauseForDrag();
    void resumeAfterDragEnds();
    void updateZoomButtons();
    void applyZoom(bool minutes);
    void rebuildLayerList();
    void listEntrySelected(int row);
    void toggleVisibility(int index);
    bool selectedIsOfKind() const;
    void setSliderKnob(DragKnob* knob, int left);
    void slidersToLayer();
    void writeSliders(TLayer& layer, const std::function<void(SliderValues&)>& change);
    void opacityMoved(int wantedLeft);
    void rotateMoved(int wantedLeft);
    void sliderPressed();
    void sliderReleased();
    void jdPressed();
    void jdMoved(int wantedLeft);
    void jdReleased();
    int timelineWidth() const;
    // Time line mouse, in time line pixels.
    void timelinePressed(QPoint at, Qt::KeyboardModifiers modifiers, int forcedKey = -1);
    void timelineMoved(QPoint at);
    void timelineReleased();
    void timelineHover(QPoint at);
    bool onCursorHandle(QPoint at) const;
    int keyUnder(QPoint at) const;  // last key whose box holds the point, −1 when none
    void clickKey(int key);
    void moveCursorBy(int dx);
    void seekToCursor();
    void settleSeek();
    LayersState captureState() const;
    void restoreState(const LayersState& state);
    void previewMouse(QEvent* event);

    EditorContext context_;
    FrameNames names_;
    std::unique_ptr<EditorZoom> ownZoom_;
    EditorZoom* zoom_ = nullptr;
    std::unique_ptr<PreviewSource> source_;
    QUndoStack* undo_ = nullptr;
    QTimer* settleTimer_ = nullptr;  // the exact picture once the mouse rests
    int editDepth_ = 0;
    QString editWhat_;
    std::unique_ptr<LayersState> editBefore_;
    bool opened_ = false;
    bool timelineHandDrag_ = false;   // the drag grabbed a key (hand cursor)
    bool timelineCursorDrag_ = false; // the drag grabbed the cursor handle
    bool jdDragging_ = false;
    int64_t pendingExactTime_ = -1;
    bool closingFromTimer_ = false;
};

}  // namespace qv
