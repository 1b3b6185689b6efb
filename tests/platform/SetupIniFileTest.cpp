// Setup.ini as other programs and damaged disks leave it: other line ends, UTF-16, keys before
// any section, a folder in its place; and changes made on disk are seen though it is kept.
#include "platform/SetupIni.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray utf16le(const QString& text)
{
    QByteArray bytes("\xff\xfe");
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

}  // namespace

TEST(SetupIniFile, OtherLineEndsEncodingsAndKeysBeforeAnySectionAreRead)
{
    struct Case {
        const char* what;
        QByteArray content;
    };
    const Case cases[] = {
        {"CR line ends", "[Setup]\rSnap=BMP\rSound=0\r"},
        {"LF line ends", "[Setup]\nSnap=BMP\nSound=0\n"},
        {"UTF-16 with its mark", utf16le("[Setup]\r\nSnap=BMP\r\nSound=0\r\n")},
        {"UTF-8 with its mark", "\xef\xbb\xbf[Setup]\r\nSnap=BMP\r\nSound=0\r\n"},
        {"keys before any section", "Snap=BMP\r\nSound=0\r\n[Other]\r\nSnap=JPEG\r\n"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QString("%1.ini").arg(&c - cases));
        writeBytes(path, c.content);
        const qv::SetupIni ini(path);
        EXPECT_EQ(ini.readString("Snap", "JPEG"), "BMP");
        EXPECT_FALSE(ini.readBool("Sound", true));
        ini.writeString("Snap", "JPEG");  // the line is replaced, not added a second time
        EXPECT_EQ(ini.readString("Snap", "x"), "JPEG");
        EXPECT_FALSE(ini.readBool("Sound", true));
    }
}

TEST(SetupIniFile, ChangesOnDiskAreSeenAndWritesGoThrough)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Setup.ini");
    const qv::SetupIni first(path), second(path);
    first.writeInteger("ThreadMode", 5);
    EXPECT_EQ(second.readInteger("ThreadMode", 3), 5);
    writeBytes(path, "[Setup]\r\nThreadMode=1\r\nPadding=12345\r\n");  // another program's change
    {
        // Later than the first write, however coarse the file system's clock.
        QFile changed(path);
        ASSERT_TRUE(changed.open(QIODevice::ReadWrite));
        ASSERT_TRUE(changed.setFileTime(QDateTime::currentDateTime().addSecs(2), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(first.readInteger("ThreadMode", 3), 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("Padding=12345"));
}

TEST(SetupIniFile, AFolderInPlaceOfTheFileIsReported)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Setup.ini");
    ASSERT_TRUE(QDir().mkpath(path));
    const qv::SetupIni ini(path);
    EXPECT_TRUE(ini.problem().contains("folder")) << ini.problem().toStdString();
    EXPECT_EQ(ini.readString("Snap", "JPEG"), "JPEG");
    EXPECT_TRUE(qv::SetupIni(dir.filePath("fine.ini")).problem().isEmpty());
}

// A settings file over 1 MB is left alone: defaults are given, nothing is written into it (a
// write would copy it whole), and the problem says why; one of exactly 1 MB is still read.
TEST(SetupIniFile, AnOversizedFileIsNeitherReadNorRewrittenAndIsReported)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        qint64 bytes;
        bool read;
    } cases[] = {{"limit.ini", 1024 * 1024, true}, {"over.ini", 1024 * 1024 + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        QByteArray content = "[Setup]\r\nSnap=BMP\r\n";
        content += QByteArray(c.bytes - content.size() - 2, ';') + "\r\n";
        ASSERT_EQ(content.size(), c.bytes);
        writeBytes(path, content);
        const qv::SetupIni ini(path);
        EXPECT_EQ(ini.readString("Snap", "JPEG"), c.read ? "BMP" : "JPEG");
        EXPECT_EQ(ini.problem().contains("larger than a settings file can be"), !c.read) << ini.problem().toStdString();
        ini.writeString("Sound", "0");
        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        const QByteArray now = after.readAll();
        if (c.read) {
            EXPECT_TRUE(now.contains("Sound=0"));
        } else {
            EXPECT_EQ(now, content) << "the oversized file is left as it was";
        }
    }
}
