/*
 * Writes and reads the payload appended to an installer's program file. writePayload copies the
 * program, then each source's bytes, building the index along the way, and ends with the trailer.
 * Payload::open reads that trailer from the end of the file, checks the index's digest and bounds,
 * and parses the entries. copyTo and read then fetch entries by offset and check each one's
 * SHA-256. isSafePayloadName is applied both when writing and when opening, so a name that leaves
 * the install folder is neither written nor accepted.
 */
#include "setup/Payload.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QtEndian>

namespace qv {
namespace {

const QByteArray kMagic = QByteArrayLiteral("QVPAYLD1");
// The magic, index offset, index size and index digest make up the last 56 bytes of the file.
constexpr qint64 kTrailerSize = 8 + 8 + 8 + 32;
// Bytes are moved in pieces of 1 MiB, so a large entry is never held whole in memory.
constexpr qint64 kChunk = 1 << 20;
constexpr quint32 kExecutable = 0x1;

bool fail(QString* error, const QString& why)
{
    if (error) *error = why;
    return false;
}

void putU32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void putU64(QByteArray& out, quint64 value)
{
    char bytes[8];
    qToLittleEndian(value, bytes);
    out.append(bytes, 8);
}

// Reads the index in bounds-checked steps; any shortfall leaves ok() false.
class IndexReader {
public:
    explicit IndexReader(const QByteArray& bytes) : bytes_(bytes) {}
    quint32 u32() { return take(4) ? qFromLittleEndian<quint32>(bytes_.constData() + pos_ - 4) : 0; }
    quint64 u64() { return take(8) ? qFromLittleEndian<quint64>(bytes_.constData() + pos_ - 8) : 0; }
    QByteArray raw(qint64 n) { return take(n) ? bytes_.mid(pos_ - n, n) : QByteArray(); }
    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ == bytes_.size(); }

private:
    // Compares n with the bytes left rather than adding it to pos_, so a huge length from a
    // damaged index cannot overflow. After one failure every later read fails and yields zero or
    // empty.
    bool take(qint64 n)
    {
        if (!ok_ || n < 0 || n > bytes_.size() - pos_) return ok_ = false;
        pos_ += n;
        return true;
    }
    const QByteArray& bytes_;
    qint64 pos_ = 0;
    bool ok_ = true;
};

bool isExecutableProgram(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isExecutable() || !file.open(QIODevice::ReadOnly)) return false;
    // Needs both the execute permission and the ELF magic number in the first four bytes.
    return file.read(4) == QByteArrayLiteral("\x7f" "ELF");
}

// Appends the file's bytes to out, returning its digest; empty when it cannot be read whole.
QByteArray appendFile(const QString& path, QFile& out, qint64* size)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    *size = 0;
    while (!in.atEnd()) {
        const QByteArray piece = in.read(kChunk);
        // An empty piece with no error means end of file; an empty piece with an error means the
        // file cannot be read whole.
        if (piece.isEmpty() && in.error() != QFile::NoError) return {};
        hash.addData(piece);
        if (out.write(piece) != piece.size()) return {};
        *size += piece.size();
    }
    // A SHA-256 result is 32 bytes, so an empty return can only mean failure.
    return hash.result();
}

}  // namespace

bool isSafePayloadName(const QString& name)
{
    // "a/b.txt" passes; "a//b", "a/" and "a/../b" fail on an empty part or a dot part.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)))
        return false;
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

bool Payload::open(const QString& path, QString* error)
{
    entries_.clear();
    file_ = std::make_unique<QFile>(path);
    if (!file_->open(QIODevice::ReadOnly)) return fail(error, file_->errorString());
    const qint64 fileSize = file_->size();
    // A file shorter than the trailer cannot carry a payload.
    if (fileSize < kTrailerSize || !file_->seek(fileSize - kTrailerSize))
        return fail(error, QStringLiteral("no payload"));
    const QByteArray trailer = file_->read(kTrailerSize);
    if (trailer.size() != kTrailerSize || !trailer.startsWith(kMagic))
        return fail(error, QStringLiteral("no payload"));
    const auto indexOffset = qFromLittleEndian<quint64>(trailer.constData() + 8);
    const auto indexSize = qFromLittleEndian<quint64>(trailer.constData() + 16);
    const QByteArray indexDigest = trailer.mid(24, 32);
    const quint64 indexEnd = quint64(fileSize - kTrailerSize);
    // The index must exactly fill the space between its offset and the trailer: in a 1000-byte
    // file the trailer starts at 944, so an index at 900 must be 44 bytes long.
    if (indexOffset > indexEnd || indexSize != indexEnd - indexOffset || !file_->seek(qint64(indexOffset)))
        return fail(error, QStringLiteral("damaged payload index"));
    const QByteArray index = file_->read(qint64(indexSize));
    // The digest covers the whole index, so any change to it is caught here, before parsing.
    if (QCryptographicHash::hash(index, QCryptographicHash::Sha256) != indexDigest)
        return fail(error, QStringLiteral("damaged payload index"));

    IndexReader reader(index);
    while (reader.ok() && !reader.atEnd()) {
        PayloadEntry entry;
        // Fields are read in separate statements so they come in the order written; the name's
        // length is read just before its bytes.
        entry.number = int(reader.u32());
        entry.executable = reader.u32() & kExecutable;
        entry.name = QString::fromUtf8(reader.raw(reader.u32()));
        entry.offset = qint64(reader.u64());
        entry.size = qint64(reader.u64());
        entry.sha256 = reader.raw(32);
        // The size is compared with the space before the index instead of adding offset and size,
        // which could overflow. Offset 100 and size 50 with the index at 140 is rejected, since 50
        // > 40.
        const bool inBounds = entry.offset >= 0 && entry.size >= 0 &&
                              entry.size <= qint64(indexOffset) - entry.offset;
        if (!reader.ok() || !inBounds || !isSafePayloadName(entry.name) ||
            entry.number != int(entries_.size()) + 1)
            return fail(error, QStringLiteral("damaged payload index"));
        entries_.push_back(entry);
    }
    if (!reader.ok()) return fail(error, QStringLiteral("damaged payload index"));
    return true;
}

const PayloadEntry* Payload::find(const QString& name) const
{
    for (const PayloadEntry& entry : entries_)
        if (entry.name == name) return &entry;
    return nullptr;
}

bool Payload::copyTo(const PayloadEntry& entry, QIODevice& out, QString* error) const
{
    if (!file_ || !file_->seek(entry.offset)) return fail(error, QStringLiteral("cannot read the payload"));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 left = entry.size;
    while (left > 0) {
        const QByteArray piece = file_->read(std::min(left, kChunk));
        // An empty read before the entry's size is reached means the file ended early.
        if (piece.isEmpty()) return fail(error, QStringLiteral("cannot read the payload"));
        hash.addData(piece);
        if (out.write(piece) != piece.size()) return fail(error, out.errorString());
        left -= piece.size();
    }
    // The bytes are already written by the time the digest is compared, so out holds them even
    // when they do not match.
    if (hash.result() != entry.sha256)
        return fail(error, QStringLiteral("damaged payload entry %1").arg(entry.name));
    return true;
}

QByteArray Payload::read(const PayloadEntry& entry) const
{
    QByteArray bytes;
    if (!file_ || !file_->seek(entry.offset)) return {};
    bytes = file_->read(entry.size);
    // A short read or a digest mismatch gives the same empty result as a failed seek.
    if (bytes.size() != entry.size ||
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256) != entry.sha256)
        return {};
    return bytes;
}

bool writePayload(const QString& program, const std::vector<PayloadSource>& sources,
                  const QString& output, QString* error, const PayloadTransform& transform)
{
    // Every source is checked before the output is opened, so a bad name or a missing file leaves
    // an existing output untouched.
    for (const PayloadSource& source : sources) {
        if (!isSafePayloadName(source.name))
            return fail(error, QStringLiteral("unsafe payload name: %1").arg(source.name));
        if (!QFileInfo(source.path).isFile())
            return fail(error, QStringLiteral("missing staged file: %1").arg(source.path));
    }
    QFile out(output);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return fail(error, out.errorString());
    qint64 ignored = 0;
    // Only whether the program could be copied matters here; its digest and size are not recorded.
    if (appendFile(program, out, &ignored).isEmpty())
        return fail(error, QStringLiteral("cannot read %1").arg(program));

    QByteArray index;
    quint32 number = 0;
    for (const PayloadSource& source : sources) {
        // The executable flag comes from the staged file, not from the transformed file that is
        // actually carried.
        const bool executable = isExecutableProgram(source.path);
        const QString carried = transform ? transform(source.path) : source.path;
        // The position before appending is where the entry's bytes begin.
        const qint64 offset = out.pos();
        qint64 size = 0;
        const QByteArray digest = appendFile(carried, out, &size);
        if (digest.isEmpty()) return fail(error, QStringLiteral("cannot read %1").arg(carried));
        const QByteArray name = source.name.toUtf8();
        // Numbers start at 1, matching the sequence that open requires.
        putU32(index, ++number);
        putU32(index, executable ? kExecutable : 0);
        putU32(index, quint32(name.size()));
        index.append(name);
        putU64(index, quint64(offset));
        putU64(index, quint64(size));
        index.append(digest);
    }
    QByteArray trailer = kMagic;
    // After the last entry, out.pos() is where the index is about to be written.
    putU64(trailer, quint64(out.pos()));
    putU64(trailer, quint64(index.size()));
    trailer.append(QCryptographicHash::hash(index, QCryptographicHash::Sha256));
    if (out.write(index) != index.size() || out.write(trailer) != trailer.size())
        return fail(error, out.errorString());
    out.close();
    // The output keeps the program's permissions plus owner read and execute, so it can be run.
    out.setPermissions(QFile::permissions(program) | QFile::ExeOwner | QFile::ReadOwner);
    // Closing flushes the file, so a late write error shows up here.
    return out.error() == QFile::NoError;
}

}  // namespace qv
