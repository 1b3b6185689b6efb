/*
 * Runs one update's downloads as a chain driven by the transfer's finished signal: start probes
 * the folder and fetches the digest list, digestListArrived verifies it, then startFile and
 * fileArrived alternate once per file until index_ passes the last. fetchingList_ tells the shared
 * signal handlers which stage is running. Every path ends in finish, which deletes the written
 * files unless the end is Finished. The free functions probe a folder and hand a finished download
 * to the update program.
 */
#include "update/UpdateDownloads.h"

#include "update/UpdateTargets.h"
#include "platform/ProcessStarter.h"
#include "platform/Settings.h"
#include "upgrade/UpdateList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryFile>

namespace qv {
namespace {

Q_LOGGING_CATEGORY(lcUpdate, "qv.update", QtInfoMsg)

DownloadEnd endFor(TransferResult result)
{
    // Short and any other result not named here fall to the default, so a digest list longer than
    // kMaxDigestListBytes (TooLarge) ends as DownloadingError.
    switch (result) {
    case TransferResult::Done: return DownloadEnd::Finished;
    case TransferResult::NoConnection: return DownloadEnd::NoConnection;
    case TransferResult::Cancelled: return DownloadEnd::Cancelled;
    case TransferResult::WriteFailed: return DownloadEnd::FolderNotWritable;
    default: return DownloadEnd::DownloadingError;
    }
}

}  // namespace

// transfer_ is built from endpoint_.transferTimeoutMs, which works only because endpoint_ is
// declared before transfer_ and so is already initialized.
UpdateDownloads::UpdateDownloads(QNetworkAccessManager& network, UpdateEndpoint endpoint,
                                 UpdatePlace place, QObject* parent)
    : QObject(parent),
      endpoint_(std::move(endpoint)),
      place_(std::move(place)),
      transfer_(network, endpoint_.transferTimeoutMs)
{
    connect(&transfer_, &UpdateTransfer::finished, this, [this](TransferResult result) {
        if (fetchingList_) digestListArrived(result);
        else fileArrived(result);
    });
    connect(&transfer_, &UpdateTransfer::progressed, this, [this](qint64 received, qint64 length) {
        if (!fetchingList_) emit progressed(received, length);
    });
}

void UpdateDownloads::start(const UpdateInfo& info)
{
    // A start while running is ignored; a failed folder probe calls finish at once, so ended is
    // emitted before start returns.
    if (running_) return;
    info_ = info;
    digests_.reset();
    downloaded_.clear();
    index_ = 0;
    running_ = true;
    const QString writeError = folderWriteError(place_.programFolder);
    if (!writeError.isEmpty()) return finish(DownloadEnd::FolderNotWritable, writeError);
    fetchingList_ = true;
    transfer_.startText(digestListAddress(endpoint_.infoAddress), kMaxDigestListBytes);
}

void UpdateDownloads::cancel()
{
    if (!running_) return;
    if (transfer_.running()) transfer_.cancel();  // ends through fileArrived
    else finish(DownloadEnd::Cancelled);
}

void UpdateDownloads::digestListArrived(TransferResult result)
{
    fetchingList_ = false;
    if (result != TransferResult::Done) return finish(endFor(result));
    QString why;
    // The list must verify under the build's public key and name exactly info_.newest; otherwise
    // no file is fetched.
    digests_ = verifiedDigestList(transfer_.text(), endpoint_.publicKey, info_.newest, &why);
    if (!digests_) return finish(DownloadEnd::DownloadingError, QStringLiteral("digest list: ") + why);
    startFile();
}

void UpdateDownloads::startFile()
{
    // Passing the last file is the only way to Finished; an empty file list finishes right after
    // the digest list verifies.
    if (index_ >= fileCount()) return finish(DownloadEnd::Finished);
    const UpdateFile& file = info_.files[index_];
    QString why;
    const std::optional<UpdateTarget> target =
        updateTarget(place_.programFolder, file.address, file.folderLine, &why);
    if (!target) return finish(DownloadEnd::DownloadingError, file.address + QStringLiteral(": ") + why);
    // Only what the maker signed is fetched, and never onto a file the update installs.
    const QString downloadName = target->downloadPath.mid(place_.programFolder.size());
    const auto listed = digests_->files.find(target->installedName);
    if (listed == digests_->files.end() || digests_->files.count(downloadName)
        || downloadName == place_.programName)
        return finish(DownloadEnd::DownloadingError, file.address + QStringLiteral(": not in the signed list"));
    if (!QDir().mkpath(QFileInfo(target->downloadPath).absolutePath()))
        return finish(DownloadEnd::FolderNotWritable,
                      QStringLiteral("cannot make the folder of ") + target->downloadPath);
    current_ = target->downloadPath;
    currentInstalled_ = target->installedName;
    // The index is captured now, so fileStarted reports this file although it fires later, when
    // the headers give a length.
    connect(&transfer_, &UpdateTransfer::lengthKnown, this,
            [this, index = index_](qint64 length) { emit fileStarted(index, fileCount(), length); },
            Qt::SingleShotConnection);
    // The signed size is the transfer's limit, so a Content-Length above it ends as TooLarge
    // before the file is opened.
    transfer_.startFile(QUrl(file.address), current_, listed->second.size);
}

bool UpdateDownloads::fileMatchesList(const QString& installedName) const
{
    // Both checks use the transfer's counters for the file just ended: received must equal the
    // signed size and the SHA-256 of those bytes the signed digest.
    const auto listed = digests_->files.find(installedName);
    return listed != digests_->files.end() && transfer_.received() == listed->second.size
           && transfer_.sha256() == listed->second.sha256;
}

void UpdateDownloads::fileArrived(TransferResult result)
{
    // A file whose length never came must not leave its Single-shot connection behind.
    disconnect(&transfer_, &UpdateTransfer::lengthKnown, this, nullptr);
    const QString path = std::exchange(current_, QString());
    // The file is recorded whenever it exists, even partly written, so a later failure or cancel
    // deletes it too.
    if (!path.isEmpty() && QFile::exists(path)) downloaded_.append(path);
    if (result == TransferResult::TooLarge)
        return finish(DownloadEnd::DownloadingError, path + QStringLiteral(": not the signed size"));
    if (result == TransferResult::WriteFailed)
        return finish(DownloadEnd::FolderNotWritable, transfer_.fileError());
    if (result != TransferResult::Done) return finish(endFor(result), path);
    if (!fileMatchesList(currentInstalled_))
        return finish(DownloadEnd::DownloadingError, path + QStringLiteral(": not the signed file"));
    ++index_;
    startFile();
}

void UpdateDownloads::finish(DownloadEnd end, const QString& detail)
{
    running_ = false;
    fetchingList_ = false;
    if (end != DownloadEnd::Finished) {
        deleteDownloads();
        qCInfo(lcUpdate) << "update download ended:" << static_cast<int>(end) << detail;
    }
    emit ended(end, detail);
}

void UpdateDownloads::deleteDownloads()
{
    for (const QString& path : std::as_const(downloaded_)) QFile::remove(path);
    downloaded_.clear();
}

QString folderWriteError(const QString& folder)
{
    // The XXXXXX gets a unique suffix; the probe file is removed when probe goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".update-probe-XXXXXX")));
    if (probe.open()) return QString();
    return probe.errorString();
}

HandOverResult handOverToUpdateProgram(const UpdatePlace& place, const QStringList& downloads,
                                       const Settings& settings, const QDate& today,
                                       ProcessStarter& processes)
{
    QFile list(place.userDataFolder + kUpdateListName);
    // A failed open, write or flush returns before the settings change and before any program is
    // started.
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || list.write(updateListText(place.programName, downloads)) < 0 || !list.flush())
        return HandOverResult::StartFailed;
    list.close();
    settings.setDateCount(0);
    settings.setDate(today.toString(QStringLiteral("yyyy-MM-dd")));
    const bool started = processes.startDetached(place.programFolder + place.updateProgramName, {},
                                                 place.userDataFolder);
    return started ? HandOverResult::Started : HandOverResult::StartFailed;
}

}  // namespace qv
