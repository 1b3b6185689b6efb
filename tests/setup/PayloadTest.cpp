// The payload: what goes in comes out with its number, name and bytes, and damage or hostile
// names are caught before anything is written.
#include "SetupTestSupport.h"

#include <QBuffer>
#include <QProcess>

namespace {

using namespace qv;
using namespace qv::testing;

// Entries are numbered from 1 in file order. An entry counts as executable exactly when its bytes
// begin with the ELF magic, and both copyTo and read must give back the stored bytes.
TEST(Payload, EntriesComeBackNumberedInOrderWithTheirBytes)
{
    QTemporaryDir temp;
    Payload payload;
    ASSERT_TRUE(payload.open(makeSmallPayload(temp.path())));
    const auto files = smallPayloadFiles();
    ASSERT_EQ(payload.entries().size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const PayloadEntry& entry = payload.entries()[i];
        EXPECT_EQ(entry.number, int(i) + 1);
        EXPECT_EQ(entry.name, files[i].first);
        EXPECT_EQ(entry.executable, files[i].second.startsWith("\x7f" "ELF")) << entry.name.toStdString();
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        EXPECT_TRUE(payload.copyTo(entry, out));
        EXPECT_EQ(out.data(), files[i].second);
        EXPECT_EQ(payload.read(entry), files[i].second);
    }
    // The installer program itself is untouched at the head of the file.
    EXPECT_TRUE(readFile(temp.filePath("Setup_Quorvel")).startsWith("installer program"));
}

TEST(Payload, DamageIsFound)
{
    QTemporaryDir temp;
    const QString file = makeSmallPayload(temp.path());
    const QByteArray good = readFile(file);
    Payload payload;
    ASSERT_TRUE(payload.open(file));
    // A copy of the entry taken from the intact file; its offset marks where the entry's bytes
    // begin in the file.
    const PayloadEntry licence = *payload.find("Updata.dat");

    // One byte of an entry: the entry no longer copies, the others still do.
    QByteArray bytes = good;
    // Changing one byte inside that entry must be caught for that entry alone. open still
    // succeeds, copyTo fails with an error naming the entry, read gives empty bytes, and another
    // entry still copies.
    bytes[licence.offset + 2] = 'X';
    ASSERT_TRUE(writeFile(file, bytes));
    Payload damaged;
    ASSERT_TRUE(damaged.open(file));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QString error;
    EXPECT_FALSE(damaged.copyTo(*damaged.find("Updata.dat"), out, &error));
    EXPECT_TRUE(error.contains("Updata.dat"));
    EXPECT_TRUE(damaged.read(*damaged.find("Updata.dat")).isEmpty());
    QBuffer other;
    other.open(QIODevice::WriteOnly);
    EXPECT_TRUE(damaged.copyTo(*damaged.find("Help.html"), other));

    // The index, the trailer, a cut-off file, a file with no payload at all.
    const qint64 indexByte = good.size() - 56 - 10;
    // Each broken file must make open itself fail: a changed byte at that position, the last byte
    // cut off, half the file, and a file with no payload at all.
    for (const QByteArray& broken :
         {QByteArray(good).replace(indexByte, 1, "\xff"), good.left(good.size() - 1),
          good.left(good.size() / 2), QByteArray("just a program")}) {
        ASSERT_TRUE(writeFile(file, broken));
        EXPECT_FALSE(Payload().open(file));
    }
}

TEST(Payload, NamesThatWouldLeaveTheFolderAreRefused)
{
    // Only relative names made of plain parts joined by single forward slashes pass. Empty names,
    // absolute paths, .. or . parts, doubled or trailing slashes and backslashes are refused.
    const std::pair<const char*, bool> cases[] = {
        {"Help.html", true}, {"Data/OldFilm.Dat", true}, {"Example/Animated/010.gif", true},
        {"", false}, {"/etc/passwd", false}, {"../outside", false}, {"Data/../../x", false},
        {"Data//x", false}, {"./x", false}, {"Data\\x", false}, {"Data/", false}};
    for (const auto& [name, safe] : cases) EXPECT_EQ(isSafePayloadName(name), safe) << name;

    QTemporaryDir temp;
    writeFile(temp.filePath("program"), "p");
    writeFile(temp.filePath("file"), "f");
    QString error;
    // writePayload refuses an unsafe name with an error that names it.
    EXPECT_FALSE(writePayload(temp.filePath("program"), {{"../escape", temp.filePath("file")}},
                              temp.filePath("out"), &error));
    EXPECT_TRUE(error.contains("../escape"));
}

TEST(Payload, AMissingStagedFileFailsTheBuildNamingIt)
{
    QTemporaryDir temp;
    writeFile(temp.filePath("program"), "p");
    writeFile(temp.filePath("Help.html"), "help");
    // The list has one name, a tab and a staged path per line. The second staged file is never
    // written.
    writeFile(temp.filePath("list"), QString("Help.html\t%1\nQuorvel\t%2\n")
                                         .arg(temp.filePath("Help.html"), temp.filePath("Quorvel"))
                                         .toUtf8());
    QProcess tool;
    tool.start(QV_MAKE_SETUP_PAYLOAD, {temp.filePath("program"), temp.filePath("list"), temp.filePath("out")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    // The tool must exit with a failure, name the missing path on its error output and leave no
    // output file.
    EXPECT_NE(tool.exitCode(), 0);
    EXPECT_TRUE(QString(tool.readAllStandardError()).contains(temp.filePath("Quorvel")));
    EXPECT_FALSE(QFile::exists(temp.filePath("out")));
}

// The built installer carries the staged files in the installer's order.
TEST(Payload, TheBuiltInstallerCarriesTheStageInOrder)
{
    // The expected order is 7 leading files, the 8 libraries, OldFilm.Dat, the 213 gallery images,
    // and the command-line tool last: 230 names in all.
    QStringList expected{"Help.html", "Quorvel", "Complete.wav", "Upgrade", "unin00000", "Updata.dat",
                         "Data/libqvengine.so"};
    for (const char* library : {"libavcodec.so.", "libswresample.so.", "libavdevice.so.", "libavfilter.so.",
                                "libavformat.so.", "libavutil.so.", "libSDL2-2.0.so.", "libswscale.so."})
        expected << QString("Data/") + library;
    expected << "Data/OldFilm.Dat";
    const std::pair<const char*, int> gallery[] = {{"Animated", 73}, {"Business", 15}, {"Cute", 20},
                                                   {"Digital", 11}, {"Feature", 15}, {"Festival", 16},
                                                   {"Icon", 14}, {"Life", 17}, {"Love", 13}, {"Protection", 19}};
    // Animated images are named 0 followed by the number, so 1 gives 01.gif and 73 gives 073.gif.
    // Every other gallery pads the number to two digits, so 1 gives 01.png.
    for (const auto& [category, count] : gallery)
        for (int n = 1; n <= count; ++n)
            expected << QString("Example/%1/%2").arg(category).arg(
                QString(std::string(category) == "Animated" ? "0%1.gif" : "%1.png")
                    .arg(std::string(category) == "Animated" ? QString::number(n) : QString("%1").arg(n, 2, 10, QChar('0'))));
    expected << "quorvel-cli";
    ASSERT_EQ(expected.size(), 7 + 8 + 1 + 213 + 1);

    Payload payload;
    ASSERT_TRUE(payload.open(QV_SETUP_FILE));
    QStringList carried;
    for (const PayloadEntry& entry : payload.entries()) carried << entry.name;
    ASSERT_EQ(carried.size(), expected.size()) << carried.join(' ').toStdString();
    for (int i = 0; i < expected.size(); ++i) {
        // A library name ending in a dot is a prefix: the carried name need only begin with it.
        if (expected[i].startsWith("Data/lib") && expected[i].endsWith("."))
            EXPECT_TRUE(carried[i].startsWith(expected[i])) << carried[i].toStdString();
        else
            EXPECT_EQ(carried[i], expected[i]);
    }
    // Programs are carried as programs, data as data (libraries may be either).
    const QStringList programs{"Quorvel", "Upgrade", "unin00000", "quorvel-cli"};
    // Libraries are left out of this check, since either flag is accepted for them.
    for (const PayloadEntry& entry : payload.entries()) {
        if (!entry.name.startsWith("Data/lib")) {
            EXPECT_EQ(entry.executable, programs.contains(entry.name)) << entry.name.toStdString();
        }
    }
}

}  // namespace
