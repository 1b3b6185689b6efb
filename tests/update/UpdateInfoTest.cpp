// The update's plain rules: the info file, where downloads go, and the signed digest list.
#include "update/UpdateDigests.h"
#include "update/UpdateInfo.h"
#include "update/UpdateTargets.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace qv;

TEST(UpdateInfo, VersionReadsAsADecimalWithAPointWhateverTheLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German));
    const struct {
        const char* text;
        double number;
    } rows[] = {{"5.2", 5.2}, {"5.1", 5.1}, {" 6 ", 6.0}, {"5,2", 1.0}, {"5.2\r", 1.0},
                {"", 1.0},    {"abc", 1.0}, {"5.2 beta", 1.0}};
    for (const auto& row : rows) EXPECT_DOUBLE_EQ(versionNumber(row.text), row.number) << row.text;
    QLocale::setDefault(saved);
}

// The expected fields show the layout: the first line is the version, the lines up to <download>
// form the message with their newlines kept, and then address and folder-line pairs run until
// <end>. The "ignored" line after <end> adds no file, and with no <link> line hasLink stays false.
TEST(UpdateInfo, ReadsAnnouncementLinkAndFilePairs)
{
    // readUpdateFiles takes the parsed info and gives an empty result when the file list is
    // broken, so the checks dereference it only after ASSERT_TRUE.
    const auto info = readUpdateFiles(parseUpdateInfo(
        "5.2\nVersion 5.2 is out.\nMore speed.\n<download>\n"
        "http://h/u/Quorvel_\n12345678\nhttp://h/u/libqvengine.so_\n12345678Data\n<end>\nignored\n"));
    ASSERT_TRUE(info);
    EXPECT_DOUBLE_EQ(info->newest, 5.2);
    EXPECT_TRUE(info->offersDownload);
    EXPECT_FALSE(info->hasLink);
    EXPECT_EQ(info->message, "Version 5.2 is out.\nMore speed.\n");
    ASSERT_EQ(info->files.size(), 2u);
    EXPECT_EQ(info->files[1].address, "http://h/u/libqvengine.so_");
    EXPECT_EQ(info->files[1].folderLine, "12345678Data");

    // A <link> line sets hasLink and link. The expected message ends in two newlines, so the
    // <link> line leaves an empty line where it stood.
    const UpdateInfo linked = parseUpdateInfo("5.2\nSee the new page.\n<link>https://h/new.html\n<download>\n");
    EXPECT_TRUE(linked.hasLink);
    EXPECT_EQ(linked.link, "https://h/new.html");
    EXPECT_EQ(linked.message, "See the new page.\n\n");
}

TEST(UpdateInfo, EndsTheFileListAtTheEndOfTheTextAndRefusesBrokenLists)
{
    const auto read = [](const QByteArray& text) { return readUpdateFiles(parseUpdateInfo(text)); };
    // Without <end>, the pairs run to the end of the text, whether or not the last folder line has
    // its newline.
    const auto noEnd = read("5.2\nNew\n<download>\nhttp://h/a_\n12345678\nhttp://h/b_\n12345678");
    ASSERT_TRUE(noEnd);
    EXPECT_EQ(noEnd->files.size(), 2u);
    const auto noEndWithFeed = read("5.2\nNew\n<download>\nhttp://h/a_\n12345678\n");
    ASSERT_TRUE(noEndWithFeed);
    EXPECT_EQ(noEndWithFeed->files.size(), 1u);

    // An address with no folder line after it refuses the whole list, at the end of the text or
    // before <end> alike, instead of dropping the lone address.
    EXPECT_FALSE(read("5.2\nNew\n<download>\nhttp://h/a_\n12345678\nhttp://h/lone_"));
    EXPECT_FALSE(read("5.2\nNew\n<download>\nhttp://h/lone_\n<end>\n"));
    QByteArray many = "5.2\nNew\n<download>\n";
    // i runs from 0 through kMaxUpdateFiles inclusive, which gives one pair more than the limit.
    for (int i = 0; i <= kMaxUpdateFiles; ++i) many += "http://h/f" + QByteArray::number(i) + "_\n12345678\n";
    EXPECT_FALSE(read(many));

    // Without a <download> marker no download is offered.
    EXPECT_FALSE(parseUpdateInfo("5.2\nNew, but nothing to fetch\n").offersDownload);
    // CRLF line ends are not read: "5.2\r" fails as a version, as in the first test, so newest
    // falls back to 1.0.
    EXPECT_DOUBLE_EQ(parseUpdateInfo("5.2\r\nNew\r\n<download>\r\n").newest, 1.0);
}

TEST(UpdateInfo, OnlyWebLinksMayBeOpened)
{
    EXPECT_TRUE(openableLink("http://quorvel.example.org/new"));
    EXPECT_TRUE(openableLink(" https://quorvel.example.org/new "));
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c", "",
                                "/usr/bin/xterm", "http://", "ftp://h/x"})
        EXPECT_FALSE(openableLink(refused)) << refused;
}

TEST(UpdateTargets, FolderLineAndAddressGiveTheDownloadAndTheInstalledName)
{
    QTemporaryDir temp;
    // program ends in a slash, so an expected download path is the plain concatenation of program
    // and the row's relative path.
    const QString program = temp.filePath("inst/");
    QDir().mkpath(program + "Data");
    QDir().mkpath(temp.filePath("outside"));
    // "away" is a link inside the install folder that points outside it; the row whose folder line
    // names it expects refusal.
    QFile::link(temp.filePath("outside"), program + "away");

    // The download keeps the address's last segment with its trailing underscore, in the folder
    // named after the 12345678 prefix; the installed name drops the underscore. Backslashes and a
    // trailing separator in the folder line end up as the same folder. "..", absolute or drive
    // paths, the linked folder, and a name without an underscore, empty or "..", are all refused.
    const struct {
        const char* address;
        const char* folderLine;
        const char* download;  // relative to the program folder; nullptr: refused
        const char* installed;
    } rows[] = {
        {"http://h/u/Quorvel_", "12345678", "Quorvel_", "Quorvel"},
        {"http://h/u/Quorvel_", "", "Quorvel_", "Quorvel"},
        {"http://h/u/libqvengine.so_", "12345678Data", "Data/libqvengine.so_", "Data/libqvengine.so"},
        {"http://h/u/libqvengine.so_", "12345678\\Data\\", "Data/libqvengine.so_", "Data/libqvengine.so"},
        {"http://h/u/a.png_", "12345678/Example/Signs", "Example/Signs/a.png_", "Example/Signs/a.png"},
        {"http://h/u/Quorvel_", "12345678..", nullptr, nullptr},
        {"http://h/u/Quorvel_", "12345678Data/../..", nullptr, nullptr},
        {"http://h/u/Quorvel_", "12345678//etc", nullptr, nullptr},
        {"http://h/u/Quorvel_", "12345678C:\\Windows", nullptr, nullptr},
        {"http://h/u/Quorvel_", "12345678away", nullptr, nullptr},
        {"http://h/u/x", "12345678", nullptr, nullptr},
        {"http://h/u/", "12345678", nullptr, nullptr},
        {"http://h/u/..", "12345678", nullptr, nullptr},
        {"http://h/u/Data_", "12345678", nullptr, nullptr},  // "Data_" fine, but see below
    };
    // This folder is made after the rows are written and before the loop, so the last row's
    // download "Data_" would land on an existing folder and is refused.
    QDir().mkpath(program + "Data_");  // a folder where the download would go
    for (const auto& row : rows) {
        const auto target = updateTarget(program, row.address, row.folderLine);
        if (!row.download) {
            EXPECT_FALSE(target) << row.address << " " << row.folderLine;
            continue;
        }
        ASSERT_TRUE(target) << row.address << " " << row.folderLine;
        EXPECT_EQ(target->downloadPath, program + row.download);
        EXPECT_EQ(target->installedName, row.installed);
    }
}

// One of the two names holds both a folder and a space, so the test checks that such names come
// back intact through signing and verifying.
DigestList twoFiles()
{
    DigestList list;
    list.version = "5.2";
    list.files["Quorvel"] = digestOf("program 5.2");
    list.files["Data/lib engine.so"] = digestOf("engine 5.2");
    return list;
}

TEST(UpdateDigests, ASignedListVerifiesOnlyUnderItsKeyAndForItsVersion)
{
    const SigningKeys keys = newSigningKeys();
    // The list is signed with the secret key. It is verified with the matching public key against
    // the version the info file announced, 5.2.
    const QByteArray text = signedDigestList(twoFiles(), keys.secretKey);
    const auto list = verifiedDigestList(text, keys.publicKey, 5.2);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->files.size(), 2u);
    EXPECT_EQ(list->files.at("Data/lib engine.so").sha256, digestOf("engine 5.2").sha256);
    // 11 is the byte length of "program 5.2": seven letters, a space and three characters.
    EXPECT_EQ(list->files.at("Quorvel").size, 11);

    QByteArray tampered = text;
    // The version line is part of what is signed. Even when the announced version is changed to
    // match, as in the "changed version line" row with 5.3, the list is refused.
    tampered.replace("version 5.2", "version 5.3");
    QByteArray resized = text;
    // The signed text carries each file's size just before its name, so a changed size breaks the
    // signature.
    resized.replace(" 11 Quorvel", " 12 Quorvel");
    const struct {
        const char* what;
        QByteArray text;
        QByteArray key;
        double version;
    } refused[] = {
        {"other key", text, newSigningKeys().publicKey, 5.2},
        {"no key in the build", text, QByteArray(), 5.2},
        {"another version announced", text, keys.publicKey, 5.3},
        {"changed version line", tampered, keys.publicKey, 5.3},
        {"changed size", resized, keys.publicKey, 5.2},
        {"no signature", text.left(text.indexOf("signature ")), keys.publicKey, 5.2},
        {"too large", text + QByteArray(kMaxDigestListBytes, '\n'), keys.publicKey, 5.2},
    };
    for (const auto& row : refused) {
        QString why;
        // Each refusal must also fill why with a reason.
        EXPECT_FALSE(verifiedDigestList(row.text, row.key, row.version, &why)) << row.what;
        EXPECT_FALSE(why.isEmpty()) << row.what;
    }
}

// A key is read from hex or from base64 with a trailing newline. Empty text and "abcd" both give
// an empty key.
TEST(UpdateDigests, PublicKeyReadsFromHexOrBase64)
{
    const QByteArray key = newSigningKeys().publicKey;
    EXPECT_EQ(publicKeyFromText(key.toHex()), key);
    EXPECT_EQ(publicKeyFromText(key.toBase64() + "\n"), key);
    EXPECT_TRUE(publicKeyFromText("").isEmpty());
    EXPECT_TRUE(publicKeyFromText("abcd").isEmpty());
    // The digest list's address is the info file's address with ".digests" appended, keeping host
    // and port.
    EXPECT_EQ(digestListAddress(QUrl("http://h:8080/u/update.ini")), QUrl("http://h:8080/u/update.ini.digests"));
}

}  // namespace
