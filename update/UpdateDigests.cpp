/*
 * Writes and checks signed digest lists. A list is a "version" line, then one "<sha256 hex> <size>
 * <name>" line per file, then a "signature" line with a base64 libsodium detached signature over
 * all bytes before it. signedDigestList() builds that text from a DigestList and a secret key.
 * verifiedDigestList() checks the size, the signature and the version before it parses the
 * entries. The sodium initialisation is done once and shared by every function.
 */
#include "update/UpdateDigests.h"

#include "update/UpdateInfo.h"

#include <QCryptographicHash>
#include <QStringList>
#include <sodium.h>

namespace qv {
namespace {

const QByteArray kVersionPrefix = "version ";
const QByteArray kSignaturePrefix = "signature ";

bool sodiumReady()
{
    // A function-local static runs sodium_init once; a failure is cached and not retried.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<DigestList> refuse(QString* why, const QString& reason)
{
    if (why) *why = reason;
    return std::nullopt;
}

// "<sha256 hex> <size> <name>"; the name is the rest of the line, spaces and all.
bool readEntry(const QByteArray& line, DigestList& list)
{
    // Only the first two spaces split the line, so "<hex> 12 my file.txt" gives the name "my
    // file.txt".
    const qsizetype firstSpace = line.indexOf(' ');
    const qsizetype secondSpace = firstSpace < 0 ? -1 : line.indexOf(' ', firstSpace + 1);
    if (secondSpace < 0) return false;
    const QByteArray hex = line.left(firstSpace);
    bool sizeRead = false;
    const qint64 size = line.mid(firstSpace + 1, secondSpace - firstSpace - 1).toLongLong(&sizeRead);
    const QString name = QString::fromUtf8(line.mid(secondSpace + 1));
    // fromHex skips invalid characters, so both lengths are checked: bad hex digits decode to
    // fewer than 32 bytes.
    const QByteArray sha256 = QByteArray::fromHex(hex);
    if (hex.size() != 64 || sha256.size() != 32 || !sizeRead || size < 0 || name.isEmpty()) return false;
    // emplace fails for a name already present, so a repeated name rejects the whole list.
    return list.files.emplace(name, FileDigest{size, sha256}).second;
}

}  // namespace

QUrl digestListAddress(const QUrl& infoAddress)
{
    QUrl address = infoAddress;
    address.setPath(infoAddress.path() + QStringLiteral(".digests"));
    return address;
}

QByteArray publicKeyFromText(const QString& text)
{
    const QByteArray raw = text.trimmed().toLatin1();
    // Exactly 64 characters are read as hex and anything else as base64; any result of the wrong
    // length becomes an empty key.
    QByteArray key = raw.size() == 64 ? QByteArray::fromHex(raw) : QByteArray::fromBase64(raw);
    return key.size() == crypto_sign_PUBLICKEYBYTES ? key : QByteArray();
}

std::optional<DigestList> verifiedDigestList(const QByteArray& text, const QByteArray& publicKey,
                                             double newestVersion, QString* why)
{
    if (!sodiumReady()) return refuse(why, QStringLiteral("no cryptography library"));
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return refuse(why, QStringLiteral("no public key in this build"));
    if (text.size() > kMaxDigestListBytes) return refuse(why, QStringLiteral("list too large"));
    // The last signature line counts, and the leading line feed means it can never be the first
    // line; the body keeps that line feed and is the signed part.
    const qsizetype signatureLine = text.lastIndexOf("\n" + kSignaturePrefix);
    if (signatureLine < 0) return refuse(why, QStringLiteral("no signature"));
    const QByteArray body = text.left(signatureLine + 1);
    const QByteArray signature =
        QByteArray::fromBase64(text.mid(signatureLine + 1 + kSignaturePrefix.size()).trimmed());
    if (signature.size() != crypto_sign_BYTES
        || crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(body.constData()),
                                       body.size(),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData()))
               != 0)
        return refuse(why, QStringLiteral("the signature does not verify"));

    QList<QByteArray> lines = body.split('\n');
    // The body ends in a line feed, so split leaves an empty last element: "version 2\nA\n" gives
    // "version 2", "A", "".
    lines.removeLast();  // after the body's final line feed
    if (lines.isEmpty() || !lines.first().startsWith(kVersionPrefix))
        return refuse(why, QStringLiteral("no version line"));
    DigestList list;
    list.version = QString::fromUtf8(lines.first().mid(kVersionPrefix.size()));
    // A correctly signed list for any other version is still refused; the comparison is exact.
    if (versionNumber(list.version) != newestVersion)
        return refuse(why, QStringLiteral("the list is for version ") + list.version);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (static_cast<int>(list.files.size()) >= kMaxUpdateFiles || !readEntry(lines[i], list))
            return refuse(why, QStringLiteral("unreadable line ") + QString::number(i + 1));
    }
    return list;
}

SigningKeys newSigningKeys()
{
    SigningKeys keys;
    if (!sodiumReady()) return keys;
    keys.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    keys.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(keys.publicKey.data()),
                        reinterpret_cast<unsigned char*>(keys.secretKey.data()));
    return keys;
}

QByteArray signedDigestList(const DigestList& list, const QByteArray& secretKey)
{
    QByteArray body = kVersionPrefix + list.version.toUtf8() + '\n';
    for (const auto& [name, digest] : list.files)
        body += digest.sha256.toHex() + ' ' + QByteArray::number(digest.size) + ' ' + name.toUtf8() + '\n';
    QByteArray signature(crypto_sign_BYTES, '\0');
    // Without the library or with a key of the wrong size, the body comes back with no signature
    // line, and verifiedDigestList() refuses such a list.
    if (!sodiumReady() || secretKey.size() != crypto_sign_SECRETKEYBYTES) return body;
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(body.constData()), body.size(),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return body + kSignaturePrefix + signature.toBase64() + '\n';
}

FileDigest digestOf(const QByteArray& bytes)
{
    return FileDigest{bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)};
}

}  // namespace qv
