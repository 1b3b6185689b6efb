// The effect window: the selected file before and after the effects, the nine effect buttons
// with one value knob, the flips, and playback of the file.
#pragma once

#include "core/Effects.h"
#include "core/PreviewSource.h"
#include "engine/EngineApi.h"
#include "widgets/ClickPicture.h"
#include "widgets/DragKnob.h"
#include "widgets/PictureBox.h"

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace qv {

class Project;

// Value knob positions (left edge) and the values they stand for.
constexpr int kValueKnobMin = 108, kValueKnobMax = 524, kValueKnobCentre = 316;
int effectValueFromKnob(int kind, int left);
int knobFromEffectValue(int kind, int value);
int restingKnob(int kind);  // where the knob sits for value 0

// Position knob range and the start of its bar.
constexpr int kPositionKnobMin = 37, kPositionKnobMax = 607, kPositionBarLeft = 38;

class Teffect_form : public QDialog {
    Q_OBJECT
public:
    // Opens the texture video with a decoder of engine; when that fails, tells the user and
    // closes itself half a second later. The values are the project's: taken from it when the
    // window shows and set into it at every change, so the batch and the preview draw them.
    // The window's own preview is decoded and drawn on a thread of its preview source.
    Teffect_form(IEngine& engine, Project& project, QWidget* parent = nullptr,
                 const std::string& texturePath = defaultOldFilmTexturePath());
    ~Teffect_form() override;

    // The file selected in the media list.
    void setPreviewFile(const QString& fileName);
    const QString& previewFile() const { return previewFile_; }

    int currentEffect() const { return current_; }
    const EffectSettings& settings() const { return settings_; }
    // What decodes and draws the preview; for tests that wait for it or look at its scratch
    // lines and texture (both safe from any thread).
    const PreviewSource& previewSource() const { return *source_; }
    const VideoEffects& previewEffects() const;

    PictureBox* const sourcePicture;   // "Image32": the frame as decoded
    PictureBox* const effectPicture;   // "Image": the frame after the effects
    QPushButton* const playButton;     // "Play_Button"
    QPushButton* const pauseButton;    // "Pause_Button"
    QPushButton* const stopButton;     // "Stop_Button"
    DragKnob* const positionKnob;      // "JD_Button"
    QWidget* const positionBar;        // "JD_WIDTH"
    QPushButton* effectButtons[9];     // "YCLButton0".."YCLButton8", Tag = effect kind
    DragKnob* const valueKnob;         // "EJD_BUTTON"
    QLabel* const valueLabel;          // "Label1"
    ClickPicture* const mirrorOff;     // "Image_sp1"
    ClickPicture* const mirrorOn;      // "Image_sp2"
    ClickPicture* const upsideDownOff; // "Image_cz1"
    ClickPicture* const upsideDownOn;  // "Image_cz2"
    QPushButton* const resetButton;    // "RESET_BUTTON"
    QPushButton* const resetAllButton; // "RESETALL_BUTTON"
    QPushButton* const okButton;       // "OK_BUTTON"
    QPushButton* const cancelButton;   // "CANCEL_BUTTON"
    QTimer* const playTimer;           // "PLAY_Timer", 30 ms
    QTimer* const openErrorTimer;      // "Timer2", 500 ms

public slots:
    void done(int result) override;
    // One tick of the play timer: asks for the next picture unless one is still on its way.
    void playTick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct PreviewDrawing;

    void buildControls();
    void connectControls();
    void activate();
    void play();
    void pause();
    void stop();
    void effectButtonClicked();
    void reset();
    void resetAll();
    void cancel();
    void setFlips(int horizontal, int vertical);
    void showOpenError();
    void valueKnobDragged(int wantedLeft);
    void positionKnobDragged(int wantedLeft);
    void pauseForDrag();
    void resumeAfterDrag();

    void selectEffect(int kind);
    void showFlips();
    void setPositionKnob(int left);
    void setValueKnob(int left);
    void valuesChanged();
    void redrawEffects();
    PreviewSource::PictureStep drawingStep() const;
    void pictureArrived(PreviewSource::Request request, bool ok);
    void showPictures();

    Project& project_;
    EffectSettings settings_;
    EffectSettings backup_;
    int current_ = EffectLightness;
    QString previewFile_;
    bool resumeAfterDrag_ = false;
    // What the drawing thread is told to do once: remake the scratch lines, rewind the texture.
    uint64_t linesOrder_ = 0;
    int linesCount_ = 0;
    uint64_t rewindOrder_ = 0;
    std::shared_ptr<PreviewDrawing> drawing_;  // used on the source's thread only
    std::unique_ptr<PreviewSource> source_;
};

}  // namespace qv
