// The maker's signing tool: a key pair, then a list of a folder that the program accepts
// under the printed public key.
#include "update/UpdateDigests.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Starts the tool at the path the build gives as QV_UPDATE_SIGN, waits up to 30 s, puts its exit
// code in status and returns only its standard output.
QByteArray run(const QStringList& arguments, int* status)
{
    QProcess tool;
    tool.start(QStringLiteral(QV_UPDATE_SIGN), arguments);
    tool.waitForFinished(30000);
    *status = tool.exitCode();
    return tool.readAllStandardOutput();
}

TEST(UpdateSign, ListsAFolderSoThatTheProgramAcceptsItUnderThePrintedKey)
{
    QTemporaryDir temp;
    const QString secret = temp.filePath("secret.key");
    int status = -1;
    // keygen writes the secret key to the named file and prints the public key, which
    // publicKeyFromText must turn into 32 bytes.
    const QByteArray publicKey = qv::publicKeyFromText(QString::fromLatin1(run({"keygen", secret}, &status)));
    ASSERT_EQ(status, 0);
    ASSERT_EQ(publicKey.size(), 32);
    EXPECT_EQ(QFile::permissions(secret) & 0x0077, QFile::Permissions());  // owner only
    run({"keygen", secret}, &status);
    EXPECT_NE(status, 0) << "an existing key is never overwritten";

    QDir().mkpath(temp.filePath("5.2/Data"));
    // The file in a subfolder, with a space in its name, shows that the list keys each file by its
    // path relative to the listed folder, as "Data/a b.so".
    for (const auto& [name, bytes] : {std::pair{"5.2/Quorvel", "program"}, {"5.2/Data/a b.so", "library"}}) {
        QFile file(temp.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const QByteArray text = run({"list", secret, "5.2", temp.filePath("5.2")}, &status);
    ASSERT_EQ(status, 0);
    // The list must verify under the printed key for the same version, 5.2, that list was given.
    const auto list = qv::verifiedDigestList(text, publicKey, 5.2);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->files.size(), 2u);
    EXPECT_EQ(list->files.at("Data/a b.so").sha256, qv::digestOf("library").sha256);

    run({"list", temp.filePath("missing.key"), "5.2", temp.filePath("5.2")}, &status);
    EXPECT_NE(status, 0);
}

}  // namespace
