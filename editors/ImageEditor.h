// The image watermark editor TADD_IMAGE_FORM: picture layers over the editor frame. It adds the
// picture box and the gallery button, the add button, the size knobs with their lock, the place
// in percent with nine presets, tiling and its gap, the blend mode, automatic sizing and the
// looping of animated pictures. The arithmetic lives in ImageEditorRules.
#pragma once

#include "editors/EditorFrameOf.h"
#include "layers/ImageLayer.h"
#include "layers/WorkBitmap.h"
#include "platform/Settings.h"

#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QToolButton;

namespace qv {

class DragKnob;
class PictureBox;
class Twatermark_browse;

class TADD_IMAGE_FORM : public EditorFrameOf<TImageLayer> {
    Q_OBJECT
public:
    // gallery: the picture gallery, made after this window; settings: where "logo" is kept.
    TADD_IMAGE_FORM(const EditorContext& context, std::function<Twatermark_browse*()> gallery,
                    Settings settings = Settings(), QWidget* parent = nullptr);
    ~TADD_IMAGE_FORM() override;

    // The picture new layers take; remembered as "logo" once it has been read.
    QString PicturePath;
    WorkBitmap CurrentPicture;
    WorkBitmap CurrentMask;
    bool CurrentAnimated = false;

    PictureBox* PaintBox1;
    QToolButton* YCLButton10;  // the gallery
    QToolButton* ADD_TEXT_BUTTON;
    DragKnob* WIDTH_JD;
    QLabel* Label15;
    QLabel* Label16;
    DragKnob* HEIGHT_JD;
    QLabel* Label18;
    QLabel* Label17;
    QToolButton* SIZE_LOCK;
    QDoubleSpinBox* IMAGE_x;
    QDoubleSpinBox* IMAGE_y;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QToolButton* YCLButton[9];  // YCLButton1 … YCLButton9: rows top, middle, bottom
    QComboBox* TITLE_box;
    DragKnob* TITLE_JD;
    QLabel* Label9;
    QComboBox* Effect_box;
    QCheckBox* AutoSizeCheck;
    QCheckBox* KEEPLOOP;

    // Reads path as the chosen picture: the picture box shows it and "logo" remembers it. False,
    // changing nothing, when it is not a readable picture file.
    bool loadChosenPicture(const QString& path);

public slots:
    void ADD_TEXT_BUTTONClick();
    void YCLButton10Click();  // choose a picture in the gallery
    void presetClick(int button);  // 1..9
    void IMAGE_xChange();
    void IMAGE_yChange();
    void TITLE_boxChange();
    void Effect_boxChange();
    void AutoSizeCheckClick();
    void KEEPLOOPClick();

protected:
    int editorKind() const override { return KindImage; }
    void showKindValues(TLayer& layer, int fromKey) override;
    void resetKindControls() override;
    void previewPressed(const PreviewMouse& mouse) override;
    void previewMoved(const PreviewMouse& mouse) override;
    void previewReleased(const PreviewMouse& mouse) override;
    void nudgeSelected(int dx, int dy) override;
    void addClicked() override { ADD_TEXT_BUTTONClick(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildKindControls();
    void buildSizeControls();
    void buildPlaceControls();
    void buildLookControls();
    void connectKindControls();
    void showPicture();
    void showSizeKnobs(int widthLeft, int heightLeft);
    void showTileGapKnob(int left);
    void sizeKnobPressed();
    void sizeKnobMoved(bool widthKnob, int wantedLeft);
    void knobReleased();
    void tileGapKnobMoved(int wantedLeft);
    // AutoSize and the ratios from the layer's drawn size; recapture draws first so that the
    // ratios follow a size just changed.
    void applyAutoSize(TImageLayer& layer, bool on);
    void recaptureAutoSize(TImageLayer& layer);
    void movePicture(TImageLayer& layer, int dx, int dy);
    void positionChanged();

    std::function<Twatermark_browse*()> gallery_;
    Settings settings_;
    bool draggingPicture_ = false;     // the press picked a picture
    std::optional<QPoint> shiftStart_;  // where a Shift-drag began
};

}  // namespace qv
