// One running copy per user. The first copy holds a lock file and listens on a local socket of
// the same name; a later copy finds the lock taken, asks the first one over the socket to bring
// its main window to the front, and ends without showing anything.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace qv {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // name is the socket and lock name, "Quorvel_Software" for the program; folder holds both
    // (default: the user's runtime folder, so that every user has a copy of their own).
    explicit SingleInstance(QString name, QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this is the only running copy; it then listens for later copies.
    bool acquire();
    // For a later copy: asks the running copy to come to the front. Waits at most timeoutMs
    // for it to start listening (it may still be starting). True when the request was sent.
    bool askRunningCopyToShow(int timeoutMs = 3000);

    // For the update program: waits until no copy holds the lock (polling; a lock whose process
    // has died counts as free) and then holds it without listening, so that no copy can start
    // meanwhile. False when it is still held after timeoutMs.
    bool holdLockWhenFree(int timeoutMs);
    // Gives up the lock (and stops listening), so that a copy started next can take it.
    void release();

    QString socketPath() const;

    // For other programs of ours (the uninstaller): whether a running copy holds the lock now.
    // Takes the lock for a moment when it is free and leaves it free again; a lock left by a
    // copy that has ended does not count.
    bool isHeldByRunningCopy() const;

signals:
    // A later copy asked this one to bring its main window to the front.
    void showRequested();

private:
    void readRequest();
    QString lockPath() const;
    std::unique_ptr<QLockFile> makeLock() const;
    bool takeLockNow();

    QString name_;
    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

}  // namespace qv
