// One HTTP GET of the update check or download over Qt Network, on the caller's thread and
// without blocking it: the answer must state its Content-Length, is read only up to that length
// and at most up to a limit, and a transfer that stays silent for the time-out counts as no
// connection. The body goes to memory or, with its SHA-256 worked out on the way, to a file.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;

namespace qv {

inline constexpr int kUpdateTransferTimeoutMs = 15000;

enum class TransferResult {
    Done,          // exactly Content-Length bytes arrived
    NoConnection,  // no answer, an error status, no Content-Length, or the time-out
    TooLarge,      // Content-Length above the limit
    Short,         // the answer ended before Content-Length bytes
    WriteFailed,   // the file could not be written
    Cancelled,
};

class UpdateTransfer : public QObject {
    Q_OBJECT
public:
    UpdateTransfer(QNetworkAccessManager& network, int timeoutMs, QObject* parent = nullptr);
    ~UpdateTransfer() override;

    // Into memory; maxBytes bounds what is accepted.
    void startText(const QUrl& address, qint64 maxBytes);
    // Into path (created or emptied when the answer's length is known); the file is closed,
    // never deleted, when the transfer ends.
    void startFile(const QUrl& address, const QString& path, qint64 maxBytes);
    void cancel();

    bool running() const { return reply_ != nullptr; }
    qint64 contentLength() const { return length_; }
    qint64 received() const { return received_; }
    const QByteArray& text() const { return text_; }
    QByteArray sha256() const { return hash_.result(); }
    QString fileError() const { return fileError_; }

signals:
    void lengthKnown(qint64 contentLength);
    void progressed(qint64 received, qint64 contentLength);
    void finished(qv::TransferResult result);

private:
    void start(const QUrl& address, qint64 maxBytes);
    void readHeaders();
    void readBody();
    void readBlock();
    void end(TransferResult result);
    void replyFinished();

    QNetworkAccessManager& network_;
    QTimer silence_;
    QPointer<QNetworkReply> reply_;
    std::unique_ptr<QFile> file_;
    QString path_;
    QString fileError_;
    QByteArray text_;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    qint64 maxBytes_ = 0;
    qint64 length_ = -1;
    qint64 received_ = 0;
    bool headersRead_ = false;
};

}  // namespace qv
