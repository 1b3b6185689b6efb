// The signed digest list published beside the update info file: which files an update holds,
// by installed name (relative to the program folder), size and SHA-256, signed by the maker with
// Ed25519. The text is
//
//   version 5.2
//   <sha256 hex> <size> <installed name>
//   ...
//   signature <base64 of the 64-byte Ed25519 signature of every byte before this line>
//
// The version line ties the list to the announced version, so an older signed list cannot be
// passed off for a newer announcement.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <map>
#include <optional>

namespace qv {

inline constexpr qint64 kMaxDigestListBytes = 256 * 1024;

struct FileDigest {
    qint64 size = 0;
    QByteArray sha256;  // 32 raw bytes
};

struct DigestList {
    QString version;
    std::map<QString, FileDigest> files;  // by installed name
};

// The address beside the info file: its path with ".digests" appended.
QUrl digestListAddress(const QUrl& infoAddress);

// The 32-byte public key from its text form (64 hex digits or base64); empty when it does not
// read as one.
QByteArray publicKeyFromText(const QString& text);

// The list when its signature verifies under publicKey and it names exactly newestVersion;
// nothing otherwise. why, when given, says what failed.
std::optional<DigestList> verifiedDigestList(const QByteArray& text, const QByteArray& publicKey,
                                             double newestVersion, QString* why = nullptr);

// The maker's side, for the signing tool and tests.
struct SigningKeys {
    QByteArray publicKey;  // 32 bytes
    QByteArray secretKey;  // 64 bytes
};
SigningKeys newSigningKeys();
QByteArray signedDigestList(const DigestList& list, const QByteArray& secretKey);
FileDigest digestOf(const QByteArray& bytes);

}  // namespace qv
