#include "platform/SpecialFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace qv {
namespace {

// The home folder stands in when the desktop has no such folder configured.
QString location(QStandardPaths::StandardLocation which)
{
    const QString folder = QStandardPaths::writableLocation(which);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

}  // namespace

QString LinuxSpecialFolders::documents() const { return location(QStandardPaths::DocumentsLocation); }

QString LinuxSpecialFolders::startMenuPrograms() const
{
    return location(QStandardPaths::ApplicationsLocation);
}

QString LinuxSpecialFolders::desktop() const { return location(QStandardPaths::DesktopLocation); }

}  // namespace qv
