#include "platform/SetupIni.h"

#include <QFile>
#include <QSaveFile>

namespace qv {
namespace {

// Read and written by hand rather than through QSettings: QSettings keeps a per-process cache
// that can miss a change made within the same instant, quotes and escapes values its own way,
// and rewrites the whole file in its own form. Here every access really reads the file, keys
// and sections match regardless of case as in other INI readers, and a write touches only its
// own line, leaving everything else (even lines it cannot make sense of) as it was.
const QByteArray kSection = "Setup";

QList<QByteArray> readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray content = file.readAll();
    content.replace("\r\n", "\n");
    QList<QByteArray> lines = content.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// The section name of a "[name]" line, or a null array for any other line.
QByteArray sectionOf(const QByteArray& line)
{
    const QByteArray t = line.trimmed();
    if (t.size() < 2 || !t.startsWith('[') || !t.endsWith(']')) return {};
    return t.mid(1, t.size() - 2).trimmed();
}

bool sameName(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Index of the key's line inside the section, or -1; *sectionEnd is where a new key would go
// (-1 when the file has no such section).
int findKey(const QList<QByteArray>& lines, const QByteArray& key, int* sectionEnd)
{
    bool inside = false;
    int found = -1;
    *sectionEnd = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray section = sectionOf(lines[i]);
        if (!section.isNull()) {
            inside = sameName(section, kSection);
            if (inside) *sectionEnd = i + 1;
            continue;
        }
        if (!inside) continue;
        const int eq = lines[i].indexOf('=');
        if (eq > 0 && found < 0 && sameName(lines[i].left(eq).trimmed(), key)) found = i;
        if (!lines[i].trimmed().isEmpty()) *sectionEnd = i + 1;
    }
    return found;
}

bool readRaw(const QString& path, const QString& key, QString* value)
{
    const QList<QByteArray> lines = readLines(path);
    int sectionEnd = -1;
    const int at = findKey(lines, key.toUtf8(), &sectionEnd);
    if (at < 0) return false;
    const QByteArray& line = lines[at];
    *value = QString::fromUtf8(line.mid(line.indexOf('=') + 1).trimmed());
    return true;
}

void writeRaw(const QString& path, const QString& key, QString value)
{
    // A value is one line; line breaks would make a key of whatever follows them.
    value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QList<QByteArray> lines = readLines(path);
    const QByteArray keyBytes = key.toUtf8();
    const QByteArray newLine = keyBytes + '=' + value.toUtf8();
    int sectionEnd = -1;
    const int at = findKey(lines, keyBytes, &sectionEnd);
    if (at >= 0) {
        lines[at] = newLine;
    } else if (sectionEnd >= 0) {
        lines.insert(sectionEnd, newLine);
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines.append(QByteArray());
        lines.append('[' + kSection + ']');
        lines.append(newLine);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    for (const QByteArray& line : lines) file.write(line + "\r\n");
    file.commit();
}

}  // namespace

QString SetupIni::readString(const QString& key, const QString& def) const
{
    QString value;
    return readRaw(path_, key, &value) ? value : def;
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
    writeRaw(path_, key, value);
}

void SetupIni::writeInteger(const QString& key, int value) const
{
    writeRaw(path_, key, QString::number(value));
}

void SetupIni::writeBool(const QString& key, bool value) const
{
    writeRaw(path_, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

}  // namespace qv
