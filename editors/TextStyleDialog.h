// The text style dialog TTEXT_setup_Form: face, size, bold, italic, colour, alignment, spacing,
// scale, shadow, outline and arc text of the text layer selected in the text editor. Every change
// goes straight into that layer; Cancel puts back what the dialog showed when it was opened. Its
// controls also give new text layers their colour, face, size and line spacing.
#pragma once

#include "layers/TextLayer.h"

#include <QDialog>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QSpinBox;
class QToolButton;
class QPushButton;

namespace qv {

class ColourSwatch;
struct TextStyleDefaults;
struct TMyTEXT_LAYER;

// What the dialog needs of the text editor, which fills it in. Unset hooks do nothing.
struct TextStyleHost {
    // The layer of the layer list's selected entry when it is a text layer, else nullptr.
    std::function<TTextLayer*()> selectedTextLayer;
    std::function<bool()> updating;  // the editor's Updating
    std::function<void()> refreshPreview;
    std::function<void()> repaintLayerList;     // after Cancel put the text back
    std::function<QAbstractButton*()> autoSizeCheck;  // the editor's AutoSizeCheck
    std::function<QPlainTextEdit*()> memo;            // the editor's Memo1
    // One undo step around each change. A change made inside may open its own pair (the auto
    // size box's click, the memo's change): the outermost pair is the step.
    std::function<void(const QString& what)> beginEdit;
    std::function<void()> endEdit;
};

class TTEXT_setup_Form : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 338;
    static constexpr int kClientHeight = 407;
    // The spin edits' ranges that are the dialog's own choice; the others are the largest
    // values a layer takes (layers/LayerLimits.h), so that every value set here is one a
    // template keeps.
    static constexpr int kLargestScale = 500;
    static constexpr int kLargestArcRadius = 10000;
    static constexpr int kLargestArcAngle = 359;

    explicit TTEXT_setup_Form(QWidget* parent = nullptr);
    ~TTEXT_setup_Form() override;

    void setHost(TextStyleHost host) { host_ = std::move(host); }

    // The values new text layers take (the text editor's Add).
    TextStyleDefaults newLayerStyle() const;
    int32_t textColour() const;
    int32_t fillColour() const;
    QString fontFace() const;
    QString sizeText() const;
    int lineGap() const;
    // A size text as a whole number; fallback when it is not one (the dialog uses 20, Add 18).
    static int sizeFromText(const QString& text, int fallback);

    // Showing a layer: the controls take the layer's values; no handler acts meanwhile.
    void showLayer(const TTextLayer& layer);
    // Every control's value written into a record (the text itself is the memo's).
    void writeControlsInto(TMyTEXT_LAYER& record) const;

    // Controls, named as the window's objects.
    QToolButton* checkbox16;  // bold
    QToolButton* CheckBox9;   // italic
    QToolButton* SpeedButton5;  // align left
    QToolButton* SpeedButton6;  // align centre
    QToolButton* SpeedButton7;  // align right
    QToolButton* SpeedButton8;  // "©"
    QToolButton* SpeedButton1;  // "®"
    QToolButton* SpeedButton2;  // "™"
    QComboBox* font_list1;
    QComboBox* fontsizeBox;
    ColourSwatch* Shape12;  // text colour
    QSpinBox* bsSkinSpinEdit1;  // character spacing
    QSpinBox* LabeledEdit1;     // line gap
    QSpinBox* Scale_w;
    QSpinBox* Scale_h;
    QCheckBox* CheckBox14;  // shadow
    QSpinBox* edit2;        // shadow offset
    ColourSwatch* Shape43;  // shadow colour
    QCheckBox* TEXTStroke;  // outline
    QSpinBox* bsSkinSpinEdit2;  // outline width
    QCheckBox* CheckBox2;   // outline fill
    ColourSwatch* Shape1;   // fill colour
    QCheckBox* TEXT3D;      // arc text
    QSpinBox* circle_box1;
    QSpinBox* circle_box2;
    QSpinBox* circle_box3;
    QSpinBox* circle_box4;
    QPushButton* ADD_TEXT_BUTTON;  // OK
    QPushButton* YCLButton1;       // Cancel

public slots:
    void ADD_TEXT_BUTTONClick();
    void YCLButton1Click();
    // Escape cancels like the Cancel button.
    void reject() override { YCLButton1Click(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Everything Cancel puts back.
    struct StyleSnapshot {
        QString memoText;
        QStringList lines;
        TMyTEXT_LAYER controls;  // what the boxes showed, as they write it
        QString sizeText;        // the size box as typed, number or not
        // The selected layer's own record: the boxes cannot show every value a template holds,
        // and the auto size ratios follow the size without a box of their own.
        const TTextLayer* layer = nullptr;
        std::optional<TMyTEXT_LAYER> record;
    };
    enum class Then { Refresh, AutoSizeRefresh };

    void createControls();
    void layoutControls();
    void connectHandlers();
    QSpinBox* spin(const char* name, int low, int high, int value, int step = 1);
    QToolButton* toggle(const char* name, const QString& text, const QString& tip);

    bool acting() const;
    TTextLayer* selectedLayer() const;
    // One change of a control: an undo step that writes into the selected layer, then refreshes.
    void change(const QString& what, const std::function<void(TMyTEXT_LAYER&)>& write, Then then);
    void refresh(Then then);
    void beginStep(const QString& what);
    void endStep();

    void alignClicked(int which);
    void outlineToggled(bool on);
    void arcToggled(bool on);
    void swatchReleased(ColourSwatch* swatch, Qt::MouseButton button);
    // The swatches show record colours, which stay as they are (system colour codes included).
    int32_t swatchColour(const ColourSwatch* swatch) const;
    void setSwatchColour(ColourSwatch* swatch, int32_t colour);
    void appendSymbol(const QString& symbol);
    void setFace(const QString& face);

    void showRecord(const TMyTEXT_LAYER& s);
    StyleSnapshot takeSnapshot() const;
    void putBack(const StyleSnapshot& s);

    QButtonGroup* alignGroup_;
    TextStyleHost host_;
    StyleSnapshot snapshot_;
    int32_t textColour_, shadowColour_, fillColour_;
    bool quiet_ = false;  // controls are being set from a layer or a snapshot
    int stepDepth_ = 0;
};

}  // namespace qv
