// Output names that cannot land in the wrong place. A name is claimed by creating it
// exclusively and never through a link; the claim is an empty file that its maker replaces
// (the encoder renames the finished file onto it) or gives back. Giving back removes the file
// only while it is still that same empty file: a run never removes what another run made.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <sys/types.h>

namespace qv {

class FileClaims {
public:
    FileClaims() = default;
    FileClaims(const FileClaims&) = delete;
    FileClaims& operator=(const FileClaims&) = delete;
    ~FileClaims() { releaseAll(); }

    // False when anything is at path already (a file, a folder, a link even to nowhere) or it
    // cannot be created.
    bool claim(const QString& path);
    void release(const QString& path);
    void releaseAll();

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
    };
    QHash<QString, Identity> claims_;
};

// The existence test for choosing an output name: a name is taken unless claims can claim it
// now, and then it is this run's.
std::function<bool(const QString&)> takenUnlessClaimed(FileClaims& claims);

// Whether anything is at path, a link to nowhere included.
bool nameInUse(const QString& path);

// Writes path as a whole or not at all: a temporary beside it, renamed onto it once complete
// (a link at path is replaced, never written through). With newOnly the name must be free
// when the file is committed and is then left alone if it is not. False with error.
bool writeWholeFile(const QString& path, const QByteArray& content, QString* error, bool newOnly = false);

}  // namespace qv
