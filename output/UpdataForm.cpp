/*
 * Runs the update window: showing it resets the counter, bar and percentage and starts a 500 ms
 * timer, which is stopped on its first timeout and then starts UpdateDownloads with the files
 * given by prepare. The downloads' fileStarted, progressed and ended signals drive the counter,
 * the bar and the closing. A finished download is handed over to the update program, and the host
 * then ends the program. Cancel, Escape and the close button go through reject, which asks before
 * cancelling a download that has already received data, while closingAfterEnd_ lets the window
 * close after the end without that question.
 */
#include "output/UpdataForm.h"

#include "output/UpdateChecker.h"
#include "platform/PromptService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qv {
namespace {

constexpr int kStartDelayMs = 500;
// The bar counts in per mille: a file's byte count may not fit its int range.
constexpr int kBarSteps = 1000;

QLabel* makeLabel(const char* name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QPushButton* makeButton(const char* name, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

}  // namespace

QString percentText(qint64 received, qint64 length)
{
    // The percentage is computed in qint64: 512 of 2048 bytes gives "25 %", and an unknown length
    // of 0 gives "0 %".
    const qint64 percent = length > 0 ? received * 100 / length : 0;
    return QString::number(percent) + QStringLiteral(" %");
}

TUpdata_form::TUpdata_form(UpdateEndpoint endpoint, UpdatePlace place, Settings settings,
                           UpdateWindowHost host, QWidget* parent)
    : QDialog(parent),
      network_(new QNetworkAccessManager(this)),
      downloads_(new UpdateDownloads(*network_, std::move(endpoint), std::move(place), this)),
      settings_(std::move(settings)),
      host_(std::move(host))
{
    setObjectName(QStringLiteral("Updata_form"));
    setWindowTitle(QStringLiteral("Update"));
    setModal(true);
    statusLabel = makeLabel("Label1", QStringLiteral("Updating ..."), this);
    fileCountLabel = makeLabel("Label2", QStringLiteral("[1/1]"), this);
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar->setRange(0, kBarSteps);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    percentLabel = makeLabel("Label3", percentText(0, 0), this);
    cancelButton = makeButton("Button1", QStringLiteral("Cancel"), this);
    downloadButton = makeButton("Button2", QStringLiteral("Download Now"), this);
    downloadButton->hide();
    downloadDelay = new QTimer(this);
    downloadDelay->setObjectName(QStringLiteral("Timer1"));
    downloadDelay->setInterval(kStartDelayMs);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(statusLabel);
    top->addStretch(1);
    top->addWidget(fileCountLabel);
    layout->addLayout(top);
    auto* bar = new QHBoxLayout;
    bar->addWidget(progressBar, 1);
    bar->addWidget(percentLabel);
    layout->addLayout(bar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(downloadButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    setFixedSize(380, 120);

    connect(downloadDelay, &QTimer::timeout, this, &TUpdata_form::startDownloads);
    connect(downloadButton, &QPushButton::clicked, this, &TUpdata_form::downloadButtonClick);
    connect(cancelButton, &QPushButton::clicked, this, &TUpdata_form::reject);
    connect(downloads_, &UpdateDownloads::fileStarted, this, &TUpdata_form::showFile);
    connect(downloads_, &UpdateDownloads::progressed, this, &TUpdata_form::showProgress);
    connect(downloads_, &UpdateDownloads::ended, this, &TUpdata_form::downloadsEnded);
    // The button is enabled again whenever the dialog finishes, so a later showing can start the
    // downloads again.
    connect(this, &QDialog::finished, this, [this] { downloadButton->setEnabled(true); });
}

void TUpdata_form::prepare(const UpdateInfo& info) { info_ = info; }

void TUpdata_form::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The flag is cleared on each showing, so a reused window asks again before cancelling.
    closingAfterEnd_ = false;
    // Shows the total before the first fileStarted arrives.
    fileCountLabel->setText(QStringLiteral("[1/%1]").arg(info_.files.size()));
    progressBar->setValue(0);
    percentLabel->setText(percentText(0, 0));
    downloadDelay->start();
}

void TUpdata_form::startDownloads()
{
    // The timer repeats, so it is stopped first to start the downloads only once.
    downloadDelay->stop();
    downloadButtonClick();
}

void TUpdata_form::downloadButtonClick()
{
    downloadButton->setEnabled(false);
    downloads_->start(info_);
}

void TUpdata_form::showFile(int index, int count, qint64 length)
{
    // index counts from zero and is shown from one: index 0 of 3 reads "[1/3]".
    fileCountLabel->setText(QStringLiteral("[%1/%2]").arg(index + 1).arg(count));
    showProgress(0, length);
}

void TUpdata_form::showProgress(qint64 received, qint64 length)
{
    // The multiplication stays in qint64 before the cast: 3,000,000,000 of 6,000,000,000 bytes
    // gives 500 steps, and the result never exceeds 1000.
    const int steps = length > 0 ? static_cast<int>(received * kBarSteps / length) : 0;
    progressBar->setValue(steps);
    percentLabel->setText(percentText(received, length));
}

void TUpdata_form::downloadsEnded(DownloadEnd end, const QString& detail)
{
    switch (end) {
    // A cancel shows no message and goes on to close the window as rejected.
    case DownloadEnd::Cancelled: break;
    case DownloadEnd::NoConnection: prompt(this, kTipsCaption, kNoConnectionText); break;
    case DownloadEnd::DownloadingError: prompt(this, kTipsCaption, kDownloadingErrorText); break;
    case DownloadEnd::FolderNotWritable:
        prompt(this, kTipsCaption, detail, ButtonOk, PromptIcon::Error);
        break;
    case DownloadEnd::Finished: {
        progressBar->setValue(kBarSteps);
        percentLabel->setText(QStringLiteral("100 %"));
        prompt(this, kTipsCaption, kDownloadingFinishedText);
        const QDate today = host_.today ? host_.today() : QDate::currentDate();
        // A missing process starter counts as a failed hand-over: the restart message is shown and
        // the window closes as rejected without ending the program.
        if (!host_.processes
            || handOverToUpdateProgram(downloads_->place(), downloads_->downloaded(), settings_,
                                       today, *host_.processes)
                   != HandOverResult::Started) {
            prompt(this, kTipsCaption, kRestartFailedText);
            break;
        }
        // Set before closing, so a reject arriving now closes at once without the cancel question.
        closingAfterEnd_ = true;
        // done is called only for a shown window, but endProgram runs either way.
        if (isVisible()) done(QDialog::Accepted);
        if (host_.endProgram) host_.endProgram();
        return;
    }
    }
    closingAfterEnd_ = true;
    if (isVisible()) done(QDialog::Rejected);
}

bool TUpdata_form::confirmCancel()
{
    // Nothing has arrived yet when the current file has no bytes and no file has finished.
    const bool nothingArrived = downloads_->received() == 0 && downloads_->downloaded().isEmpty();
    // A stopped download, or one with nothing received, is cancelled without asking.
    if (!downloads_->running() || nothingArrived) {
        downloads_->cancel();
        return true;
    }
    if (prompt(this, kTipsCaption, kExitUpdatingText, ButtonOk | ButtonCancel) != ButtonOk) return false;
    downloads_->cancel();
    return true;
}

// Cancel, Escape and the window's close button all come here.
void TUpdata_form::reject()
{
    // After the end, the window closes plainly with no question and no cancel.
    if (closingAfterEnd_) return QDialog::reject();
    // The timer is stopped first, so a cancel during the 500 ms delay also keeps the downloads
    // from starting.
    downloadDelay->stop();
    if (!confirmCancel()) return;
    closingAfterEnd_ = true;
    if (isVisible()) QDialog::reject();
}

}  // namespace qv
