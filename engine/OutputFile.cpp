/*
 * Writes an encoder's output into an exclusively created temporary that reaches the output name
 * only by a rename in commit, and sweeps a folder of temporaries left by interrupted runs. The
 * calls go in order: open makes the temporary and an I/O context whose static write and seek
 * callbacks get this object back as self; the caller writes through io(); commit flushes, closes
 * and renames. write keeps the first errno in writeError_, so commit can still report it after the
 * flush. On any failure the temporary is unlinked, and the destructor's discard removes whatever
 * temporary is still recorded.
 */
#include "engine/OutputFile.h"

#include "engine/EngineInternal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

namespace qv::engine {
namespace {

// Signal 0 only tests for the process; EPERM means it exists but belongs to another user, so it
// still counts as running. A pid of zero or less would address process groups, so it is excluded.
bool processRuns(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// A killed run may also leave the empty file that claimed the name for it: removed with its
// temporary when it is still empty, ours, and no newer than the temporary.
void removeEmptyClaim(int dirFd, const std::string& temporary, const struct stat& temporaryInfo)
{
    const std::string name = outputNameOf(temporary);
    struct stat info {};
    // An empty name means this temporary maps to no output name, so there is no claim to look for.
    if (name.empty() || ::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISREG(info.st_mode) && info.st_size == 0 && info.st_uid == ::getuid() &&
        info.st_mtime <= temporaryInfo.st_mtime)
        ::unlinkat(dirFd, name.c_str(), 0);
}

}  // namespace

int removeStaleTemporaries(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    const int dirFd = ::dirfd(dir);
    int removed = 0;
    const time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isTemporaryName(name)) continue;
        struct stat info {};
        if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode) || info.st_uid != ::getuid()) continue;
        const pid_t writer = writerOf(name);
        // A pid says something only on the machine that made it, so a temporary from another host
        // is never judged abandoned.
        const bool abandoned = madeOnThisHost(name) && writer != ::getpid() && !processRuns(writer);
        // Example: a temporary whose writer still runs, last written 25 hours ago, gives 90,000 ≥
        // 86,400 seconds and is removed anyway.
        if (!abandoned && now - info.st_mtime < kStaleAfterSeconds) continue;
        // When the temporary cannot be removed it is not counted, and its claim stays too.
        if (::unlinkat(dirFd, name.c_str(), 0) != 0) continue;
        ++removed;
        removeEmptyClaim(dirFd, name, info);
    }
    ::closedir(dir);
    if (removed) logf(AV_LOG_INFO, "%s: %d unfinished file(s) of interrupted runs removed", folder.c_str(), removed);
    return removed;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& finalName, std::string& error)
{
    final_ = finalName;
    temporary_ = temporaryNameFor(finalName);
    // O_EXCL fails when the temporary already exists; O_NOFOLLOW refuses a link at that name.
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error = "Cannot create '" + finalName + "': " + std::strerror(errno);
        return false;
    }
    constexpr int kBufferSize = 1 << 16;
    io_ = makeIoContext(kBufferSize, true, this, nullptr, &OutputFile::write, &OutputFile::seek);
    if (!io_) {
        error = "Out of memory.";
        // discard closes the new descriptor and unlinks the temporary just made.
        discard();
        return false;
    }
    io_->seekable = AVIO_SEEKABLE_NORMAL;
    return true;
}

int OutputFile::write(void* self, uint8_t* data, int size)
{
    auto* file = static_cast<OutputFile*>(self);
    int done = 0;
    while (done < size) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::write(file->fd_, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so it is recorded as ENOSPC.
            if (!file->writeError_) file->writeError_ = n < 0 ? errno : ENOSPC;
            return AVERROR(file->writeError_);
        }
        done += int(n);
    }
    return size;
}

int64_t OutputFile::seek(void* self, int64_t offset, int whence)
{
    auto* file = static_cast<OutputFile*>(self);
    // AVSEEK_SIZE asks for the size rather than a move, and fstat answers it.
    if (whence & AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(file->fd_, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is only a flag, so it is stripped to leave a plain lseek whence.
    const off_t at = ::lseek(file->fd_, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

bool OutputFile::commit(std::string& error)
{
    // The flush sends the buffered bytes through write, where late errors show up.
    avio_flush(io_.get());
    if (writeError_ || io_->error < 0) {
        error = "Cannot write to '" + final_ + "': " + std::strerror(writeError_ ? writeError_ : EIO);
        return false;
    }
    // fd_ is set to -1 first, so the destructor never closes it a second time, even when close
    // fails.
    const int fd = std::exchange(fd_, -1);
    // close can report a write error that was deferred until then.
    if (::close(fd) != 0) {
        error = "Cannot write to '" + final_ + "': " + std::strerror(errno);
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    // rename replaces what is at the name, a link included, and never writes through it.
    if (::rename(temporary_.c_str(), final_.c_str()) != 0) {
        error = "Cannot create '" + final_ + "': " + std::strerror(errno);
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    // Cleared so that the destructor's discard leaves the renamed file alone.
    temporary_.clear();
    return true;
}

void OutputFile::discard()
{
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

}  // namespace qv::engine
