// The uninstaller's window: checks and loads the install log beside the program, then, a
// second after it is shown, removes the uninstall entry and works through the log one entry
// per timer tick, ending with the success message and the uninstall page.
#pragma once

#include "uninstall/Uninstaller.h"

#include <QStringList>
#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;

namespace qv {

class UninstallWindow : public QWidget {
    Q_OBJECT
public:
    // programFile: the uninstaller's own program file; the log is looked for beside it.
    explicit UninstallWindow(const QString& programFile, QWidget* parent = nullptr);
    ~UninstallWindow() override;

    // The checks of the start: the question under the name "Uninstall", the log and its header.
    // False when the uninstall must not run (the window is then closed).
    bool prepare();
    // Shows the window and starts the one-second timer.
    void start();

    static const QString kRunningMessage;

signals:
    void finished();

private:
    void work();
    void carryOutLine();
    void end();

    QString programFile_;
    QStringList log_;
    std::unique_ptr<Uninstaller> uninstaller_;
    int line_ = 1;
    QLabel* fileLabel_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

}  // namespace qv
