/*
 * Tests the program's settings in Setup.ini, using a temporary folder that holds a program folder
 * and a user data folder with its two output sub-folders. Each test builds Settings objects over
 * those folders and compares every key at once through allValues, against defaults or expected
 * text in the same key order. The cases cover a missing file, a round trip through a fresh reader,
 * damaged and out-of-range values, and folder defaults when sub-folders or the program folder are
 * missing. Writes into a foreign file must leave the rest of it byte for byte as it was.
 */
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The fallback folder is not created in SetUp; one test expects Settings to create a sub-folder in
// it on demand.
struct SettingsFixture : ::testing::Test {
    QTemporaryDir temp;
    qv::AppFolders folders;
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        QDir root(temp.path());
        root.mkpath(QStringLiteral("program"));
        root.mkpath(QStringLiteral("user/OutputVideo"));
        root.mkpath(QStringLiteral("user/OutputPicture"));
        folders.programFolder = temp.filePath(QStringLiteral("program/"));
        folders.userDataFolder = temp.filePath(QStringLiteral("user/"));
        folders.fallbackFolder = temp.filePath(QStringLiteral("fallback/"));
    }
    void writeIni(const QByteArray& content)
    {
        // Writes straight to the path Settings reads, so a test can plant any bytes before or
        // between reads.
        QFile file(folders.setupIniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
};

// Every key's value as text, so that one table covers all of them.
QStringList allValues(const qv::Settings& s)
{
    return {s.snap(), s.snapDir(), QString::number(s.snapTips()), s.outputDir(), s.date(),
            QString::number(s.dateCount()), QString::number(s.threadMode()),
            QString::number(s.sound()), s.soundFile(), QString::number(s.updata()),
            QString::number(s.autoupdata()), s.logo(), s.scrollTip()};
}

QStringList defaults(const qv::AppFolders& f)
{
    // In allValues order: JPEG pictures and the two output folders under the user data folder,
    // snap tips on, date 2010-02-02 with count 0, thread mode 3, sound on with Complete.wav from
    // the program folder, both update flags 1, an empty logo and scroll tip 0.
    return {"JPEG", f.userDataFolder + "OutputPicture", "1", f.userDataFolder + "OutputVideo",
            "2010-02-02", "0", "3", "1", f.programFolder + "Complete.wav", "1", "1", "", "0"};
}

TEST_F(SettingsFixture, MissingFileGivesEveryDefault)
{
    const qv::Settings settings(folders);
    EXPECT_EQ(allValues(settings), defaults(folders));
    EXPECT_FALSE(QFile::exists(folders.setupIniPath()));  // reading never creates the file
}

TEST_F(SettingsFixture, EveryKeyRoundTripsThroughTheFile)
{
    const qv::Settings writer(folders);
    writer.setSnap("BMP");
    writer.setSnapDir("/media/pictures, mine");
    writer.setSnapTips(false);
    writer.setOutputDir("/media/videos/out");
    writer.setDate("2026-12-16");
    writer.setDateCount(5);
    writer.setThreadMode(6);
    writer.setSound(false);
    writer.setSoundFile("/sounds/ding \"done\".wav");
    writer.setUpdata(false);
    writer.setAutoupdata(2);
    writer.setLogo("C:\\old\\logo.png");
    writer.setScrollTip("1");

    const qv::Settings reader(folders);  // a fresh reader: nothing comes from memory
    EXPECT_EQ(allValues(reader),
              QStringList({"BMP", "/media/pictures, mine", "0", "/media/videos/out", "2026-12-16",
                           "5", "6", "0", "/sounds/ding \"done\".wav", "0", "2",
                           "C:\\old\\logo.png", "1"}));

    QFile file(folders.setupIniPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("[Setup]")) << text.constData();
    EXPECT_TRUE(text.contains("Date_count=5")) << text.constData();
}

TEST_F(SettingsFixture, CorruptFileGivesDefaultsAndStaysWritable)
{
    // The explicit length takes the first 22 bytes of the literal, zero byte included, where the
    // plain char pointer constructor would stop at that first zero.
    QByteArray garbage("\x00\xff\xfe[Setup\n=\n\x01\x02 binary \xc3\x28\n", 22);
    // Each value below cannot be read as its type (a word, an empty value, 1e9 for an integer),
    // and ThreadMode2 only shares a prefix with ThreadMode; all of them must leave the defaults in
    // place.
    garbage += "[Setup]\nThreadMode=eleven\nDate_count=lots\nSound=perhaps\nSnapTips=\n"
               "Autoupdata=1e9\nThreadMode2=9\n";
    writeIni(garbage);
    const qv::Settings settings(folders);
    EXPECT_EQ(allValues(settings), defaults(folders));

    // Writes over the damaged file must still take effect and read back.
    settings.setDateCount(2);
    settings.setSnap("BMP");
    EXPECT_EQ(settings.dateCount(), 2);
    EXPECT_EQ(settings.snap(), "BMP");
}

TEST_F(SettingsFixture, ThreadModeOutsideItsRangeGivesTheDefault)
{
    const qv::Settings settings(folders);
    // The same Settings object reads each rewrite of the file, so no value may be kept from an
    // earlier read. 0 and 6 read as written, while 7 and -1 give the default 3.
    for (const auto& [written, read] : {std::pair{"0", 0}, {"6", 6}, {"7", 3}, {"-1", 3}}) {
        writeIni(QByteArray("[Setup]\nThreadMode=") + written + "\n");
        EXPECT_EQ(settings.threadMode(), read) << written;
    }
}

TEST_F(SettingsFixture, FolderDefaultsFallBackWhenTheSubFoldersAreMissing)
{
    QDir(folders.userDataFolder + "OutputVideo").removeRecursively();
    QDir(folders.userDataFolder + "OutputPicture").removeRecursively();
    const qv::Settings settings(folders);
    // With both sub-folders gone, both folder defaults become the program folder itself.
    EXPECT_EQ(settings.outputDir(), folders.programFolder);
    EXPECT_EQ(settings.snapDir(), folders.programFolder);

    // A program folder the user cannot write to (it does not even exist here) sends the
    // defaults to the user's data folder, created on demand.
    qv::AppFolders installed = folders;
    installed.programFolder = temp.filePath(QStringLiteral("opt/Quorvel/"));
    const qv::Settings underOpt(installed);
    EXPECT_EQ(underOpt.outputDir(), folders.fallbackFolder + "OutputVideo");
    EXPECT_TRUE(QDir(folders.fallbackFolder + "OutputVideo").exists());
    EXPECT_EQ(underOpt.snapDir(), folders.fallbackFolder + "OutputPicture");
}

}  // namespace

namespace {

TEST_F(SettingsFixture, WritesTouchOnlyTheirOwnLine)
{
    writeIni("; kept\r\n[Other]\r\nSnap=keep me\r\n\r\n[setup]\r\nsnap = BMP\r\nnot a key line\r\n");
    const qv::Settings settings(folders);
    EXPECT_EQ(settings.snap(), "BMP");  // section and key names match regardless of case
    // The key keeps its place and its CRLF ending but is rewritten as Snap=JPEG. The other
    // section's Snap, the comment line and the line without an equals sign stay as they were.
    settings.setSnap("JPEG");
    settings.setLogo("one\ntwo");  // a line break cannot start a key of its own
    QFile file(folders.setupIniPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A key not yet in the section is added after the section's last line, with the same CRLF
    // ending.
    EXPECT_EQ(file.readAll(), QByteArray("; kept\r\n[Other]\r\nSnap=keep me\r\n\r\n[setup]\r\n"
                                         "Snap=JPEG\r\nnot a key line\r\nlogo=one two\r\n"));
}

}  // namespace
