// The text watermark editor TADD_TEXT_Form: adds text layers and sets their text, place,
// tiling, scrolling and auto size over the shared editor frame; the font and the effects are
// set in the text style dialog, opened from here.
#pragma once

#include "editors/EditorFrameOf.h"
#include "editors/TextEditorRules.h"
#include "layers/TextLayer.h"

#include <QPoint>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QSpinBox;
class QToolButton;

namespace qv {

class DragKnob;
class TTEXT_setup_Form;

// The editor's own controls, by their names, placed in the frame's kind area.
struct TextEditorControls {
    QPlainTextEdit* Memo1 = nullptr;
    QToolButton* ADD_TEXT_BUTTON = nullptr;
    QToolButton* Font_Button = nullptr;
    QDoubleSpinBox* text_x = nullptr;
    QDoubleSpinBox* text_y = nullptr;
    QToolButton* YCLButton[9] = {};  // YCLButton1 .. YCLButton9: top left .. bottom right
    QComboBox* TITLE_box = nullptr;
    DragKnob* TITLE_JD = nullptr;
    QLabel* Label9 = nullptr;
    QCheckBox* CheckBox14 = nullptr;  // Enable Scrolling
    QSpinBox* bsSkinSpinEdit1 = nullptr;  // band length
    QComboBox* SCROLL_HVBox = nullptr;
    QSpinBox* bsSkinSpinEdit2 = nullptr;  // scroll speed
    QCheckBox* CheckBox3 = nullptr;  // loop
    QCheckBox* checkbox1 = nullptr;  // fade in
    QCheckBox* checkbox2 = nullptr;  // fade out
    QCheckBox* AutoSizeCheck = nullptr;

    void build(QWidget* form, QRect area);
};

class TADD_TEXT_Form : public EditorFrameOf<TTextLayer>, public TextEditorControls {
    Q_OBJECT
public:
    explicit TADD_TEXT_Form(const EditorContext& context, QWidget* parent = nullptr);

    // The style dialog gives new layers their style and shows the selected layer's; without one
    // new layers take the dialog's starting values.
    void setStyleDialog(TTEXT_setup_Form* dialog);
    TTEXT_setup_Form* styleDialog() const { return style_; }

    // The message shown the first time scrolling is switched on.
    static QString scrollTipText();

    // Shift-constrained dragging in the preview.
    QPoint ShiftDragStart;
    bool ShiftDragStarted = false;

public slots:
    void ADD_TEXT_BUTTONClick();
    void Font_ButtonClick();
    void Memo1Change();
    void text_xChange();
    void YCLButtonClick(int button);  // 1..9
    void TITLE_boxChange();
    void CheckBox14Click();
    void scrollSettingsChange();
    void AutoSizeCheckClick();

protected:
    int editorKind() const override { return KindText; }
    void showKindValues(TLayer& layer, int fromKey) override;
    void resetKindControls() override;
    void previewPressed(const PreviewMouse& mouse) override;
    void previewMoved(const PreviewMouse& mouse) override;
    void previewReleased(const PreviewMouse& mouse) override;
    void nudgeSelected(int dx, int dy) override;
    void addClicked() override { ADD_TEXT_BUTTONClick(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectControls();
    TextStyleDefaults newLayerStyle() const;
    void showPositionBoxes(double x, double y);
    void showMemo(const QStringList& lines);
    bool hitsEligibleLayer(QPoint framePoint) const;
    void dragTextTo(const PreviewMouse& mouse);
    void TITLE_JDMouseDown();
    void TITLE_JDMouseMove(int wantedLeft);
    void TITLE_JDMouseUp();

    QPointer<TTEXT_setup_Form> style_;
    bool moveCursorShown_ = false;  // the preview shows the four-way move cursor
    bool previewDragging_ = false;  // a drag that began on the preview (one undo step)
    bool tileKnobDragging_ = false;
};

}  // namespace qv
