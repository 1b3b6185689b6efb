#include "platform/SetupIni.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QStringDecoder>

#include <sys/stat.h>

namespace qv {
namespace {

// Read and written by hand rather than through QSettings: QSettings quotes and escapes values
// its own way and rewrites the whole file in its own form. Keys and sections match regardless of
// case as in other INI readers, and a write touches only its own line, leaving everything else
// (even lines it cannot make sense of) as it was. The file is read once and kept while the file
// on disk stays the same (size, time, identity), and every write goes straight to the file: a
// large file costs one read, not one per setting.
const QByteArray kSection = "Setup";
// A usual Setup.ini is well under a kilobyte. A larger file is left as it is: reading it would
// cost start-up time and memory in proportion, and each write would copy it whole.
constexpr qint64 kMostBytes = 1024 * 1024;

// What identifies one state of the file on disk.
struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint64 inode = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
    return FileStamp{true, qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                     quint64(info.st_ino)};
}

struct CachedFile {
    FileStamp stamp;
    QList<QByteArray> lines;
    bool oversized = false;
};

QMutex cacheMutex;
QHash<QString, CachedFile>& cache()
{
    static QHash<QString, CachedFile> files;
    return files;
}

// The file's text as UTF-8 lines; UTF-16 files (with their byte order mark) are read too, and
// lines may end in CR LF, LF or CR alone.
QList<QByteArray> parseLines(QByteArray content)
{
    if (content.startsWith("\xff\xfe") || content.startsWith("\xfe\xff")) {
        QStringDecoder decode(content.startsWith("\xff\xfe") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        content = QString(decode(content.mid(2))).toUtf8();
    } else if (content.startsWith("\xef\xbb\xbf")) {
        content = content.mid(3);
    }
    content.replace("\r\n", "\n");
    content.replace('\r', '\n');
    QList<QByteArray> lines = content.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// The file as it is now, read at most once per state on disk. Read with a limit: some files
// report a size of 0 and still have content.
CachedFile cachedFile(const QString& path)
{
    const FileStamp stamp = stampOf(path);
    QMutexLocker lock(&cacheMutex);
    auto it = cache().find(path);
    if (it != cache().end() && it->stamp == stamp) return *it;
    CachedFile read{stamp, {}, stamp.size > kMostBytes};
    QFile file(path);
    if (stamp.exists && !read.oversized && file.open(QIODevice::ReadOnly)) {
        const QByteArray content = file.read(kMostBytes + 1);
        read.oversized = content.size() > kMostBytes;
        if (!read.oversized) read.lines = parseLines(content);
    }
    cache().insert(path, read);
    return read;
}

QList<QByteArray> readLines(const QString& path) { return cachedFile(path).lines; }

void remember(const QString& path, const QList<QByteArray>& lines)
{
    QMutexLocker lock(&cacheMutex);
    cache().insert(path, CachedFile{stampOf(path), lines});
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
// (-1 when the file has no such section). Keys before any section header count as the
// section's when the section itself does not have them.
int findKey(const QList<QByteArray>& lines, const QByteArray& key, int* sectionEnd)
{
    bool inside = false;
    int beforeSections = -1;
    for (int i = 0; i < lines.size() && sectionOf(lines[i]).isNull(); ++i) {
        const int eq = lines[i].indexOf('=');
        if (eq > 0 && beforeSections < 0 && sameName(lines[i].left(eq).trimmed(), key)) beforeSections = i;
    }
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
    return found >= 0 ? found : beforeSections;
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
    const CachedFile current = cachedFile(path);
    if (current.oversized) return;  // problem() says so; the file is not ours to rewrite
    QList<QByteArray> lines = current.lines;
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
    if (file.commit()) remember(path, lines);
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

QString SetupIni::problem() const
{
    const QFileInfo info(path_);
    if (info.isDir())
        return path_ + QStringLiteral(" is a folder, not a file: settings can be neither read nor saved.");
    if (cachedFile(path_).oversized)
        return path_ + QStringLiteral(" is larger than a settings file can be (%1 MB): it is not read, and settings "
                                      "will not be saved until it is removed.")
                           .arg(kMostBytes / (1024 * 1024));
    if (info.exists() ? !info.isWritable() : !QFileInfo(info.absolutePath()).isWritable())
        return path_ + QStringLiteral(" cannot be written: settings will not be saved.");
    return {};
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
