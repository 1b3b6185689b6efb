/*
 * Claims output names and writes whole files through POSIX calls on names encoded with
 * QFile::encodeName. claim creates a marker and then the empty claim file, both exclusively and
 * never through a link. It records the claim's device, inode and marker in claims_, and starts a
 * refresher thread with the first claim. release and the destructor remove a claim file only while
 * it is still that same empty file. The refresher touches markers every refreshEvery_ under mutex_
 * until the destructor sets stopping_, joins it and releases what is left. writeWholeFile stages
 * the content in a hidden temporary beside the target and commits it by link or rename.
 */
#include "core/FileClaim.h"

#include "engine/TemporaryName.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qv {
namespace {

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// Loops because write may take fewer bytes than asked. EINTR retries; any other error, or a write
// of zero bytes, returns false, and errno is left as write set it when n < 0.
bool writeAll(int fd, const QByteArray& content)
{
    qint64 done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

FileClaims::FileClaims(std::chrono::milliseconds refreshEvery) : refreshEvery_(refreshEvery) {}

// stopping_ is set under the lock before notifying, so the refresher's wait predicate cannot miss
// it. claim also checks stopping_, so no thread starts afterwards. Joining before releaseAll keeps
// touches from running while claims are removed.
FileClaims::~FileClaims()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (refresher_.joinable()) refresher_.join();
    releaseAll();
}

void FileClaims::touchMarkersLocked()
{
    // Null times set both times to now, and AT_SYMLINK_NOFOLLOW touches a link at the marker name
    // rather than its target. Failures are ignored: a missing marker is simply not touched.
    for (const Identity& held : std::as_const(claims_))
        ::utimensat(AT_FDCWD, held.marker.constData(), nullptr, AT_SYMLINK_NOFOLLOW);
}

void FileClaims::refreshWhileHeld()
{
    // wait_for returns false when refreshEvery_ runs out with stopping_ still false, giving one
    // round of touches per interval. The lock is held while touching and released while waiting.
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, refreshEvery_, [this] { return stopping_; })) touchMarkersLocked();
}

void FileClaims::refreshMarkers()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    touchMarkersLocked();
}

bool FileClaims::claim(const QString& path)
{
    // The marker first: whenever the claim exists, a sweep can tell whose it is.
    const QByteArray marker = QByteArray::fromStdString(engine::temporaryNameFor(encoded(path).toStdString()));
    const int markerFd = ::open(marker.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (markerFd < 0) return false;
    ::close(markerFd);
    // When the name is taken, the marker made just before is unlinked, so a failed claim leaves
    // nothing behind.
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        ::unlink(marker.constData());
        return false;
    }
    struct stat info {};
    ::fstat(fd, &info);
    ::close(fd);
    // The sweep takes a claim only when it is no newer than its marker.
    ::utimensat(AT_FDCWD, marker.constData(), nullptr, AT_SYMLINK_NOFOLLOW);
    const std::lock_guard<std::mutex> lock(mutex_);
    // The device and inode come from fstat on the descriptor that created the file, so release can
    // tell later whether the name still refers to it. The refresher is started only once, and
    // never after the destructor has begun.
    claims_.insert(path, Identity{info.st_dev, info.st_ino, marker});
    if (!refresher_.joinable() && !stopping_) refresher_ = std::thread([this] { refreshWhileHeld(); });
    return true;
}

void FileClaims::release(const QString& path)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = claims_.constFind(path);
    if (it == claims_.constEnd()) return;
    struct stat info {};
    // A file renamed onto the name (the finished output) has another inode and stays. The marker
    // is removed and the entry erased in every case.
    if (::lstat(encoded(path).constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0 &&
        info.st_dev == it->device && info.st_ino == it->inode)
        ::unlink(encoded(path).constData());
    ::unlink(it->marker.constData());
    claims_.erase(it);
}

void FileClaims::releaseAll()
{
    // Keys are copied under the lock and released without it, because release locks mutex_ itself
    // and std::mutex is not recursive.
    QList<QString> paths;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        paths = claims_.keys();
    }
    for (const QString& path : paths) release(path);
}

// claims is captured by reference and must outlive the function. A free name is claimed and so not
// taken. An existing name fails the claim and nameInUse is true, so it is taken.
std::function<bool(const QString&)> takenUnlessClaimed(FileClaims& claims)
{
    // A name that cannot be claimed in a folder that takes no new files is not taken: the
    // writer then says why it cannot write there, instead of the search for a free name running on.
    return [&claims](const QString& name) { return !claims.claim(name) && nameInUse(name); };
}

// lstat, so a link pointing nowhere still counts as in use.
bool nameInUse(const QString& path)
{
    struct stat info {};
    return ::lstat(encoded(path).constData(), &info) == 0;
}

// The set merges folders, so ten sources in one folder sweep it once.
void SweepOutputFolders(IEngine& engine, const OutputSettings& settings, const QStringList& sources)
{
    QSet<QString> folders;
    if (settings.toNewFolder) folders.insert(QFileInfo(settings.folder).absoluteFilePath());
    else
        for (const QString& source : sources) folders.insert(QFileInfo(source).absolutePath());
    for (const QString& folder : folders) engine.RemoveStaleTemporaries(encoded(folder).toStdString());
}

bool writeWholeFile(const QString& path, const QByteArray& content, QString* error, bool newOnly)
{
    const QFileInfo info(path);
    // Hidden name beside the target, for example "/out/.a.mp4.<pid>-<16 hex digits>.part", made in
    // the same folder so link and rename stay within one file system.
    const QString temporary = info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                              QStringLiteral(".%1-%2.part")
                                  .arg(::getpid())
                                  .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    auto fail = [&](int code) {
        if (error) *error = path + QStringLiteral(": cannot write: ") + QString::fromLocal8Bit(std::strerror(code));
        return false;
    };
    const int fd = ::open(encoded(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return fail(errno);
    const bool written = writeAll(fd, content) && ::fsync(fd) == 0;
    // errno is saved before close can change it. The error reported is close's when the writes
    // succeeded, otherwise that of write or fsync.
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        ::unlink(encoded(temporary).constData());
        return fail(written ? errno : writeError);
    }
    // link() never replaces; rename() replaces the name itself (a link there included).
    const int committed = newOnly ? ::link(encoded(temporary).constData(), encoded(path).constData())
                                  : ::rename(encoded(temporary).constData(), encoded(path).constData());
    const int commitError = errno;
    // After link the temporary is a second name of the file and is always removed. After a
    // successful rename it no longer exists, so it is unlinked only on failure.
    if (newOnly || committed != 0) ::unlink(encoded(temporary).constData());
    return committed == 0 || fail(commitError);
}

}  // namespace qv
