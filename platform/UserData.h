// Where the program keeps the user's things: the UserDataFolder ("Brindlewick/Quorvel" in the
// documents folder, holding Setup.ini, "OutputVideo", "OutputPicture" and the run's temporary
// files) and the program's own folder. Set once by the main window's creation and read by every
// window through appFolders().
#pragma once

#include <QString>

namespace qv {

struct AppFolders {
    QString programFolder;   // ends with "/"
    QString userDataFolder;  // ends with "/"
    // Used when neither the documents folder nor the program folder can take the user's files
    // (an install under /opt): the user's data folder, "<XDG data>/Brindlewick/Quorvel/".
    QString fallbackFolder;

    QString setupIniPath() const { return userDataFolder + QStringLiteral("Setup.ini"); }

    // The sub-folder name ("OutputVideo", "OutputPicture") of the UserDataFolder when it
    // exists, else the program folder; when the program folder is not writable either, the
    // sub-folder of the fallback folder (created).
    QString defaultSubFolder(const QString& name) const;
};

AppFolders& appFolders();
// appFolders(), first filled with the defaults when the main window has not set them (a tool or
// a test that opens a window on its own): the program's folder and the documents folder.
const AppFolders& currentAppFolders();

// The XDG data location "Brindlewick/Quorvel/".
QString defaultFallbackFolder();

// Makes the UserDataFolder and returns it (ending with "/"). documents/Brindlewick/Quorvel is
// used when it exists and is writable (its sub-folders left as they are), or when it can be
// created (then with "OutputVideo" and "OutputPicture"). Otherwise the program folder when it
// is writable, else the fallback folder, created with both sub-folders.
QString prepareUserDataFolder(const QString& documentsFolder, const QString& programFolder,
                              const QString& fallbackFolder);

// folder with exactly one "/" at the end.
QString withSlash(const QString& folder);

}  // namespace qv
