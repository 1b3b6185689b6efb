// The product's entry in the list of installed programs: an INI file in the user's config
// folder whose values carry the names of the registry values of other systems (DisplayName,
// UninstallString, DisplayIcon, InstallLocation, Publisher, URLInfoAbout, HelpLink,
// URLUpdateInfo).
#pragma once

#include <QMap>
#include <QString>

namespace qv {

using UninstallValues = QMap<QString, QString>;

class UninstallEntryStore {
public:
    virtual ~UninstallEntryStore() = default;
    virtual bool write(const UninstallValues& values) = 0;  // creates the entry when missing
    virtual UninstallValues read() const = 0;             // empty when there is no entry
    virtual bool remove() = 0;                            // true also when there was none
};

class IniUninstallEntryStore : public UninstallEntryStore {
public:
    // Default: <config folder>/Quorvel/Uninstall.ini
    explicit IniUninstallEntryStore(QString filePath = {});
    bool write(const UninstallValues& values) override;
    UninstallValues read() const override;
    bool remove() override;
    const QString& path() const { return path_; }

private:
    QString path_;
};

class FakeUninstallEntryStore : public UninstallEntryStore {
public:
    bool write(const UninstallValues& v) override { values = v; exists = true; return true; }
    UninstallValues read() const override { return exists ? values : UninstallValues{}; }
    bool remove() override { values.clear(); exists = false; return true; }
    UninstallValues values;
    bool exists = false;
};

}  // namespace qv
