// Output names that cannot land in the wrong place. A name is claimed by creating it
// exclusively and never through a link; the claim is an empty file that its maker replaces
// (the encoder renames the finished file onto it) or gives back. Giving back removes the file
// only while it is still that same empty file: a run never removes what another run made.
// Beside each claim lies a marker named like the encoder's temporaries, so that the claims of a
// killed run are swept with its temporaries by the next run in that folder
// (IEngine::RemoveStaleTemporaries) instead of pushing its names to "_(new_1)". A sweep takes
// markers that have not been touched for a day for abandoned (on a folder shared with other
// machines their writer cannot be asked), so while claims are held their markers are touched
// every so often, however long the run.
#pragma once

#include "core/OptionBuilder.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sys/types.h>
#include <thread>

namespace qv {

// How often held claims' markers are touched: well within the day after which a sweep takes
// an untouched marker for a killed run's.
constexpr std::chrono::milliseconds kClaimMarkerRefresh = std::chrono::hours(1);

class FileClaims {
public:
    explicit FileClaims(std::chrono::milliseconds refreshEvery = kClaimMarkerRefresh);
    FileClaims(const FileClaims&) = delete;
    FileClaims& operator=(const FileClaims&) = delete;
    ~FileClaims();

    // False when anything is at path already (a file, a folder, a link even to nowhere) or it
    // cannot be created.
    bool claim(const QString& path);
    void release(const QString& path);
    void releaseAll();
    // Touches the marker of every claim held now. A thread of the claims' own does it every
    // refreshEvery while any are held.
    void refreshMarkers();

private:
    void refreshWhileHeld();
    void touchMarkersLocked();  // with mutex_ held

    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        QByteArray marker;
    };
    QHash<QString, Identity> claims_;
    std::mutex mutex_;  // claims_ and stopping_, shared with the refreshing thread
    std::condition_variable wake_;
    bool stopping_ = false;
    std::chrono::milliseconds refreshEvery_;
    std::thread refresher_;  // started with the first claim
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
