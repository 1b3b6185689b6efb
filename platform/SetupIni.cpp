#include "platform/SetupIni.h"

#include <QSettings>

namespace qv {
namespace {

const QString kSection = QStringLiteral("Setup/");

QVariant readValue(const QString& path, const QString& key)
{
    QSettings ini(path, QSettings::IniFormat);
    return ini.value(kSection + key);
}

void writeValue(const QString& path, const QString& key, const QString& value)
{
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(kSection + key, value);
    ini.sync();
}

}  // namespace

QString SetupIni::readString(const QString& key, const QString& def) const
{
    const QVariant v = readValue(path_, key);
    if (!v.isValid()) return def;
    // A value holding a comma comes back as a list when it was not written by us.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

int SetupIni::readInteger(const QString& key, int def) const
{
    bool ok = false;
    const int value = readString(key, QString()).trimmed().toInt(&ok);
    return ok ? value : def;
}

bool SetupIni::readBool(const QString& key, bool def) const
{
    const QString text = readString(key, QString()).trimmed().toLower();
    if (text == QLatin1String("1") || text == QLatin1String("true")) return true;
    if (text == QLatin1String("0") || text == QLatin1String("false")) return false;
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? number != 0 : def;
}

void SetupIni::writeString(const QString& key, const QString& value) const
{
    writeValue(path_, key, value);
}

void SetupIni::writeInteger(const QString& key, int value) const
{
    writeValue(path_, key, QString::number(value));
}

void SetupIni::writeBool(const QString& key, bool value) const
{
    writeValue(path_, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

}  // namespace qv
