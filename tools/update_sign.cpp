// The maker's side of update signing.
//   quorvel-update-sign keygen SECRET-KEY-FILE
//       makes a key pair, writes the secret key (base64, readable by its owner only) and prints
//       the public key in hex: the value of the build setting QV_UPDATE_PUBLIC_KEY.
//   quorvel-update-sign list SECRET-KEY-FILE VERSION FOLDER
//       prints the signed digest list of every file in FOLDER, laid out as the installed
//       program (names relative to it), for "<info address>.digests".
#include "update/UpdateDigests.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <cstdio>

namespace {

using namespace qv;

int usage()
{
    std::fputs("usage: quorvel-update-sign keygen SECRET-KEY-FILE\n"
               "       quorvel-update-sign list SECRET-KEY-FILE VERSION FOLDER\n",
               stderr);
    return 2;
}

int keygen(const QString& secretFile)
{
    const SigningKeys keys = newSigningKeys();
    QFile file(secretFile);
    if (keys.secretKey.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        std::fprintf(stderr, "cannot write a new %s\n", qPrintable(secretFile));
        return 1;
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(keys.secretKey.toBase64() + '\n');
    std::printf("%s\n", keys.publicKey.toHex().constData());
    return 0;
}

int list(const QString& secretFile, const QString& version, const QString& folder)
{
    QFile file(secretFile);
    const QByteArray secret = file.open(QIODevice::ReadOnly) ? QByteArray::fromBase64(file.readAll().trimmed()) : QByteArray();
    if (secret.size() != 64) {
        std::fprintf(stderr, "%s holds no secret key\n", qPrintable(secretFile));
        return 1;
    }
    DigestList digests;
    digests.version = version;
    const QDir base(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile content(path);
        if (!content.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 1;
        }
        digests.files[base.relativeFilePath(path)] = digestOf(content.readAll());
    }
    const QByteArray text = signedDigestList(digests, secret);
    std::fwrite(text.constData(), 1, text.size(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == "keygen") return keygen(args[1]);
    if (args.size() == 4 && args[0] == "list") return list(args[1], args[2], args[3]);
    return usage();
}
