// The uninstall entry, disk space and sound services against real files.
#include "platform/SoundPlayer.h"
#include "platform/SystemInfo.h"
#include "platform/UninstallEntry.h"

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The store's folder does not exist yet and reads as empty; write must still succeed. A second
// store on the same path reads the same values, so the round trip goes through the file and not
// through memory.
TEST(UninstallEntry, ValuesRoundTripAndRemoveLeavesNoEntry)
{
    QTemporaryDir temp;
    qv::IniUninstallEntryStore store(temp.filePath("config/Quorvel/Uninstall.ini"));
    EXPECT_TRUE(store.read().isEmpty());
    const qv::UninstallValues values{
        {"DisplayName", "Quorvel"},
        {"UninstallString", "\"/home/u/Documents/Brindlewick/Quorvel/unin00000\""},
        {"InstallLocation", "/home/u/Documents/Brindlewick/Quorvel/"},
        {"Publisher", "Brindlewick, Ltd."},
        {"URLInfoAbout", "https://quorvel.example.org/"}};
    ASSERT_TRUE(store.write(values));
    EXPECT_EQ(qv::IniUninstallEntryStore(store.path()).read(), values);
    EXPECT_TRUE(store.remove());
    EXPECT_TRUE(store.read().isEmpty());
    EXPECT_TRUE(store.remove());  // removing twice is fine
}

TEST(DiskSpace, FolderNotYetCreatedCountsItsVolume)
{
    QTemporaryDir temp;
    const qv::StorageInfoDiskSpace disk;
    const qint64 here = disk.freeBytes(temp.path());
    EXPECT_GT(here, 0);
    // A path that has not been created yet must still report space greater than zero; an empty
    // path gives -1.
    EXPECT_GT(disk.freeBytes(temp.filePath("not/yet/made")), 0);
    EXPECT_EQ(disk.freeBytes(QString()), -1);
}

// Builds a minimal PCM WAVE file in memory: a 12-byte RIFF header, a 24-byte fmt chunk and an
// 8-byte data header, then 800 bytes of samples. The RIFF size 36 + 800 counts everything after
// its own field: 4 for WAVE, 24 for fmt and 8 for the data header, plus the samples.
QByteArray tinyWav()
{
    QByteArray samples(800, '\0');  // 0.05 s of 8 kHz 16-bit mono silence
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples.size());
    out.writeRawData("WAVEfmt ", 8);
    // The fmt chunk is 16 bytes long and holds format 1 (PCM), 1 channel, 8000 samples a second,
    // 16000 bytes a second (8000 × 2), 2-byte blocks and 16 bits per sample.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples.size());
    out.writeRawData(samples.constData(), samples.size());
    return wav;
}

TEST(SoundPlayer, PlaysAWaveAndRefusesWhatIsNotOne)
{
    qputenv("SDL_AUDIODRIVER", "dummy");  // no sound card in the test environment
    QTemporaryDir temp;
    // The QFile closes when the lambda returns, so the bytes are on disk before playAsync opens
    // the file by name.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(temp.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    qv::SdlSoundPlayer player;
    EXPECT_TRUE(player.playAsync(write("done.wav", tinyWav())));
    EXPECT_TRUE(player.playAsync(write("again.wav", tinyWav())));  // cuts the first one off
    // Cut to its first 30 bytes, the file ends inside the fmt chunk, before any sample data.
    EXPECT_FALSE(player.playAsync(write("broken.wav", tinyWav().left(30))));
    EXPECT_FALSE(player.playAsync(write("text.wav", "not a sound at all")));
    EXPECT_FALSE(player.playAsync(temp.filePath("missing.wav")));
}

}  // namespace
