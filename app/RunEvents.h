// The main window's side of a batch: the start command, what the batch session reports (the tray
// icon and its menu, prompts, the after-done actions), and the engine log.
#pragma once

#include "core/BatchRun.h"
#include "core/BatchSession.h"
#include "core/Project.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <memory>

class QPlainTextEdit;

namespace qv {

class FileList;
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
    // list: where the batch's damaged-data counts go (may be missing in tests).
    RunEvents(TForm1& form, BatchSession& session, FileList* list, TOutPut_form* output, Toption_form* options);
    ~RunEvents() override;

    // The after-done actions 0..5 (the options window's box order).
    void carryOutAfterDone(int choice);

    void FFLoggerLog(int thread, int level, const std::string& message);

    RunFlags& flags();
    // The snapshot the batch draws: the project's when the start command was given.
    SnapshotPtr batchSnapshot() const;
    Tray* tray() const { return tray_; }
    BatchSession& session() { return session_; }
    Toption_form* options() const { return options_; }
    // The engine's log lines, hidden (object name "Memo1"); a refused output is explained by them.
    QPlainTextEdit* engineLog() const { return engineLog_; }

public slots:
    void RUN_ButtonClick();
    void minimiseToTray();
    void restoreFromTray();
    void trayOpenWindow();
    void trayPause();
    void trayExit();

private:
    void observeSession();
    QWidget* messageParent() const;
    void connectLogger();
    bool soundChosen() const;
    QString soundFile() const;
    int threadPriority() const;

    TForm1& form_;
    QPointer<FileList> list_;
    QPlainTextEdit* engineLog_ = nullptr;
    TOutPut_form* output_;
    Toption_form* options_;
    Tray* tray_ = nullptr;
    BatchSession& session_;
    IEngine* loggedEngine_ = nullptr;
};

}  // namespace qv
