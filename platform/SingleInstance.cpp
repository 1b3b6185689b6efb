#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>

namespace qv {
namespace {

Q_LOGGING_CATEGORY(lcSingle, "qv.single", QtWarningMsg)

const QByteArray kShowRequest = "show\n";

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return folder;
}

}  // namespace

SingleInstance::SingleInstance(QString name, QString folder, QObject* parent)
    : QObject(parent), name_(std::move(name)), folder_(folder.isEmpty() ? runtimeFolder() : folder)
{
}

SingleInstance::~SingleInstance()
{
    if (server_) server_->close();
}

QString SingleInstance::socketPath() const { return QDir(folder_).filePath(name_); }

QString SingleInstance::lockPath() const { return socketPath() + QStringLiteral(".lock"); }

std::unique_ptr<QLockFile> SingleInstance::makeLock() const
{
    auto lock = std::make_unique<QLockFile>(lockPath());
    // Only a lock whose process has died counts as stale, never one that is merely old.
    lock->setStaleLockTime(0);
    return lock;
}

bool SingleInstance::isHeldByRunningCopy() const
{
    if (lock_) return true;
    if (!QFileInfo::exists(lockPath())) return false;
    auto lock = makeLock();
    if (lock->tryLock(0)) return false;  // unlocked again when it goes out of scope
    // A lock that cannot be written (another user's folder) is not a running copy of ours.
    return lock->error() == QLockFile::LockFailedError;
}

bool SingleInstance::takeLockNow()
{
    QDir().mkpath(folder_);
    lock_ = makeLock();
    if (!lock_->tryLock(0)) {
        lock_.reset();
        return false;
    }
    return true;
}

bool SingleInstance::holdLockWhenFree(int timeoutMs)
{
    // Polled at a steady pace: QLockFile's own wait doubles its pauses up to seconds.
    const QDeadlineTimer deadline(timeoutMs);
    while (!takeLockNow()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

void SingleInstance::release()
{
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
    lock_.reset();
}

bool SingleInstance::acquire()
{
    if (!takeLockNow()) return false;
    // The lock is ours, so a socket file left behind is from a copy that crashed.
    QLocalServer::removeServer(socketPath());
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath()))
        qCWarning(lcSingle) << "cannot listen on" << socketPath() << server_->errorString();
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::readRequest);
    return true;
}

void SingleInstance::readRequest()
{
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            // Anything but the one request we know is ignored.
            if (peer->canReadLine() && peer->readLine(64) == kShowRequest) {
                qCInfo(lcSingle) << "a second copy asked for the main window";
                emit showRequested();
            }
            peer->disconnectFromServer();
        });
    }
}

bool SingleInstance::askRunningCopyToShow(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(200)) {
            socket.write(kShowRequest);
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return sent;
        }
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
}

}  // namespace qv
