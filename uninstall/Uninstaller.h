// Carrying out the entries of an install log, each on its own, with the log treated as outside
// input: an entry is acted on only when, after following links and "..", it lies inside the
// uninstaller's own folder or the applications menu folder, or is the desktop's
// "Quorvel.desktop". Removing emptied parent folders stops below the user's standard folders
// and the system's top folders.
#pragma once

#include <QString>
#include <QStringList>

namespace qv {

struct UninstallPlaces {
    QString ownFolder;     // the uninstaller's folder (the install folder)
    QString applications;  // where the menu entries are
    QString desktopEntry;  // the desktop's Quorvel.desktop
    QStringList kept;      // folders never removed: home, standard folders, /opt, /usr, ...
};

// The places of the current user, from services().
UninstallPlaces currentUninstallPlaces(const QString& ownFolder);

class Uninstaller {
public:
    enum class Kind { File, Folder, FolderChain };
    static Kind kindOf(const QString& line);

    explicit Uninstaller(UninstallPlaces places);

    // Acts on one log entry; false when it was refused or nothing could be removed.
    bool carryOut(const QString& line);
    // The entries refused as lying outside the places above.
    const QStringList& refused() const { return refused_; }

private:
    bool removeFile(const QString& path);
    bool removeFolder(const QString& path);
    bool removeFolderChain(const QString& path);
    bool allowed(const QString& resolved, bool folder) const;
    bool isKept(const QString& resolved) const;
    void refuse(const QString& line);

    UninstallPlaces places_;
    QStringList refused_;
};

}  // namespace qv
