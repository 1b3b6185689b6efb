// The update window TUpdata_form ("Update"): shows the downloads of an update as they run, with
// a counter, a bar and its percentage, and a Cancel button; when they are done it hands over to
// the update program and the program ends.
#pragma once

#include "update/UpdateDownloads.h"
#include "platform/Settings.h"

#include <QDate>
#include <QDialog>
#include <functional>

class QLabel;
class QNetworkAccessManager;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qv {

class ProcessStarter;

inline const QString kDownloadingErrorText = QStringLiteral("Downloading error! Please try again later.");
inline const QString kDownloadingFinishedText =
    QStringLiteral("Downloading finished, the software will restart to complete update.");
inline const QString kRestartFailedText =
    QStringLiteral("Restart failed, please close other programs and try again.");
inline const QString kExitUpdatingText = QStringLiteral("In updating process, are you sure to exit?");

struct UpdateWindowHost {
    ProcessStarter* processes = nullptr;
    std::function<void()> endProgram;  // after the update program has started
    std::function<QDate()> today;
};

class TUpdata_form : public QDialog {
    Q_OBJECT
public:
    TUpdata_form(UpdateEndpoint endpoint, UpdatePlace place, Settings settings,
                 UpdateWindowHost host, QWidget* parent = nullptr);

    // The files of the update about to be shown; the download starts 500 ms after showing.
    void prepare(const UpdateInfo& info);

    UpdateDownloads& downloads() { return *downloads_; }

    // Each keeps its window's object name: Label1, Label2, ProgressBar1, Label3, Button1,
    // Button2, Timer1.
    QLabel* statusLabel = nullptr;          // "Updating ..."
    QLabel* fileCountLabel = nullptr;       // "[i/n]"
    QProgressBar* progressBar = nullptr;
    QLabel* percentLabel = nullptr;         // the percentage
    QPushButton* cancelButton = nullptr;    // Cancel
    QPushButton* downloadButton = nullptr;  // "Download Now", hidden
    QTimer* downloadDelay = nullptr;        // the start, 500 ms after showing

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void startDownloads();
    void downloadButtonClick();
    void showFile(int index, int count, qint64 length);
    void showProgress(qint64 received, qint64 length);
    void downloadsEnded(DownloadEnd end, const QString& detail);
    bool confirmCancel();

    QNetworkAccessManager* network_;
    UpdateDownloads* downloads_;
    Settings settings_;
    UpdateWindowHost host_;
    UpdateInfo info_;
    bool closingAfterEnd_ = false;
};

// "%d %" of received out of length.
QString percentText(qint64 received, qint64 length);

}  // namespace qv
