// The output window as the batch's progress window: start, pause, resume, stop, the close
// request and its two timers.
#include "output/OutputForm.h"

#include "platform/PromptService.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>

namespace qv {

QString TOutPut_form::stopQuestion()
{
    return QStringLiteral("   Are you sure to stop converting?    \r"
                          "   Unfinished-conversion file in some formats cannot be played properly.   ");
}

QString TOutPut_form::closeQuestion()
{
    return QStringLiteral("Are you sure to stop converting?\r"
                          "Unfinished-conversion file in some formats cannot be played properly.");
}

void TOutPut_form::connectRunControls()
{
    connect(run_button, &QPushButton::clicked, this, &TOutPut_form::run_buttonClick);
    connect(pause, &QPushButton::clicked, this, &TOutPut_form::pauseClick);
    connect(YCLButton2, &QPushButton::clicked, this, &TOutPut_form::YCLButton2Click);
    connect(back_button, &QPushButton::clicked, this, &TOutPut_form::back_buttonClick);
    connect(Timer1, &QTimer::timeout, this, &TOutPut_form::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TOutPut_form::Timer2Timer);
}

void TOutPut_form::run_buttonClick()
{
    if (host_.clearLog) host_.clearLog();
    TFFEncoder* encoder = host_.encoder;
    if (encoder && encoder->Working()) {
        encoder->Resume();  // a paused batch
        showRunning();
        return;
    }
    // An empty folder text is no folder either.
    if (RadioButton2->isChecked() && !QFileInfo(Edit1->text()).isDir()) {
        prompt(this, QStringLiteral("Tips"),
               QStringLiteral("Can not find the output folder, please reselect an output folder."),
               ButtonOk, PromptIcon::Information);
        return;
    }
    // The set-up pumps messages: a second click must not start a second set-up.
    if (!encoder || settingUp_) return;
    Gauge->setValue(0);
    settingUp_ = true;
    const bool ready = setUpBatch();
    settingUp_ = false;
    if (!ready) return;
    // Closed while the tasks were being set up: nothing starts.
    if (!activated_) {
        encoder->ClearTasks();
        outputClaims_.releaseAll();
        return;
    }
    Gauge->setValue(0);
    setSettingsEnabled(false);
    if (host_.clearLastOutputFile) host_.clearLastOutputFile();
    encoder->StartTask(1);
    back_button->setEnabled(true);
    showRunning();
}

// One task per listed file; false (with the message shown) when one cannot be set up.
bool TOutPut_form::setUpBatch()
{
    const std::vector<TList_item> files = host_.files ? host_.files() : std::vector<TList_item>();
    beginBatch();
    if (host_.engine) {
        QStringList sources;
        for (const TList_item& file : files) sources << file.FileName;
        SweepOutputFolders(*host_.engine, settings(), sources);
    }
    BuildEnvironment environment;
    environment.encoders = host_.encoders;
    environment.layersEnabled = host_.layersEnabled && host_.layersEnabled();
    environment.effectsSet = host_.effectsSet && host_.effectsSet();
    environment.processorCount = std::max(1, QThread::idealThreadCount());
    environment.note = host_.appendLog;
    // Another run's file, or a link planted at a name, is passed over.
    environment.fileExists = takenUnlessClaimed(outputClaims_);

    BatchRun::Callbacks callbacks;
    callbacks.outputOptions = [this, &environment](const TList_item& source) {
        return buildTaskOptions(source, environment);
    };
    callbacks.engineLog = [this] {
        // Log lines of the refused output may still be on their way to Memo1.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return host_.logText ? host_.logText() : QString();
    };
    const int count = int(files.size());
    callbacks.fileSetUp = [this, count](int index) {
        Gauge->setValue(index * (100 / count));
        QCoreApplication::processEvents();
    };
    BatchRun run(*host_.encoder, host_.silentTrack);
    const EncodeTaskResult result = run.setUp(files, callbacks);
    if (!result.ok) {
        outputClaims_.releaseAll();
        prompt(this, QStringLiteral("Tips"), result.message, ButtonOk, PromptIcon::Warning);
        return false;
    }
    return true;
}

void TOutPut_form::showRunning()
{
    run_button->hide();
    pause->show();
    if (host_.pauseCaption) host_.pauseCaption(false);
    Timer1->start();
}

void TOutPut_form::showProgress(const BatchProgress& progress)
{
    Gauge->setRange(0, 100);
    Gauge->setValue(progress.percent.file);
    Gauge->setFormat(QStringLiteral("%1 %").arg(progress.percent.file));
    Label20->setText(progress.clipLine);
    Main_Gauge->setRange(0, 100);
    Main_Gauge->setValue(progress.percent.batch);
    Main_Gauge->setFormat(QStringLiteral("%1 %").arg(progress.percent.batch));
}

namespace {

void fillGauge(QProgressBar* gauge)
{
    gauge->setValue(gauge->maximum());
    gauge->setFormat(QStringLiteral("100 %"));
    gauge->repaint();
}

}  // namespace

void TOutPut_form::showFileDone() { fillGauge(Gauge); }

void TOutPut_form::showBatchEnd()
{
    fillGauge(Gauge);
    fillGauge(Main_Gauge);
    run_button->show();
    pause->hide();
    Timer1->stop();
    back_button->setEnabled(false);
    Timer2->start();
}

void TOutPut_form::showStopped() { Timer1->stop(); }

void TOutPut_form::showPaused(bool paused)
{
    if (paused) Timer1->stop();
    else Timer1->start();
    run_button->setVisible(paused);
    pause->setVisible(!paused);
}

void TOutPut_form::setSettingsEnabled(bool enabled)
{
    RadioButton1->setEnabled(enabled);
    RadioButton2->setEnabled(enabled);
    Edit1->setEnabled(enabled);
    openfolderbutton->setEnabled(enabled);
    for (QComboBox* box : settingBoxes()) box->setEnabled(enabled);
}

void TOutPut_form::pauseClick()
{
    if (host_.encoder) host_.encoder->Pause();
    Timer1->stop();
    run_button->show();
    pause->hide();
    if (host_.pauseCaption) host_.pauseCaption(true);
}

void TOutPut_form::YCLButton2Click()
{
    TFFEncoder* encoder = host_.encoder;
    if (encoder && encoder->Working() &&
        prompt(this, QStringLiteral("Warning"), stopQuestion(), ButtonYes | ButtonNo,
               PromptIcon::Warning) != ButtonYes)
        return;
    runFlags_.StopRequested = true;
    if (encoder) encoder->Stop(true);
    outputClaims_.releaseAll();
    close();
}

void TOutPut_form::back_buttonClick()
{
    QCoreApplication::processEvents();
    if (host_.minimiseToTray) host_.minimiseToTray();
}

void TOutPut_form::Timer1Timer()
{
    TickRunClock(runFlags_, Main_Gauge->value(), Main_Gauge->maximum());
    Label16->setText(ClockText(runFlags_.ElapsedTime));
    Label19->setText(RemainingText(runFlags_.Remaining));
}

void TOutPut_form::Timer2Timer()
{
    // After a stop the window is already closed: nothing to bring back, nothing "finished".
    const bool showing = activated_;
    if (host_.restoreFromTray) host_.restoreFromTray();
    if (showing) {
        raise();
        activateWindow();
    }
    Timer2->stop();
    if (TFFEncoder* encoder = host_.encoder) {
        encoder->Stop(true);
        encoder->ClearTasks();
    }
    outputClaims_.releaseAll();
    const int afterDone = host_.afterDoneChoice ? host_.afterDoneChoice() : 0;
    if (showing && afterDone == 0)
        prompt(this, QStringLiteral("Tips"), QStringLiteral("Watermarking process has finished!"),
               ButtonOk, PromptIcon::Information);
    if (activated_) close();
}

bool TOutPut_form::closeRequest()
{
    if (runFlags_.StopRequested) return true;
    TFFEncoder* encoder = host_.encoder;
    if (encoder && encoder->Working() &&
        prompt(this, QStringLiteral("Warning"), closeQuestion(), ButtonYes | ButtonNo,
               PromptIcon::Warning) != ButtonYes)
        return false;
    if (encoder) encoder->Stop(true);
    outputClaims_.releaseAll();
    return true;
}

void TOutPut_form::reject()
{
    close();
}

}  // namespace qv
