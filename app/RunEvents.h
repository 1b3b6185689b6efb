// The main window's side of a batch: the start command, the encoder's frame hook, progress and
// termination events, the tray icon and its menu, the after-done actions and the engine log.
#pragma once

#include "core/BatchRun.h"
#include "core/BatchSession.h"
#include "core/Project.h"

#include <QDialog>
#include <QObject>
#include <memory>

class QPlainTextEdit;

namespace qv {

class TForm1;
class TOutPut_form;
class Toption_form;
class Tray;

// The hidden silent-track window. The silent tracks themselves are made by the batch session,
// as the encoder reads them.
class TForm_WAVEFILE : public QDialog {
    Q_OBJECT
public:
    explicit TForm_WAVEFILE(QWidget* parent);
};

class RunEvents : public QObject {
    Q_OBJECT
public:
    static QString noChangesQuestion();

    // session: the batch the output window starts; this object observes it beside the window.
    RunEvents(TForm1& form, BatchSession& session, TOutPut_form* output, Toption_form* options);
    ~RunEvents() override;

    // The after-done actions 0..5 (the options window's box order).
    void carryOutAfterDone(int choice);

    // Encoder events (the encoder calls them; tests may too).
    void FFEncoderVideoInputHook(int taskIndex, VideoFrame& frame);
    void FFEncoderProgress(const TProgressInfo& info);
    void FFEncoderTerminate(const TTerminateInfo& info);
    void FFLoggerLog(int thread, int level, const std::string& message);

    RunFlags& flags();
    // The snapshot the batch draws: the project's when the start command was given.
    SnapshotPtr batchSnapshot() const;
    Tray* tray() const { return tray_; }
    BatchSession& session() { return session_; }
    QPlainTextEdit* Memo1 = nullptr;

public slots:
    void RUN_ButtonClick();
    void minimiseToTray();
    void restoreFromTray();
    void trayOpenWindow();
    void trayPause();
    void trayExit();

private:
    void connectEncoder();
    void observeSession();
    QWidget* messageParent() const;
    void connectLogger();
    bool soundChosen() const;
    QString soundFile() const;
    int threadPriority() const;

    TForm1& form_;
    TOutPut_form* output_;
    Toption_form* options_;
    Tray* tray_ = nullptr;
    BatchSession& session_;
    IEngine* loggedEngine_ = nullptr;
};

// Creates the batch session, the output, options and silent-track windows, the tray and Memo1,
// and connects the start command and the encoder's events. Called once, at the output window's place in the
// creation order.
RunEvents* attachRunEvents(TForm1& form);

// The run events of a main window they were attached to; nullptr before that.
RunEvents* runEventsOf(const TForm1& form);

}  // namespace qv
