/*
 * Checks for a newer version. check fetches the info text from the endpoint through UpdateTransfer
 * and shows a busy cursor; infoArrived then compares the newest version in that text with the
 * host's current one. A newer version that offers a download is put to the user in a prompt;
 * accepting either reads the file list and passes it to the host's download, or opens a web link.
 * asked_ decides whether "no connection" and "no updates" are told, while a server failure is
 * always told. running_ refuses a second check until end.
 */
#include "output/UpdateChecker.h"

#include "platform/DesktopShell.h"
#include "platform/PromptService.h"

#include <QApplication>
#include <QNetworkAccessManager>

namespace qv {

UpdateChecker::UpdateChecker(UpdateEndpoint endpoint, UpdateCheckHost host, QObject* parent)
    : QObject(parent),
      endpoint_(std::move(endpoint)),
      host_(std::move(host)),
      network_(new QNetworkAccessManager(this)),
      transfer_(*network_, endpoint_.transferTimeoutMs)
{
    connect(&transfer_, &UpdateTransfer::finished, this, &UpdateChecker::infoArrived);
}

UpdateChecker::~UpdateChecker()
{
    // A check still running at destruction gives its busy cursor back here.
    if (busyCursor_) QApplication::restoreOverrideCursor();
}

void UpdateChecker::check(bool asked)
{
    if (running_) return;
    running_ = true;
    asked_ = asked;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    busyCursor_ = true;
    emit runningChanged(true);
    // The info text is capped at kMaxUpdateInfoBytes.
    transfer_.startText(endpoint_.infoAddress, kMaxUpdateInfoBytes);
}

void UpdateChecker::infoArrived(TransferResult result)
{
    if (busyCursor_) {
        QApplication::restoreOverrideCursor();
        busyCursor_ = false;
    }
    if (result == TransferResult::NoConnection) {
        if (asked_) tell(kNoConnectionText);
        return end();
    }
    if (result != TransferResult::Done) {
        tell(kServerUnavailableText);
        return end();
    }
    const UpdateInfo info = parseUpdateInfo(transfer_.text());
    // Without a currentVersion callback, an empty text is passed to versionNumber.
    const QString current = host_.currentVersion ? host_.currentVersion() : QString();
    if (info.newest <= versionNumber(current)) {
        if (asked_) tell(kNoUpdatesText);
        return end();
    }
    if (info.offersDownload) offer(info);
    end();
}

void UpdateChecker::offer(const UpdateInfo& info)
{
    if (prompt(host_.window, kTipsCaption, info.message, ButtonOk | ButtonCancel) != ButtonOk) return;
    if (!info.hasLink) {
        // Without a link, the update's file list is read before it goes to the host's download.
        const std::optional<UpdateInfo> withFiles = readUpdateFiles(info);
        if (!withFiles) tell(kServerUnavailableText);
        else if (host_.download) host_.download(*withFiles);
        return;
    }
    // Only a web page is opened; any other kind of address from the network is ignored.
    if (const std::optional<QUrl> link = openableLink(info.link); link && host_.shell)
        host_.shell->openUrl(*link);
}

void UpdateChecker::tell(const QString& text) { prompt(host_.window, kTipsCaption, text); }

void UpdateChecker::end()
{
    running_ = false;
    emit runningChanged(false);
}

}  // namespace qv
