/*
 * Wraps one QNetworkReply at a time: start sends the GET, readHeaders checks status and
 * Content-Length and opens the file, readBody and readBlock move bounded blocks into the hash and
 * the file or text, and replyFinished drains the rest. Every outcome goes through end, which
 * clears reply_ first, so finished is emitted once per transfer and later signals find no reply.
 */
#include "update/UpdateTransfer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace qv {
namespace {

constexpr qint64 kReadBufferBytes = 1 << 20;
constexpr qint64 kBlockBytes = 64 * 1024;
// At most kBlocksPerTurn blocks of kBlockBytes, 256 KiB, are read per event before readBody queues
// itself again.
constexpr int kBlocksPerTurn = 4;

}  // namespace

UpdateTransfer::UpdateTransfer(QNetworkAccessManager& network, int timeoutMs, QObject* parent)
    : QObject(parent), network_(network)
{
    silence_.setSingleShot(true);
    silence_.setInterval(timeoutMs);
    // The timer restarts on every body read, so it measures silence, not the whole transfer.
    connect(&silence_, &QTimer::timeout, this, [this] { end(TransferResult::NoConnection); });
}

UpdateTransfer::~UpdateTransfer()
{
    // A running reply is disconnected before the abort, so finished is not emitted from the
    // destructor.
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void UpdateTransfer::startText(const QUrl& address, qint64 maxBytes)
{
    file_.reset();
    path_.clear();
    start(address, maxBytes);
}

void UpdateTransfer::startFile(const QUrl& address, const QString& path, qint64 maxBytes)
{
    file_ = std::make_unique<QFile>(path);
    path_ = path;
    start(address, maxBytes);
}

void UpdateTransfer::start(const QUrl& address, qint64 maxBytes)
{
    // Every counter and the hash are reset here, so sha256 and received describe only the latest
    // transfer.
    maxBytes_ = maxBytes;
    length_ = -1;
    received_ = 0;
    headersRead_ = false;
    text_.clear();
    fileError_.clear();
    hash_.reset();
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quorvel"));
    // The sizes must be the ones on the wire: a compressed answer would not match them.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    reply_ = network_.get(request);
    // The network thread holds at most this much for us; it waits while the window catches up.
    reply_->setReadBufferSize(kReadBufferBytes);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &UpdateTransfer::readHeaders);
    connect(reply_, &QNetworkReply::readyRead, this, &UpdateTransfer::readBody);
    connect(reply_, &QNetworkReply::finished, this, &UpdateTransfer::replyFinished);
    silence_.start();
}

void UpdateTransfer::cancel() { end(TransferResult::Cancelled); }

void UpdateTransfer::readHeaders()
{
    if (!reply_ || headersRead_) return;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400) return;  // a redirect: the next answer's headers count
    headersRead_ = true;
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (status < 200 || status >= 300 || !length.isValid()) return end(TransferResult::NoConnection);
    length_ = length.toLongLong();
    if (length_ < 0) return end(TransferResult::NoConnection);
    // lengthKnown fires before the size check, so listeners learn the length even of an answer
    // refused as TooLarge.
    emit lengthKnown(length_);
    if (length_ > maxBytes_) return end(TransferResult::TooLarge);
    // The file is created or emptied only after the answer passed these checks, so a refused
    // answer leaves an existing file untouched.
    if (file_ && !file_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fileError_ = file_->errorString();
        return end(TransferResult::WriteFailed);
    }
}

void UpdateTransfer::readBody()
{
    if (!reply_) return;
    if (!headersRead_) readHeaders();
    // readHeaders may have ended the transfer, which clears reply_; without a length nothing is
    // read.
    if (!reply_ || length_ < 0) return;
    silence_.start();
    // A few blocks at a time, so the window never waits long for its events.
    for (int i = 0; i < kBlocksPerTurn && reply_ && reply_->bytesAvailable() > 0; ++i) readBlock();
    if (reply_ && reply_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &UpdateTransfer::readBody, Qt::QueuedConnection);
}

void UpdateTransfer::readBlock()
{
    // Bytes past the announced length are never taken.
    const QByteArray block = reply_->read(std::min(kBlockBytes, length_ - received_));
    if (block.isEmpty()) return;
    hash_.addData(block);
    if (file_) {
        if (file_->write(block) != block.size()) {
            fileError_ = file_->errorString();
            return end(TransferResult::WriteFailed);
        }
    } else {
        text_ += block;
    }
    received_ += block.size();
    emit progressed(received_, length_);
    if (received_ == length_) end(TransferResult::Done);
}

void UpdateTransfer::replyFinished()
{
    if (!reply_) return;
    if (!headersRead_) readHeaders();
    while (reply_ && length_ >= 0 && reply_->bytesAvailable() > 0 && received_ < length_) readBlock();
    if (!reply_) return;
    if (!headersRead_ || length_ < 0) return end(TransferResult::NoConnection);
    end(received_ == length_ ? TransferResult::Done : TransferResult::Short);
}

void UpdateTransfer::end(TransferResult result)
{
    if (!reply_) return;
    silence_.stop();
    QNetworkReply* reply = reply_;
    // reply_ is cleared before the reply is touched, so any slot reached again during this call
    // returns at its null check.
    reply_ = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    if (file_ && file_->isOpen()) {
        // A failed flush turns only Done into WriteFailed; any other result is kept.
        if (!file_->flush() && result == TransferResult::Done) {
            fileError_ = file_->errorString();
            result = TransferResult::WriteFailed;
        }
        file_->close();
    }
    emit finished(result);
}

}  // namespace qv
