// The downloads of one update, without a window: the signed digest list first, then each file in
// turn into the program folder, checked against the list as it lands. Any failure deletes every
// file this update has written. Then the hand-over: "Update.dat" in the user's data folder and
// the update program started there.
#pragma once

#include "update/UpdateDigests.h"
#include "update/UpdateInfo.h"
#include "update/UpdateTransfer.h"

#include <QDate>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;

namespace qv {

class ProcessStarter;
class Settings;

// Where updates come from; settings of the build, handed in so tests can point them elsewhere.
struct UpdateEndpoint {
    QUrl infoAddress;
    QByteArray publicKey;  // Ed25519, 32 bytes; empty: every download is refused
    int transferTimeoutMs = kUpdateTransferTimeoutMs;
};

// Where the program lives and leaves the list.
struct UpdatePlace {
    QString programFolder;   // ends with "/"
    QString userDataFolder;  // ends with "/"
    QString programName = QStringLiteral("Quorvel");
    QString updateProgramName = QStringLiteral("Upgrade");
};

enum class DownloadEnd {
    Finished,          // every file downloaded and checked
    NoConnection,      // an address did not answer, had no length, or stayed silent
    DownloadingError,  // wrong size, not signed, not listed, wrong digest, a refused target
    FolderNotWritable, // detail holds the system's message
    Cancelled,
};

class UpdateDownloads : public QObject {
    Q_OBJECT
public:
    UpdateDownloads(QNetworkAccessManager& network, UpdateEndpoint endpoint, UpdatePlace place,
                    QObject* parent = nullptr);

    void start(const UpdateInfo& info);
    // Stops the running download and deletes what this update wrote.
    void cancel();

    bool running() const { return running_; }
    int fileCount() const { return static_cast<int>(info_.files.size()); }
    const QStringList& downloaded() const { return downloaded_; }
    qint64 received() const { return transfer_.received(); }
    const UpdatePlace& place() const { return place_; }

signals:
    void fileStarted(int index, int count, qint64 length);
    void progressed(qint64 received, qint64 length);
    void ended(qv::DownloadEnd end, const QString& detail);

private:
    void digestListArrived(TransferResult result);
    void startFile();
    void fileArrived(TransferResult result);
    bool fileMatchesList(const QString& installedName) const;
    void finish(DownloadEnd end, const QString& detail = {});
    void deleteDownloads();

    UpdateEndpoint endpoint_;
    UpdatePlace place_;
    UpdateTransfer transfer_;
    UpdateInfo info_;
    std::optional<DigestList> digests_;
    QStringList downloaded_;
    QString current_;            // the file being written
    QString currentInstalled_;   // what it becomes
    int index_ = 0;
    bool running_ = false;
    bool fetchingList_ = false;
};

// The system's message when a file cannot be created in folder; empty when it can (the probe
// file is removed again).
QString folderWriteError(const QString& folder);

enum class HandOverResult { Started, StartFailed };

// "Update.dat" (the program's name, then every download, CR LF) in the user's data folder,
// "Date_count" 0 and "Date" today, and the update program started from the program folder with
// the user's data folder as its working folder.
HandOverResult handOverToUpdateProgram(const UpdatePlace& place, const QStringList& downloads,
                                       const Settings& settings, const QDate& today,
                                       ProcessStarter& processes);

}  // namespace qv
