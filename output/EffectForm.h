// The effect window: the selected file before and after the effects, the nine effect buttons
// with one value knob, the flips, and playback of the file.
#pragma once

#include "core/Effects.h"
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
    // closes itself half a second later. effects is the window's own preview drawing (its
    // values, texture and scratch lines): it is only ever used on this window's thread.
    Teffect_form(IEngine& engine, VideoEffects& effects, QWidget* parent = nullptr,
                 const std::string& texturePath = defaultOldFilmTexturePath());
    // The program's window: a preview drawing of its own, the values taken from the project
    // when it shows and set into it at every change, so the batch and the preview draw them.
    Teffect_form(IEngine& engine, Project& project, QWidget* parent = nullptr,
                 const std::string& texturePath = defaultOldFilmTexturePath());
    ~Teffect_form() override;

    // The file selected in the media list, and the decoder to read it with (the main window's;
    // without one the window makes its own).
    void setPreviewFile(const QString& fileName);
    const QString& previewFile() const { return previewFile_; }
    void setPreviewDecoder(TFFDecoder* decoder);

    int currentEffect() const { return current_; }

    PictureBox* Image32;
    PictureBox* Image;
    QPushButton* Play_Button;
    QPushButton* Pause_Button;
    QPushButton* Stop_Button;
    DragKnob* JD_Button;
    QWidget* JD_WIDTH;
    QPushButton* YCLButton[9];
    DragKnob* EJD_BUTTON;
    QLabel* Label1;
    ClickPicture* Image_sp1;
    ClickPicture* Image_sp2;
    ClickPicture* Image_cz1;
    ClickPicture* Image_cz2;
    QPushButton* RESET_BUTTON;
    QPushButton* RESETALL_BUTTON;
    QPushButton* OK_BUTTON;
    QPushButton* CANCEL_BUTTON;
    QTimer* PLAY_Timer;
    QTimer* Timer2;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;

private slots:
    void FormActivate();
    void Play_ButtonClick();
    void Pause_ButtonClick();
    void Stop_ButtonClick();
    void YCLButtonClick();
    void RESET_BUTTONClick();
    void RESETALL_BUTTONClick();
    void OK_BUTTONClick();
    void CANCEL_BUTTONClick();
    void Image_sp1Click();
    void Image_sp2Click();
    void Image_cz1Click();
    void Image_cz2Click();
    void PLAY_TimerTimer();
    void Timer2Timer();
    void EJD_BUTTONMouseDown();
    void EJD_BUTTONMouseMove(int wantedLeft);
    void EJD_BUTTONMouseUp();
    void JD_ButtonMouseDown();
    void JD_ButtonMouseMove(int wantedLeft);
    void JD_ButtonMouseUp();

private:
    void buildControls();
    void selectEffect(int kind);
    void showFlips();
    void setPositionKnob(int left);
    void setValueKnob(int left);
    bool decodeIntoFrame();
    bool seekAndDecode(int64_t timeUs);
    void refreshPictures();
    void pauseForDrag();
    void resumeAfterDrag();
    TFFDecoder* decoder();
    void valuesChanged();

    IEngine& engine_;
    VideoEffects ownEffects_;  // the program's window draws its preview with these
    VideoEffects& effects_;
    Project* project_ = nullptr;
    EffectSettings backup_;
    int current_ = EffectLightness;
    QString previewFile_;
    TFFDecoder* previewDecoder_ = nullptr;
    std::unique_ptr<TFFDecoder> ownDecoder_;
    FrameBuffer frameBuffer_;
    QImage frame_;
    bool resumeAfterDrag_ = false;
};

}  // namespace qv
