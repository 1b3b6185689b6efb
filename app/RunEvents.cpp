/*
 * Connects the main window to a batch session. The start command checks that the session is idle,
 * freezes the project into a snapshot for the session to hold, and shows the output window
 * modally. The session's signals then drive the tray icon, its hint and pause caption, warning
 * prompts, damaged-packet counts in the file list and the after-done action. The engine's logger
 * writes into a hidden plain-text log, queued onto this object's thread when called from another
 * thread, and the destructor detaches it. Sound, sound file and thread priority come from the
 * options window when there is one, and from stored settings otherwise.
 */
#include "app/RunEvents.h"

#include "app/Destination.h"
#include "app/FileList.h"
#include "app/MainWindow.h"
#include "app/Tray.h"
#include "core/BatchRun.h"
#include "output/OptionForm.h"
#include "output/OutputForm.h"
#include "platform/PromptService.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/UserData.h"
#include "platform/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

namespace qv {
namespace {

// These match the after-done choice the form reports; 0 and any value outside 1..5 fall to the
// default case and do nothing.
constexpr int kAfterDoneExit = 1, kAfterDoneOpen = 2, kAfterDoneExitAndOpen = 3,
              kAfterDoneRestart = 4, kAfterDoneShutDown = 5;

QString applicationTitle() { return QStringLiteral("Quorvel"); }

}  // namespace

TForm_WAVEFILE::TForm_WAVEFILE(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_WAVEFILE"));
}

QString RunEvents::noChangesQuestion()
{
    return QStringLiteral(
        "No any changes, if you just would like to convert video format, please click \"Ok\".\r"
        "If you would like to add watermark to your video, please click \"Cancel\" to back to main interface.");
}

RunEvents::RunEvents(TForm1& form, BatchSession& session, FileList* list, TOutPut_form* output,
                     Toption_form* options)
    : QObject(&form), form_(form), list_(list), output_(output), options_(options), session_(session)
{
    // Made before the session's engine-log callback is set, so the callback never reads a null
    // pointer.
    engineLog_ = new QPlainTextEdit(&form);
    engineLog_->setObjectName(QStringLiteral("Memo1"));
    engineLog_->hide();
    session_.setEncoder(form.encoder());
    session_.setEngine(form.engine());
    // The session calls back through these at run time, so the options window's state is read at
    // each call rather than copied now.
    session_.setSoundChosen([this] { return soundChosen(); });
    session_.setEngineLog([this] { return engineLog_->toPlainText(); });
    // The set-up may use the encoder until it has wound down: the output window goes before
    // the encoder does.
    if (output_) connect(output_, &QObject::destroyed, &session_, [s = &session_] { s->abandonSetUp(); });
    observeSession();
    tray_ = new Tray(&form);
    connect(tray_, &Tray::openWindowRequested, this, &RunEvents::trayOpenWindow);
    connect(tray_, &Tray::pauseRequested, this, &RunEvents::trayPause);
    connect(tray_, &Tray::exitRequested, this, &RunEvents::trayExit);
    // The button and the menu item share one handler, so its idle check also stops a second start
    // from either.
    connect(form.controls().startButton, &QAbstractButton::clicked, this, &RunEvents::RUN_ButtonClick);
    connect(form.menu().startWatermarking, &QAction::triggered, this, &RunEvents::RUN_ButtonClick);
    connectLogger();
}

RunEvents::~RunEvents()
{
    // The logger outlives every window: it must not call into this object any more.
    if (loggedEngine_) {
        // Both the log callback and the dispatcher capture this, so both must be cleared.
        loggedEngine_->Logger().OnLog = nullptr;
        loggedEngine_->Logger().SetDispatcher(nullptr);
    }
}

void RunEvents::connectLogger()
{
    IEngine* engine = form_.engine();
    // With no engine nothing is connected and loggedEngine_ stays null, so the destructor has
    // nothing to detach.
    if (!engine) return;
    // Lines logged on this thread (a refused output) are in the log before the call returns.
    engine->Logger().SetDispatcher([this](std::function<void()> line) {
        // Lines from another thread are queued to the thread this object lives on, where the log
        // widget is; Qt drops a queued call whose context object is already deleted.
        if (QThread::currentThread() == thread()) line();
        else QMetaObject::invokeMethod(this, std::move(line), Qt::QueuedConnection);
    });
    // FFLoggerLog ignores thread and level and appends the message as one line.
    engine->Logger().OnLog = [this](int thread, int level, const std::string& message) {
        FFLoggerLog(thread, level, message);
    };
    loggedEngine_ = engine;
}

RunFlags& RunEvents::flags() { return session_.flags(); }

void RunEvents::RUN_ButtonClick()
{
    // A batch being set up or running keeps the snapshot it started with.
    if (session_.state() != BatchSession::State::Idle) {
        if (output_ && output_->isVisible()) forceToFront(output_);
        return;
    }
    // The batch draws what the user sees now, whichever window changed the layers last.
    form_.publishLayers();
    const SnapshotPtr job = form_.project().snapshot();
    // Only an empty job (no layers and no effect) asks first; any answer but OK returns with the
    // session still idle, and OK goes on as a plain conversion.
    if (job->layers.empty() && !job->effects.anyEffect() &&
        prompt(&form_, QStringLiteral("Tips"), noChangesQuestion(), ButtonOk | ButtonCancel,
               PromptIcon::Question) != ButtonOk)
        return;
    form_.stopPreview();
    session_.hold(job);
    // threadPriority prefers the options window's choice and falls back to the stored thread mode.
    if (TFFEncoder* encoder = form_.encoder()) encoder->SetThreadPriority(threadPriority());
    // With no output window the job stays held and the call returns without showing anything.
    if (!output_) return;
    centreOverParent(output_);
    // Going to the notification area hides the window, which ends this modal showing; the
    // restore shows it again (restoreFromTray).
    output_->exec();
}

SnapshotPtr RunEvents::batchSnapshot() const { return session_.held(); }

// The tray and the main window show what the session reports, each its own part, beside the
// output window (which observes it itself, connected first).
void RunEvents::observeSession()
{
    BatchSession* s = &session_;
    connect(s, &BatchSession::noted, this, [this](const QString& line) { engineLog_->appendPlainText(line); });
    connect(s, &BatchSession::started, this, [this] { tray_->setPaused(false); });
    connect(s, &BatchSession::progressed, this, [this](const BatchProgress& p) {
        // The icon index follows the percent's own tray mapping; the hint combines the clip line,
        // elapsed and remaining time, and the batch percent.
        tray_->setIconIndex(p.percent.trayIcon());
        tray_->setHint(TrayHint(p.clipLine, session_.elapsedText(), session_.remainingText(), p.percent.batch));
    });
    connect(s, &BatchSession::pausedChanged, this, [this](bool paused) { tray_->setPaused(paused); });
    connect(s, &BatchSession::engineFailed, this, [this](const QString& text) {
        restoreFromTray();
        if (output_ && output_->isVisible()) forceToFront(output_);
        prompt(messageParent(), applicationTitle(), text, ButtonOk, PromptIcon::Warning);
    });
    connect(s, &BatchSession::batchEnded, this, [this](bool runAfterDone) {
        // The last index is the full disc, shown whatever the last progress report said.
        tray_->setIconIndex(Tray::kIconCount - 1);
        tray_->setHint(QStringLiteral("100 % Processed"));
        restoreFromTray();
        // The choice is read when the batch ends, so a change made during the run counts.
        if (runAfterDone) carryOutAfterDone(form_.afterDoneChoice());
    });
    connect(s, &BatchSession::damagedData, this, [this](int task, int64_t packets) {
        if (list_) list_->setDamagedPackets(task, packets);
    });
    connect(s, &BatchSession::fileFinished, this, [this](int, const QString&, bool playSound) {
        // The file name is read when the sound plays, not when the batch started.
        if (playSound) services().sound->playAsync(soundFile());
    });
    connect(s, &BatchSession::fileFailed, this, [this](int, const QString& message) {
        prompt(messageParent(), applicationTitle(), message, ButtonOk, PromptIcon::Warning);
    });
}

QWidget* RunEvents::messageParent() const
{
    // Prompts sit over the output window while it shows, so a message cannot open behind that
    // modal window.
    return output_ && output_->isVisible() ? static_cast<QWidget*>(output_) : &form_;
}

void RunEvents::carryOutAfterDone(int choice)
{
    switch (choice) {
    case kAfterDoneExit:
        form_.timerClose()->start();
        break;
    case kAfterDoneOpen:
        openDestination(Settings(), form_.LastOutputFile(), *services().shell);
        break;
    // Opens the destination first, then starts the same close timer as Exit.
    case kAfterDoneExitAndOpen:
        openDestination(Settings(), form_.LastOutputFile(), *services().shell);
        form_.timerClose()->start();
        break;
    case kAfterDoneRestart:
        services().power->restart();
        break;
    case kAfterDoneShutDown:
        services().power->powerOff();
        break;
    default:
        break;
    }
}

void RunEvents::FFLoggerLog(int, int, const std::string& message)
{
    engineLog_->appendPlainText(QString::fromStdString(message));
}

bool RunEvents::soundChosen() const
{
    // Without an options window the stored setting decides, as in soundFile and threadPriority.
    return options_ ? options_->Sound_complete->isChecked() : Settings().sound();
}

QString RunEvents::soundFile() const
{
    return options_ ? options_->Edit3->text() : Settings().soundFile();
}

int RunEvents::threadPriority() const
{
    if (options_) {
        // A negative index, e.g. -1 when no entry is chosen, falls back to the stored thread mode.
        const int index = options_->grpPriority->itemIndex();
        if (index >= 0) return index;
    }
    return Settings().threadMode();
}

// Tray::minimise skips a null output window and, when no tray is available, minimises the windows
// instead of hiding them.
void RunEvents::minimiseToTray() { tray_->minimise({output_, &form_}); }

void RunEvents::restoreFromTray()
{
    if (!tray_->minimised()) return;
    tray_->restore();
    // Hidden while its batch went on: shown again, modal as before.
    if (output_ && output_->activated() && !output_->isVisible()) {
        output_->setModal(true);
        output_->show();
    }
}

void RunEvents::trayOpenWindow()
{
    restoreFromTray();
    // Once the restored windows are shown, not by pumping events here.
    QTimer::singleShot(0, this, [this] {
        if (output_ && output_->isVisible()) forceToFront(output_);
    });
}

void RunEvents::trayPause()
{
    // The caption reads "Pause" while running and "Resume" after a pause, so the one item toggles
    // the session.
    if (tray_->pauseCaptionIsPause()) session_.pause();
    else session_.resume();
}

void RunEvents::trayExit()
{
    // While working, the batch is paused during the question; any answer but Yes resumes it and
    // leaves both windows open.
    if (session_.working()) {
        session_.pause();
        if (prompt(&form_, QStringLiteral("Warning"), TOutPut_form::closeQuestion(),
                   ButtonYes | ButtonNo, PromptIcon::Warning) != ButtonYes) {
            session_.resume();
            return;
        }
    }
    // No waiting here: the stop returns once no task runs.
    session_.stop();
    if (output_) output_->close();
    form_.close();
}

}  // namespace qv
