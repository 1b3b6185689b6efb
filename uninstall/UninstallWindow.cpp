/*
 * Runs the uninstall as a window that works through the install log. prepare() asks for
 * confirmation when the program is named "Uninstall", loads the install log beside the program,
 * checks that its first line is the header, and builds the Uninstaller for that folder. start()
 * shows the window, and a second later work() stops if a running copy holds the lock. Otherwise
 * work() removes the uninstall entry and hands log lines from 1 onwards to carryOutLine().
 * carryOutLine() updates the bar and file label for each line and calls itself again, through
 * timers for files and folder chains. end() reports success and opens the uninstall page.
 */
#include "uninstall/UninstallWindow.h"

#include "platform/PromptService.h"
#include "platform/Services.h"
#include "platform/SingleInstance.h"
#include "platform/WindowPlacement.h"
#include "setup/InstallLog.h"

#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qv {
namespace {

const QString kCaption = QStringLiteral("Tip");
constexpr int kStartDelayMs = 1000;
constexpr int kShownDelayMs = 200;
constexpr int kFolderChainDelayMs = 1000;
constexpr int kFileDelayMs = 10;

}  // namespace

const QString UninstallWindow::kRunningMessage = QStringLiteral("Quorvel Runing\uFF0CCan't Uninstall!");

UninstallWindow::UninstallWindow(const QString& programFile, QWidget* parent)
    : QWidget(parent), programFile_(QFileInfo(programFile).absoluteFilePath())
{
    setObjectName(QStringLiteral("UninstallWindow"));
    setWindowTitle(QStringLiteral("Quorvel Uninstall"));
    setFixedSize(440, 200);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Uninstall Status"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("Please wait while Quorvel is removed from your computer.")));
    layout->addSpacing(8);
    layout->addWidget(new QLabel(QStringLiteral("Uninstall Quorvel...")));
    fileLabel_ = new QLabel;
    fileLabel_->setObjectName(QStringLiteral("FileLabel"));
    fileLabel_->setTextFormat(Qt::PlainText);
    fileLabel_->setMinimumWidth(1);
    layout->addWidget(fileLabel_);
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("ProgressBar"));
    progress_->setTextVisible(false);
    layout->addWidget(progress_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));  // as the wizard's, but inert
    cancel->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

UninstallWindow::~UninstallWindow() = default;

bool UninstallWindow::prepare()
{
    const QFileInfo program(programFile_);
    // The question is asked only when the file is named exactly "Uninstall"; under any other name
    // the uninstall goes ahead without asking.
    if (program.fileName() == QLatin1String("Uninstall") &&
        prompt(this, kCaption,
               QStringLiteral("Are you sure you want to completely remove Quorvel and all of it's components?"),
               ButtonYes | ButtonNo, PromptIcon::Question) != ButtonYes)
        return false;
    if (!loadInstallLog(program.absolutePath() + QLatin1Char('/') + kInstallLogName, &log_) ||
        log_.isEmpty() || log_.first() != kInstallLogHeader) {
        prompt(this, kCaption, QStringLiteral("Uninstall error!"), ButtonOk, PromptIcon::Error);
        return false;
    }
    uninstaller_ = std::make_unique<Uninstaller>(currentUninstallPlaces(program.absolutePath()));
    return true;
}

void UninstallWindow::start()
{
    centreOnScreen(this);
    show();
    QTimer::singleShot(kStartDelayMs, this, &UninstallWindow::work);
}

void UninstallWindow::work()
{
    // The program holds its single-copy lock while it runs; its files are not taken from under it.
    if (SingleInstance(QStringLiteral("Quorvel_Software")).isHeldByRunningCopy()) {
        prompt(this, kCaption, kRunningMessage, ButtonOk, PromptIcon::Error);
        close();
        emit finished();
        return;
    }
    progress_->setRange(1, std::max(1, int(log_.size()) - 1));
    progress_->setValue(0);
    repaint();
    QTimer::singleShot(kShownDelayMs, this, [this] {
        services().uninstallEntry->remove();
        line_ = 1;
        carryOutLine();
    });
}

void UninstallWindow::carryOutLine()
{
    if (line_ >= log_.size()) {
        end();
        return;
    }
    const QString& line = log_.at(line_);
    const Uninstaller::Kind kind = Uninstaller::kindOf(line);
    if (kind == Uninstaller::Kind::FolderChain) {
        // Give the file system a moment before folders are taken away.
        QTimer::singleShot(kFolderChainDelayMs, this, [this, line] {
            uninstaller_->carryOut(line);
            // The value is set before the increment, so the first entry shows the minimum 1 and
            // the last entry shows the maximum.
            progress_->setValue(line_++);
            carryOutLine();
        });
        return;
    }
    if (kind == Uninstaller::Kind::File) fileLabel_->setText(line);
    // The result is not checked, so refused or failed entries never stop the walk.
    uninstaller_->carryOut(line);
    progress_->setValue(line_++);
    // Files advance through a 10 ms timer, which lets the label and bar repaint; other folder
    // lines continue at once in the same call.
    if (kind == Uninstaller::Kind::File)
        QTimer::singleShot(kFileDelayMs, this, &UninstallWindow::carryOutLine);
    else
        carryOutLine();
}

void UninstallWindow::end()
{
    prompt(this, kCaption, QStringLiteral("Quorvel was successfully removed from your computer."),
           ButtonOk, PromptIcon::Question);
    services().shell->openUrl(QUrl(QStringLiteral(QV_UNINSTALL_PAGE)));
    close();
    emit finished();
}

}  // namespace qv
