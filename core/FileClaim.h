// Output names that cannot land in the wrong place. A name is claimed by creating it
// exclusively and never through a link; the claim is an empty file that its maker replaces
// (the encoder renames the finished file onto it) or gives back. Giving back removes the file
// only while it is still that same empty file: a run never removes what another run made.
// Beside each claim lies a marker named like the encoder's temporaries, so that the claims of a
// killed run are swept with its temporaries by the next run in that folder
// (IEngine::RemoveStaleTemporaries) instead of pushing its names to "_(new_1)".
#pragma once

#include "core/OptionBuilder.h"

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
        QByteArray marker;
    };
    QHash<QString, Identity> claims_;
};

// The existence test for choosing an output name: a name is taken when something is there
// that claims could not claim now; a name claimed now is this run's.
std::function<bool(const QString&)> takenUnlessClaimed(FileClaims& claims);

// Whether anything is at path, a link to nowhere included.
bool nameInUse(const QString& path);

// Removes the unfinished files and claims that killed runs left in the folders a batch of
// sources writes to (the destination, or each source's folder).
void SweepOutputFolders(IEngine& engine, const OutputSettings& settings, const QStringList& sources);

// Writes path as a whole or not at all: a temporary beside it, renamed onto it once complete
// (a link at path is replaced, never written through). With newOnly the name must be free
// when the file is committed and is then left alone if it is not. False with error.
bool writeWholeFile(const QString& path, const QByteArray& content, QString* error, bool newOnly = false);

}  // namespace qv
