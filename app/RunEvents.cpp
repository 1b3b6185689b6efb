#include "app/RunEvents.h"

#include "app/Destination.h"
#include "app/FileList.h"
#include "app/FileListAttach.h"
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
#include <QEventLoop>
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

constexpr int kClipLineLength = 63;
constexpr int kExitWaitRounds = 1000;  // of 10 ms: about ten seconds
constexpr int kAfterDoneExit = 1, kAfterDoneOpen = 2, kAfterDoneExitAndOpen = 3,
              kAfterDoneRestart = 4, kAfterDoneShutDown = 5;

Dispatcher uiDispatcher(QObject* receiver)
{
    return [receiver](std::function<void()> work) {
        QMetaObject::invokeMethod(receiver, std::move(work), Qt::QueuedConnection);
    };
}

void fillGauge(QProgressBar* gauge)
{
    gauge->setValue(gauge->maximum());
    gauge->setFormat(QStringLiteral("100 %"));
    gauge->repaint();
}

QString applicationTitle() { return QStringLiteral("Quorvel"); }

}  // namespace

TForm_WAVEFILE::TForm_WAVEFILE(IEngine& engine, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_WAVEFILE"));
    maker_ = std::make_unique<SilentTrackMaker>(engine, uiDispatcher(this));
}

QString RunEvents::noChangesQuestion()
{
    return QStringLiteral(
        "No any changes, if you just would like to convert video format, please click \"Ok\".\r"
        "If you would like to add watermark to your video, please click \"Cancel\" to back to main interface.");
}

RunEvents::RunEvents(TForm1& form, TOutPut_form* output, Toption_form* options)
    : QObject(&form), form_(form), output_(output), options_(options), drawing_(form.textureOpener())
{
    setObjectName(QStringLiteral("RunEvents"));
    Memo1 = new QPlainTextEdit(&form);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->hide();
    tray_ = new Tray(&form);
    connect(tray_, &Tray::openWindowRequested, this, &RunEvents::trayOpenWindow);
    connect(tray_, &Tray::pauseRequested, this, &RunEvents::trayPause);
    connect(tray_, &Tray::exitRequested, this, &RunEvents::trayExit);
    connect(form.controls().RUN_Button, &QAbstractButton::clicked, this, &RunEvents::RUN_ButtonClick);
    connect(form.menu().startWatermarking, &QAction::triggered, this, &RunEvents::RUN_ButtonClick);
    connectEncoder();
    connectLogger();
}

RunEvents::~RunEvents()
{
    // The logger outlives every window: it must not call into this object any more.
    if (loggedEngine_) {
        loggedEngine_->Logger().OnLog = nullptr;
        loggedEngine_->Logger().SetDispatcher(nullptr);
    }
}

void RunEvents::connectLogger()
{
    IEngine* engine = form_.engine();
    if (!engine) return;
    encoderQuery_ = std::make_unique<EngineEncoderQuery>(*engine);
    // Lines logged on this thread (a refused output) are in Memo1 before the call returns.
    engine->Logger().SetDispatcher([this](std::function<void()> line) {
        if (QThread::currentThread() == thread()) line();
        else QMetaObject::invokeMethod(this, std::move(line), Qt::QueuedConnection);
    });
    engine->Logger().OnLog = [this](int thread, int level, const std::string& message) {
        FFLoggerLog(thread, level, message);
    };
    loggedEngine_ = engine;
}

void RunEvents::connectEncoder()
{
    TEncoderEvents& events = form_.hooks().encoderEvents;
    events.OnVideoInputHook = [this](int taskIndex, VideoFrame& frame) {
        FFEncoderVideoInputHook(taskIndex, frame);
    };
    events.OnProgress = [this](const TProgressInfo& info) { FFEncoderProgress(info); };
    events.OnTerminate = [this](const TTerminateInfo& info) { FFEncoderTerminate(info); };
}

RunFlags& RunEvents::flags() { return output_ ? output_->runFlags() : standIn_; }

void RunEvents::RUN_ButtonClick()
{
    // The batch draws what the user sees now, whichever window changed the layers last.
    form_.publishLayers();
    const SnapshotPtr job = form_.project().snapshot();
    if (job->layers.empty() && !job->effects.anyEffect() &&
        prompt(&form_, QStringLiteral("Tips"), noChangesQuestion(), ButtonOk | ButtonCancel,
               PromptIcon::Question) != ButtonOk)
        return;
    if (form_.hooks().stopPreview) form_.hooks().stopPreview(false);
    // The batch draws what was published when it was asked for; the output window is modal,
    // so nothing changes the layers until it closes. Fresh drawers: old film starts again
    // from the texture's first picture.
    drawing_.reset();
    drawing_.hold(job);
    if (TFFEncoder* encoder = form_.encoder()) encoder->SetThreadPriority(threadPriority());
    if (!output_) return;
    centreOverParent(output_);
    output_->exec();
    // Going to the notification area hides the window, which ends its modal loop: wait there
    // until the program is restored, then show it modally again.
    while (output_->activated()) {
        if (tray_->minimised()) {
            QEventLoop waiting;
            connect(tray_, &Tray::openWindowRequested, &waiting, &QEventLoop::quit);
            connect(output_, &QDialog::finished, &waiting, &QEventLoop::quit);
            QTimer poll;  // a restore by the batch's end comes without the tray's signal
            connect(&poll, &QTimer::timeout, &waiting, [&] {
                if (!tray_->minimised() || !output_->activated()) waiting.quit();
            });
            poll.start(50);
            waiting.exec();
        }
        if (output_->activated()) output_->exec();
    }
}

void RunEvents::FFEncoderVideoInputHook(int, VideoFrame& frame)
{
    drawing_.draw(frame);
}

SnapshotPtr RunEvents::batchSnapshot() const
{
    return drawing_.held();
}

void RunEvents::FFEncoderProgress(const TProgressInfo& info)
{
    if (flags().SilentTrackBusy) return;
    TFFEncoder* encoder = form_.encoder();
    const int taskCount = encoder ? encoder->TaskCount() : 0;
    const std::optional<ProgressPercent> percent = ProgressPercentOf(info, taskCount);
    if (!percent || !output_) return;
    const QString output = encoder ? QString::fromStdString(encoder->GetOutputOptions(info.TaskIndex, 0)) : QString();
    const QString clip = ClipLine(info.TaskIndex, taskCount, ClipPathText(output, kClipLineLength));
    output_->Gauge->setRange(0, 100);
    output_->Gauge->setValue(percent->file);
    output_->Gauge->setFormat(QStringLiteral("%1 %").arg(percent->file));
    output_->Label20->setText(clip);
    output_->Main_Gauge->setRange(0, 100);
    output_->Main_Gauge->setValue(percent->batch);
    output_->Main_Gauge->setFormat(QStringLiteral("%1 %").arg(percent->batch));
    tray_->setIconIndex(percent->trayIcon());
    tray_->setHint(TrayHint(clip, output_->Label16->text(), output_->Label19->text(), percent->batch));
}

void RunEvents::FFEncoderTerminate(const TTerminateInfo& info)
{
    const TerminationSteps steps = PlanTermination(info, flags(), soundChosen());
    TFFEncoder* encoder = form_.encoder();
    auto outputOf = [encoder](int task) {
        return encoder ? QString::fromStdString(encoder->GetOutputOptions(task, 0)) : QString();
    };
    if (steps.showException) {
        restoreFromTray();
        if (output_ && output_->isVisible()) forceToFront(output_);
        prompt(output_ && output_->isVisible() ? static_cast<QWidget*>(output_) : &form_,
               applicationTitle(), steps.exceptionText, ButtonOk, PromptIcon::Warning);
    }
    if (steps.batchEnded) {
        finishBars();
        if (steps.runAfterDone) carryOutAfterDone(form_.afterDoneChoice());
    }
    // Tasks are set up one per listed file, in list order.
    if (info.TaskIndex >= 0)
        if (FileList* list = fileListOf(form_)) list->setDamagedPackets(info.TaskIndex, info.DamagedPackets);
    if (steps.taskFinished) {
        if (output_) fillGauge(output_->Gauge);
        form_.LastOutputFile = outputOf(info.TaskIndex);
        if (steps.playSound) services().sound->playAsync(soundFile());
    }
    removeSilentTracks(info);
    if (steps.clearTasks && encoder) encoder->ClearTasks();
    if (steps.showFailedFile)
        prompt(output_ && output_->isVisible() ? static_cast<QWidget*>(output_) : &form_,
               applicationTitle(), FailedConversionText(outputOf(info.TaskIndex)), ButtonOk,
               PromptIcon::Warning);
}

// A file's silent track is of no use once the file is done. At the batch's end the tracks of
// files a stop left unstarted go too: the next start makes them again.
void RunEvents::removeSilentTracks(const TTerminateInfo& info)
{
    const QString folder = appFolders().userDataFolder;
    if (info.TaskIndex >= 0) {
        QFile::remove(SilentTrackPath(folder, info.TaskIndex));
        return;
    }
    TFFEncoder* encoder = form_.encoder();
    for (int task = 0, count = encoder ? encoder->TaskCount() : 0; task < count; ++task)
        QFile::remove(SilentTrackPath(folder, task));
}

void RunEvents::finishBars()
{
    tray_->setIconIndex(Tray::kIconCount - 1);
    tray_->setHint(QStringLiteral("100 % Processed"));
    if (output_) {
        fillGauge(output_->Gauge);
        fillGauge(output_->Main_Gauge);
        output_->run_button->show();
        output_->pause->hide();
        output_->Timer1->stop();
        output_->back_button->setEnabled(false);
    }
    restoreFromTray();
    if (output_) output_->Timer2->start();
}

void RunEvents::carryOutAfterDone(int choice)
{
    switch (choice) {
    case kAfterDoneExit:
        form_.timerClose()->start();
        break;
    case kAfterDoneOpen:
        openDestination(Settings(), form_.LastOutputFile, *services().shell);
        break;
    case kAfterDoneExitAndOpen:
        openDestination(Settings(), form_.LastOutputFile, *services().shell);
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
    Memo1->appendPlainText(QString::fromStdString(message));
}

bool RunEvents::soundChosen() const
{
    return options_ ? options_->Sound_complete->isChecked() : Settings().sound();
}

QString RunEvents::soundFile() const
{
    return options_ ? options_->Edit3->text() : Settings().soundFile();
}

int RunEvents::threadPriority() const
{
    if (options_) {
        const int index = options_->grpPriority->itemIndex();
        if (index >= 0) return index;
    }
    return Settings().threadMode();
}

void RunEvents::minimiseToTray() { tray_->minimise({output_, &form_}); }

void RunEvents::restoreFromTray()
{
    if (tray_->minimised()) tray_->restore();
}

void RunEvents::trayOpenWindow()
{
    restoreFromTray();
    QCoreApplication::processEvents();
    if (output_ && output_->isVisible()) forceToFront(output_);
    QCoreApplication::processEvents();
}

void RunEvents::trayPause()
{
    TFFEncoder* encoder = form_.encoder();
    if (tray_->pauseCaptionIsPause()) {
        tray_->setPaused(true);
        if (encoder) encoder->Pause();
        if (output_) {
            output_->Timer1->stop();
            output_->run_button->show();
            output_->pause->hide();
        }
    } else {
        tray_->setPaused(false);
        if (encoder) encoder->Resume();
        if (output_) {
            output_->Timer1->start();
            output_->run_button->hide();
            output_->pause->show();
        }
    }
}

void RunEvents::trayExit()
{
    TFFEncoder* encoder = form_.encoder();
    if (encoder && encoder->Working()) {
        encoder->Pause();
        if (prompt(&form_, QStringLiteral("Warning"), TOutPut_form::closeQuestion(),
                   ButtonYes | ButtonNo, PromptIcon::Warning) != ButtonYes) {
            encoder->Resume();
            return;
        }
    }
    if (output_) output_->Timer1->stop();
    if (encoder) {
        encoder->Stop(true);
        for (int round = 0; round < kExitWaitRounds && encoder->Working(); ++round) {
            QThread::msleep(10);
            QCoreApplication::processEvents();
        }
        encoder->ClearTasks();
    }
    if (output_) output_->close();
    form_.close();
}

RunEvents* attachRunEvents(TForm1& form)
{
    auto* output = new TOutPut_form(Settings(), &form);
    form.windows().output = output;
    auto* options = new Toption_form(Settings(), &form);
    form.windows().options = options;
    form.hooks().afterDoneChosen = [options](int choice) { options->setAfterDone(choice); };
    QObject::connect(options, &Toption_form::afterDoneChanged, &form,
                     [&form](int choice) { form.setAfterDoneChoice(choice); });
    QObject::connect(options, &Toption_form::checkNowRequested, &form, [&form] {
        if (form.hooks().checkForUpdates) form.hooks().checkForUpdates(true);
    });

    TForm_WAVEFILE* silent = nullptr;
    if (IEngine* engine = form.engine()) {
        silent = new TForm_WAVEFILE(*engine, &form);
        form.windows().silentTrack = silent;
    }
    auto* events = new RunEvents(form, output, options);
    RunHost host;
    host.encoder = form.encoder();
    host.engine = form.engine();
    host.encoders = events->encoderQuery();
    if (silent) {
        host.silentTrack = &silent->maker();
        silent->maker().shareBusyFlag(&output->runFlags().SilentTrackBusy);
    }
    host.silentTrackFolder = appFolders().userDataFolder;
    host.files = [&form] {
        std::vector<TList_item> files;
        if (FileList* list = fileListOf(form))
            for (int i = 0; i < list->count(); ++i) files.push_back(list->at(i));
        return files;
    };
    host.layersEnabled = [events] {
        const SnapshotPtr job = events->batchSnapshot();
        return job && job->anyLayerEnabled();
    };
    host.effectsSet = [events] {
        const SnapshotPtr job = events->batchSnapshot();
        return job && job->effects.anyEffect();
    };
    host.clearLog = [events] { events->Memo1->clear(); };
    host.logText = [events] { return events->Memo1->toPlainText(); };
    host.appendLog = [events](const QString& line) { events->Memo1->appendPlainText(line); };
    host.clearLastOutputFile = [&form] { form.LastOutputFile.clear(); };
    host.pauseCaption = [events](bool paused) { events->tray()->setPaused(paused); };
    host.minimiseToTray = [events] { events->minimiseToTray(); };
    host.restoreFromTray = [events] { events->restoreFromTray(); };
    host.afterDoneChoice = [options] { return options->afterDone(); };
    output->setRunHost(std::move(host));
    return events;
}

RunEvents* runEventsOf(const TForm1& form)
{
    return form.findChild<RunEvents*>(QStringLiteral("RunEvents"), Qt::FindDirectChildrenOnly);
}

}  // namespace qv
