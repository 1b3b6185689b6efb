// The files an installer carries: numbered entries appended to the installer's own program
// file, each with its relative name and SHA-256 digest, followed by an index and a trailer.
//
//   [program][entry 1 bytes]...[entry n bytes][index][trailer]
//   index:   per entry: number, flags, name length, name (UTF-8), offset, size, digest
//   trailer: "QVPAYLD1", index offset, index size, digest of the index (all little-endian)
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace qv {

struct PayloadEntry {
    int number = 0;          // from 1, in the order written
    QString name;            // relative, "/"-separated, never absolute and never with ".."
    bool executable = false; // a program: written with execute permission
    qint64 offset = 0;       // within the file that carries the payload
    qint64 size = 0;
    QByteArray sha256;
};

// Reads the entries of a payload.
class Payload {
public:
    // False with *error when file carries no payload or its index is damaged.
    bool open(const QString& file, QString* error = nullptr);
    const std::vector<PayloadEntry>& entries() const { return entries_; }
    const PayloadEntry* find(const QString& name) const;

    // Copies entry's bytes to out in pieces, hashing them on the way; false with *error when a
    // read or a write fails or the bytes do not match the entry's digest.
    bool copyTo(const PayloadEntry& entry, QIODevice& out, QString* error = nullptr) const;
    // The whole entry in memory (small entries such as the licence text); empty when damaged.
    QByteArray read(const PayloadEntry& entry) const;

private:
    std::unique_ptr<QFile> file_;
    std::vector<PayloadEntry> entries_;
};

struct PayloadSource {
    QString name;  // relative name in the payload
    QString path;  // the file whose bytes it carries
};

// Writes program followed by the payload of sources, in their order, to output. Entries whose
// file is an executable ELF program are marked executable; transform, when given, may hand
// back another file to carry instead (a copy without debugging information). False with
// *error naming the first source that cannot be read.
using PayloadTransform = std::function<QString(const QString& path)>;
bool writePayload(const QString& program, const std::vector<PayloadSource>& sources,
                  const QString& output, QString* error = nullptr,
                  const PayloadTransform& transform = {});

// True for a relative name that stays inside the folder it is written to.
bool isSafePayloadName(const QString& name);

}  // namespace qv
