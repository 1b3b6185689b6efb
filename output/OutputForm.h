// The output window: where and in which format the watermarked copies are written, and the
// batch's progress.
#pragma once

#include "core/BatchRun.h"
#include "core/BatchSession.h"
#include "core/FileClaim.h"
#include "core/OptionBuilder.h"
#include "platform/Settings.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;

namespace qv {

// The folder browser of the output window (the snapshot commands use it too): create and
// delete from its context menu, hidden folders shown.
class FolderBrowseDialog : public QObject {
    Q_OBJECT
public:
    using Chooser = std::function<QString(QWidget* parent, const QString& start)>;
    explicit FolderBrowseDialog(QObject* parent);
    // The chosen folder, or an empty text when the user cancelled.
    QString execute(QWidget* parent, const QString& start) const;
    // Tests answer in place of the user.
    void setChooser(Chooser chooser) { chooser_ = std::move(chooser); }

private:
    Chooser chooser_;
};

// What a batch needs from the main window; unset parts are skipped.
struct RunHost {
    TFFEncoder* encoder = nullptr;          // the main encoder
    IEngine* engine = nullptr;              // sweeps what killed runs left in the output folders
    EncoderQuery* encoders = nullptr;       // default encoders of the containers
    SilentTracks* silentTrack = nullptr;
    std::function<std::vector<TList_item>()> files;  // the FileList in list order
    std::function<bool()> layersEnabled;
    std::function<bool()> effectsSet;
    std::function<void()> clearLog;         // Memo1 emptied
    std::function<QString()> logText;       // Memo1
    std::function<void(const QString&)> appendLog;  // a line of our own into Memo1
    std::function<void()> clearLastOutputFile;
    std::function<void(bool paused)> pauseCaption;  // the tray item reads "Resume" when paused
    std::function<void()> minimiseToTray;
    std::function<void()> restoreFromTray;
    std::function<int()> afterDoneChoice;   // 0 "No Action" .. 5
};

class TOutPut_form : public QDialog {
    Q_OBJECT
public:
    explicit TOutPut_form(Settings settings, QWidget* parent = nullptr);

    // What BuildOutputOptions reads.
    OutputSettings settings() const;
    // One task's output options from the current settings. With "To New Folder" the folder
    // text gets its closing separator first. Names given since beginBatch() are never given
    // again, so two sources of the same name from different folders get two outputs.
    TOutputOptions buildTaskOptions(const TList_item& source, BuildEnvironment environment);
    void beginBatch()
    {
        batchNames_.clear();
        outputClaims_.releaseAll();
    }

    // "Current Clip [1/n]: " at the next activation.
    void setFileCount(int count) { fileCount_ = count; }
    bool activated() const { return activated_; }

    // Settings controls.
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QLineEdit* Edit1;
    QToolButton* openfolderbutton;
    QComboBox* ComboBox_format;
    QComboBox* cboFrameSize;
    QComboBox* VideoBitrate;
    QCheckBox* VBR_CHECK;
    QComboBox* Video_Encoder;
    QComboBox* grpFrameRate;
    QComboBox* grpAspectRatio;
    QComboBox* Norm;
    QComboBox* grpAudioChannels;
    QComboBox* Audio_Encoder;
    QComboBox* AudioBitrate;
    QComboBox* Audio_SampleRate;
    QComboBox* AudioVolume;
    QCheckBox* text_check;
    FolderBrowseDialog* FolderBrowseDlg1;

    // Progress and run controls.
    QProgressBar* Gauge;
    QProgressBar* Main_Gauge;
    QLabel* Label20;
    QLabel* ElapsedCaption;
    QLabel* Label16;
    QLabel* Label19;
    QPushButton* run_button;
    QPushButton* pause;
    QPushButton* YCLButton2;
    QPushButton* back_button;
    QTimer* Timer1;
    QTimer* Timer2;

    // The twelve setting boxes, profile first.
    QList<QComboBox*> settingBoxes() const;

    static QString vbrHint();

    // The batch's side: the main window hands in what a run needs.
    void setRunHost(RunHost host) { host_ = std::move(host); }
    const RunHost& runHost() const { return host_; }
    RunFlags& runFlags() { return runFlags_; }

    static QString stopQuestion();   // YCLButton2
    static QString closeQuestion();  // the close request

    // What the batch session reports, shown (the window only observes the session).
    void showProgress(const BatchProgress& progress);
    void showFileDone();
    void showBatchEnd();  // the bars full, the end timer started
    void showPaused(bool paused);
    void showStopped();

public slots:
    void run_buttonClick();
    void pauseClick();
    void YCLButton2Click();
    void back_buttonClick();
    void Timer1Timer();
    void Timer2Timer();
    void reject() override;  // Escape is a close request too

    void ComboBox_formatChange(int index);
    void RadioButtonClick();
    void openfolderbuttonClick();
    void VBR_CHECKClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    QWidget* buildDestination();
    QWidget* buildVideoBoxes();
    QWidget* buildAudioBoxes();
    QWidget* buildProgress();
    QComboBox* makeBox(const QString& name, const QStringList& items);
    void activateProgress();
    void activateSettings();
    void connectRunControls();
    bool closeRequest();
    bool setUpBatch();
    void showRunning();
    void setSettingsEnabled(bool enabled);

    Settings settings_;
    int fileCount_ = 1;
    bool activated_ = false;
    QSet<QString> batchNames_;
    // The batch's output names, claimed when chosen; unwritten ones given back when it ends.
    FileClaims outputClaims_;
    RunHost host_;
    RunFlags runFlags_;
    bool settingUp_ = false;
};

}  // namespace qv
