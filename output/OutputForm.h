// The output window: where and in which format the watermarked copies are written, and the
// batch's progress.
#pragma once

#include "core/BatchRun.h"
#include "core/BatchSession.h"
#include "core/OptionBuilder.h"
#include "platform/Settings.h"

#include <QDialog>
#include <QPointer>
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

// What the output window asks of the program around it during a batch; unset parts are skipped.
struct RunHost {
    std::function<std::vector<TList_item>()> files;  // the FileList in list order
    std::function<void()> clearLog;         // the engine log emptied at each start click
    std::function<void()> minimiseToTray;
    std::function<void()> restoreFromTray;
    std::function<int()> afterDoneChoice;   // 0 "No Action" .. 5
};

class TOutPut_form : public QDialog {
    Q_OBJECT
public:
    // session: the batch the window starts and shows; without one the start button does nothing.
    explicit TOutPut_form(Settings settings, BatchSession* session = nullptr, QWidget* parent = nullptr);

    // What BuildOutputOptions reads.
    OutputSettings settings() const;
    // "Current Clip [1/n]: " at the next activation.
    void setFileCount(int count) { fileCount_ = count; }
    bool activated() const { return activated_; }

    // Settings controls; each keeps its own object name (set where it is made).
    QRadioButton* originalFoldersRadio;
    QRadioButton* newFolderRadio;
    QLineEdit* folderEdit;
    QToolButton* browseFolderButton;
    QComboBox* profileBox;
    QComboBox* frameSizeBox;
    QComboBox* videoBitrateBox;
    QCheckBox* vbrCheck;
    QComboBox* videoEncoderBox;
    QComboBox* frameRateBox;
    QComboBox* aspectRatioBox;
    QComboBox* normBox;
    QComboBox* audioChannelsBox;
    QComboBox* audioEncoderBox;
    QComboBox* audioBitrateBox;
    QComboBox* sampleRateBox;
    QComboBox* volumeBox;
    QCheckBox* subtitlesCheck;
    FolderBrowseDialog* folderBrowser;

    // Progress and run controls (their object names in brackets).
    QProgressBar* fileProgressBar;   // "Gauge"
    QProgressBar* batchProgressBar;  // "Main_Gauge"
    QLabel* currentClipLabel;        // "Label20"
    QLabel* elapsedCaption;          // "ElapsedCaption"
    QLabel* elapsedLabel;            // "Label16"
    QLabel* remainingLabel;          // "Label19"
    QPushButton* startButton;        // "run_button": start, or resume a paused batch
    QPushButton* pauseButton;        // "pause"
    QPushButton* stopButton;         // "YCLButton2"
    QPushButton* backButton;         // "back_button"
    QTimer* endTimer;                // "Timer2": the batch's end, once the event is handled

    // The twelve setting boxes, profile first.
    QList<QComboBox*> settingBoxes() const;

    static QString vbrHint();

    void setRunHost(RunHost host) { host_ = std::move(host); }
    BatchSession* session() const { return session_; }

    static QString stopQuestion();   // the stop button's
    static QString closeQuestion();  // the close request's

public slots:
    void startClick();
    void pauseClick();
    void stopClick();
    void backClick();
    void endOfBatch();  // the end timer
    void reject() override;  // Escape is a close request too

    void profileChanged(int index);
    void destinationClicked();
    void browseFolderClicked();
    void vbrClicked();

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
    void observeSession();
    bool closeRequest();
    BatchRequest batchRequest();
    void showSetUpProgress(int percent);
    void showSetUpFailed(const QString& message);
    void showStarted();
    void showProgress(const BatchProgress& progress);
    void showClock(const QString& elapsed, const QString& remaining);
    void showFileDone();
    void showBatchEnd();
    void showPaused(bool paused);
    void setSettingsEnabled(bool enabled);

    Settings settings_;
    int fileCount_ = 1;
    bool activated_ = false;
    QPointer<BatchSession> session_;
    RunHost host_;
};

}  // namespace qv
