/*
 * Linux answers: administrator means effective uid 0, and free space comes from QStorageInfo on
 * the path or its nearest existing parent.
 */
#include "platform/SystemInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <unistd.h>

namespace qv {

bool LinuxAdministratorCheck::isAdministrator() const { return geteuid() == 0; }

qint64 StorageInfoDiskSpace::freeBytes(const QString& path) const
{
    if (path.isEmpty()) return -1;
    QString existing = QFileInfo(path).absoluteFilePath();
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        // At the root absolutePath returns the same path, so a walk that finds nothing existing
        // stops with -1.
        if (parent == existing) return -1;
        existing = parent;
    }
    const QStorageInfo volume(existing);
    if (!volume.isValid() || !volume.isReady()) return -1;
    return volume.bytesAvailable();
}

}  // namespace qv
