// "Update.dat", the list the main program leaves for the update program: the main program's bare
// file name, then the full path of every downloaded file. Each download is installed under its
// path less the last character, and both must lie inside the install folder.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qv {

inline const QString kUpdateListName = QStringLiteral("Update.dat");

struct Replacement {
    QString download;  // the file as it was downloaded
    QString target;    // the installed file it becomes
};

struct UpdateList {
    QString programName;  // bare file name, started again at the end
    std::vector<Replacement> replacements;
};

// The lines of the list's text: line ends are CR LF (a bare LF is taken too); empty lines count
// for nothing.
QStringList updateListLines(const QByteArray& text);

// The text written for programName and the downloads, CR LF after every line.
QByteArray updateListText(const QString& programName, const QStringList& downloads);

// The list checked against installFolder; nothing when a name or a path does not keep to the
// rules (a program name with a "/", a path outside the folder, through a link or ".." out of
// it, a name of fewer than two characters, a download that is not a plain file, a target that
// is a folder or a link). why, when given, says which line broke them.
std::optional<UpdateList> checkedUpdateList(const QStringList& lines, const QString& installFolder,
                                            QString* why = nullptr);

// True when path, once "." and ".." are resolved and every existing folder on the way is
// followed through its links, lies inside folder (the folder itself excluded).
bool isInsideFolder(const QString& path, const QString& folder);

}  // namespace qv
