// The file an encoder task writes: a temporary beside the output name, made exclusively and
// never through a link, renamed onto the name only once complete. Whatever goes wrong, the
// temporary is removed and nothing at the name is touched. A process killed mid-way leaves only
// a temporary of the pattern that removeStaleTemporaries knows.
#pragma once

#include "engine/FFObjects.h"
#include "engine/TemporaryName.h"

#include <cstdint>
#include <string>

namespace qv::engine {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Makes the temporary beside finalName; false with error.
    bool open(const std::string& finalName, std::string& error);
    AVIOContext* io() const { return io_.get(); }
    const std::string& temporaryName() const { return temporary_; }
    // Writes out what is buffered and renames the temporary onto the output name.
    bool commit(std::string& error);

private:
    static int write(void* self, uint8_t* data, int size);
    static int64_t seek(void* self, int64_t offset, int whence);
    void discard();

    std::string final_;
    std::string temporary_;
    int fd_ = -1;
    int writeError_ = 0;  // errno of the first failed write
    IoContextPtr io_;
};

// Removes from folder the temporaries of the encoder that are stale: owned by this user, and
// either made on this machine by a process that is gone, or not written to for
// kStaleAfterSeconds (a temporary of another machine on a shared folder is judged by age only); with each,
// the empty file that claimed its output name, if it is still there. Returns how many
// temporaries were removed.
constexpr int64_t kStaleAfterSeconds = 24 * 3600;
int removeStaleTemporaries(const std::string& folder);

}  // namespace qv::engine
