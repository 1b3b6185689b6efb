// Questions about the machine: whether the program runs as administrator, and free disk space.
#pragma once

#include <QString>
#include <QtGlobal>

namespace qv {

class AdministratorCheck {
public:
    virtual ~AdministratorCheck() = default;
    virtual bool isAdministrator() const = 0;
};

// The effective user is root.
class LinuxAdministratorCheck : public AdministratorCheck {
public:
    bool isAdministrator() const override;
};

class FakeAdministratorCheck : public AdministratorCheck {
public:
    bool isAdministrator() const override { return administrator; }
    bool administrator = false;
};

class DiskSpace {
public:
    virtual ~DiskSpace() = default;
    // Bytes free to this user on the volume of path (or of its nearest existing parent, since
    // the folder may not exist yet); -1 when unknown.
    virtual qint64 freeBytes(const QString& path) const = 0;
};

class StorageInfoDiskSpace : public DiskSpace {
public:
    qint64 freeBytes(const QString& path) const override;
};

class FakeDiskSpace : public DiskSpace {
public:
    qint64 freeBytes(const QString&) const override { return bytes; }
    qint64 bytes = -1;
};

}  // namespace qv
