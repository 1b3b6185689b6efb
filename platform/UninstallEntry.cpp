/*
 * Keeps the entry through QSettings in INI format, with all values under one group. A write merges
 * into the file and leaves keys it was not given untouched; a read turns every value into text;
 * removal deletes the file and then its folder if empty.
 */
#include "platform/UninstallEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace qv {
namespace {
const QString kGroup = QStringLiteral("Quorvel");
}

IniUninstallEntryStore::IniUninstallEntryStore(QString filePath) : path_(std::move(filePath))
{
    if (path_.isEmpty())
        path_ = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                QStringLiteral("/Quorvel/Uninstall.ini");
}

bool IniUninstallEntryStore::write(const UninstallValues& values)
{
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSettings ini(path_, QSettings::IniFormat);
    ini.beginGroup(kGroup);
    for (auto it = values.begin(); it != values.end(); ++it) ini.setValue(it.key(), it.value());
    ini.endGroup();
    ini.sync();
    // Errors in writing only surface after sync(), so status is checked afterwards.
    return ini.status() == QSettings::NoError;
}

UninstallValues IniUninstallEntryStore::read() const
{
    UninstallValues values;
    if (!QFileInfo::exists(path_)) return values;
    QSettings ini(path_, QSettings::IniFormat);
    ini.beginGroup(kGroup);
    for (const QString& key : ini.childKeys()) {
        const QVariant v = ini.value(key);
        // QSettings reads an unquoted value containing commas back as a list; it is joined again
        // with ", ".
        values.insert(key, v.typeId() == QMetaType::QStringList
                               ? v.toStringList().join(QStringLiteral(", "))
                               : v.toString());
    }
    return values;
}

bool IniUninstallEntryStore::remove()
{
    const bool removed = !QFileInfo::exists(path_) || QFile::remove(path_);
    QDir().rmdir(QFileInfo(path_).absolutePath());  // our folder, when nothing else is in it
    return removed;
}

}  // namespace qv
