// The output window as the batch's progress window: start, pause, resume, stop, the close
// request and its two timers.
#include "output/OutputForm.h"

#include "platform/PromptService.h"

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

// Each run button and the end timer get their slot here; endTimer is started by showBatchEnd, so
// its timeout is what turns a finished batch into endOfBatch.
void TOutPut_form::connectRunControls()
{
    connect(startButton, &QPushButton::clicked, this, &TOutPut_form::startClick);
    connect(pauseButton, &QPushButton::clicked, this, &TOutPut_form::pauseClick);
    connect(stopButton, &QPushButton::clicked, this, &TOutPut_form::stopClick);
    connect(backButton, &QPushButton::clicked, this, &TOutPut_form::backClick);
    connect(endTimer, &QTimer::timeout, this, &TOutPut_form::endOfBatch);
}

// The window shows what the session reports; the tray and the main window observe it beside.
void TOutPut_form::observeSession()
{
    // Without a session nothing is connected, so the progress controls keep the state they were
    // built with.
    if (!session_) return;
    BatchSession* s = session_;
    connect(s, &BatchSession::setUpProgressed, this, &TOutPut_form::showSetUpProgress);
    connect(s, &BatchSession::setUpFailed, this, &TOutPut_form::showSetUpFailed);
    connect(s, &BatchSession::started, this, &TOutPut_form::showStarted);
    connect(s, &BatchSession::clockTicked, this, &TOutPut_form::showClock);
    connect(s, &BatchSession::progressed, this, &TOutPut_form::showProgress);
    // These two go through lambdas, so showFileDone and showBatchEnd are called without any of the
    // signal's arguments.
    connect(s, &BatchSession::fileFinished, this, [this] { showFileDone(); });
    connect(s, &BatchSession::batchEnded, this, [this] { showBatchEnd(); });
    connect(s, &BatchSession::pausedChanged, this, &TOutPut_form::showPaused);
}

void TOutPut_form::startClick()
{
    // The log is emptied on every click, even when there is no session or the click only resumes a
    // paused batch.
    if (host_.clearLog) host_.clearLog();
    if (!session_) return;
    // A working session whose start button can be clicked is a paused one: showStarted hides the
    // button and only showPaused(true) shows it again while working.
    if (session_->working()) {
        session_->resume();  // a paused batch
        return;
    }
    // An empty folder text is no folder either.
    if (newFolderRadio->isChecked() && !QFileInfo(folderEdit->text()).isDir()) {
        prompt(this, QStringLiteral("Tips"),
               QStringLiteral("Can not find the output folder, please reselect an output folder."),
               ButtonOk, PromptIcon::Information);
        return;
    }
    // A batch being set up refuses a second start.
    if (session_->state() != BatchSession::State::Idle) return;
    // The file bar is zeroed before setup because showSetUpProgress reports setup percentages into
    // this same bar.
    fileProgressBar->setValue(0);
    if (newFolderRadio->isChecked()) {
        // The text is written back only when FolderWithSeparator changed it, so folderEdit's
        // textChanged, which followOutputSettings listens to, fires only on a real change.
        const QString folder = FolderWithSeparator(folderEdit->text());
        if (folder != folderEdit->text()) folderEdit->setText(folder);
    }
    // batchRequest reads the files and settings as they are now; showStarted then disables the
    // settings controls for the rest of the run.
    session_->start(batchRequest());
}

BatchRequest TOutPut_form::batchRequest()
{
    BatchRequest request;
    // Without a files callback the request carries an empty file list.
    if (host_.files) request.files = host_.files();
    request.settings = settings();
    // Clamped so the request never asks for fewer than one processor.
    request.processorCount = std::max(1, QThread::idealThreadCount());
    return request;
}

void TOutPut_form::showSetUpProgress(int percent) { fileProgressBar->setValue(percent); }

void TOutPut_form::showSetUpFailed(const QString& message)
{
    prompt(this, QStringLiteral("Tips"), message, ButtonOk, PromptIcon::Warning);
}

void TOutPut_form::showStarted()
{
    fileProgressBar->setValue(0);
    setSettingsEnabled(false);
    backButton->setEnabled(true);
    startButton->hide();
    pauseButton->show();
}

void TOutPut_form::showProgress(const BatchProgress& progress)
{
    // Both ranges are set on every report, so the percentages map straight onto the bars whatever
    // range they held before.
    fileProgressBar->setRange(0, 100);
    fileProgressBar->setValue(progress.percent.file);
    fileProgressBar->setFormat(QStringLiteral("%1 %").arg(progress.percent.file));
    currentClipLabel->setText(progress.clipLine);
    batchProgressBar->setRange(0, 100);
    batchProgressBar->setValue(progress.percent.batch);
    batchProgressBar->setFormat(QStringLiteral("%1 %").arg(progress.percent.batch));
}

void TOutPut_form::showClock(const QString& elapsed, const QString& remaining)
{
    elapsedLabel->setText(elapsed);
    remainingLabel->setText(remaining);
}

namespace {

void fillGauge(QProgressBar* gauge)
{
    // The bar is filled to its maximum rather than to 100, and repainted at once so the full bar
    // shows before the next event is handled.
    gauge->setValue(gauge->maximum());
    gauge->setFormat(QStringLiteral("100 %"));
    gauge->repaint();
}

}  // namespace

void TOutPut_form::showFileDone() { fillGauge(fileProgressBar); }

// Start comes back, Back is disabled, and endTimer defers endOfBatch until this signal's handling
// has returned.
void TOutPut_form::showBatchEnd()
{
    fillGauge(fileProgressBar);
    fillGauge(batchProgressBar);
    startButton->show();
    pauseButton->hide();
    backButton->setEnabled(false);
    endTimer->start();
}

void TOutPut_form::showPaused(bool paused)
{
    // While paused the start button takes the pause button's place, and startClick then resumes
    // instead of starting.
    startButton->setVisible(paused);
    pauseButton->setVisible(!paused);
}

void TOutPut_form::setSettingsEnabled(bool enabled)
{
    originalFoldersRadio->setEnabled(enabled);
    newFolderRadio->setEnabled(enabled);
    folderEdit->setEnabled(enabled);
    browseFolderButton->setEnabled(enabled);
    for (QComboBox* box : settingBoxes()) box->setEnabled(enabled);
}

void TOutPut_form::pauseClick()
{
    if (session_) session_->pause();
}

void TOutPut_form::stopClick()
{
    // Only a working session asks; a refused question leaves the batch running and the window
    // open, any other case stops the session and closes.
    if (session_ && session_->working() &&
        prompt(this, QStringLiteral("Warning"), stopQuestion(), ButtonYes | ButtonNo,
               PromptIcon::Warning) != ButtonYes)
        return;
    if (session_) session_->stop();
    close();
}

void TOutPut_form::backClick()
{
    if (host_.minimiseToTray) host_.minimiseToTray();
}

void TOutPut_form::endOfBatch()
{
    // After a stop the window is already closed: nothing to bring back, nothing "finished".
    const bool showing = activated_;
    // The tray restore runs even when the window is no longer shown.
    if (host_.restoreFromTray) host_.restoreFromTray();
    if (showing) {
        raise();
        activateWindow();
    }
    // finish runs whether or not the window is still shown.
    if (session_) session_->finish();
    // Without an afterDoneChoice callback this counts as 0 ("No Action"), the only choice that
    // shows the finished message.
    const int afterDone = host_.afterDoneChoice ? host_.afterDoneChoice() : 0;
    if (showing && afterDone == 0)
        prompt(this, QStringLiteral("Tips"), QStringLiteral("Watermarking process has finished!"),
               ButtonOk, PromptIcon::Information);
    // activated_ is read again after the message, and the window is closed only if it is still
    // activated.
    if (activated_) close();
}

bool TOutPut_form::closeRequest()
{
    // Checked in order: no session closes at once; a stop already requested outside setup closes
    // without asking; a working batch asks first; anything else is stopped and closes.
    if (!session_) return true;
    if (session_->flags().StopRequested && !session_->settingUp()) return true;
    if (session_->working() &&
        prompt(this, QStringLiteral("Warning"), closeQuestion(), ButtonYes | ButtonNo,
               PromptIcon::Warning) != ButtonYes)
        return false;
    // A batch being set up is abandoned: nothing starts, its names are given back.
    session_->stop();
    return true;
}

void TOutPut_form::reject()
{
    // Escape goes through close() instead of hiding the dialog directly, so it is handled like any
    // other close request.
    close();
}

}  // namespace qv
