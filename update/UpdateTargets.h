// Where a downloaded file goes: the program folder, the folder line less its first eight
// characters ("/" or "\" as separator), and the address's text after its last "/". The update
// program later installs it under that path less its last character.
#pragma once

#include <QString>
#include <optional>

namespace qv {

struct UpdateTarget {
    QString downloadPath;   // absolute: where the download is written
    QString installedName;  // relative to the program folder, "/" separated: what it becomes
};

// Nothing when the target would leave the program folder (an absolute folder, "..", a link on
// the way out), when the name is empty or of one character, or when the download would land on
// something that is not a plain file. why, when given, says which rule refused it.
std::optional<UpdateTarget> updateTarget(const QString& programFolder, const QString& address,
                                         const QString& folderLine, QString* why = nullptr);

}  // namespace qv
