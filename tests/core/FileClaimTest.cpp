// Claims of output names and the sweep of what killed runs left: a run's own markers stay fresh
// however long it runs, and a sweep removes only stale leftovers of our own pattern.
#include "common/WaitUntil.h"
#include "core/FileClaim.h"
#include "engine/EngineApi.h"
#include "engine/TemporaryName.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

using namespace std::chrono_literals;

namespace {

constexpr time_t kDay = 24 * 3600;

QStringList entriesOf(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QString markerIn(const QString& folder)
{
    for (const QString& name : entriesOf(folder))
        if (qv::engine::isTemporaryName(name.toStdString())) return QDir(folder).filePath(name);
    return {};
}

bool setAge(const QString& path, time_t seconds)
{
    const time_t then = std::time(nullptr) - seconds;
    const struct timespec times[2] = {{then, 0}, {then, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

time_t ageOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return std::time(nullptr) - info.st_mtime;
}

void make(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

}  // namespace

// A run that holds its claims for longer than a sweep's age keeps them: its markers are touched
// while it runs. Without the touching, another run's sweep would take them for a killed run's.
TEST(FileClaims, HeldMarkersStayFreshSoAnotherRunsSweepLeavesThem)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds refreshEvery;
        bool kept;
    } cases[] = {{"touched every 20 ms", 20ms, true}, {"not touched in the test's time", 1h, false}};
    for (const Case& c : cases) {
        QTemporaryDir folder;
        const QString output = folder.filePath("a_(new).mp4");
        qv::FileClaims claims(c.refreshEvery);
        ASSERT_TRUE(claims.claim(output)) << c.name;
        const QString marker = markerIn(folder.path());
        ASSERT_FALSE(marker.isEmpty()) << c.name;
        // As if the run had held the claim for two days.
        ASSERT_TRUE(setAge(marker, 2 * kDay));
        ASSERT_TRUE(setAge(output, 2 * kDay + 60));
        if (c.kept) {
            ASSERT_TRUE(qv::test::waitUntil([&] { return ageOf(marker) < 60; })) << c.name;
        }

        qvengine_instance()->RemoveStaleTemporaries(QFile::encodeName(folder.path()).toStdString());
        EXPECT_EQ(QFile::exists(marker), c.kept) << c.name;
        EXPECT_EQ(QFile::exists(output), c.kept) << c.name;
    }
}

TEST(FileClaims, RefreshTouchesEveryHeldMarker)
{
    QTemporaryDir folder;
    qv::FileClaims claims(1h);
    ASSERT_TRUE(claims.claim(folder.filePath("a.mp4")));
    ASSERT_TRUE(claims.claim(folder.filePath("b.mp4")));
    QStringList markers;
    for (const QString& name : entriesOf(folder.path()))
        if (qv::engine::isTemporaryName(name.toStdString())) markers << folder.filePath(name);
    ASSERT_EQ(markers.size(), 2);
    for (const QString& m : markers) ASSERT_TRUE(setAge(m, kDay));
    claims.refreshMarkers();
    for (const QString& m : markers) EXPECT_LT(ageOf(m), 60) << m.toStdString();
}

// The desktop batch sweeps the folders it writes to before it starts: a leftover of our pattern
// older than the sweep's age goes, a younger one and a file of another pattern stay, whether the
// batch writes to a folder of its own or beside its sources.
TEST(SweepOutputFolders, RemovesOnlyOurOwnLeftoversOlderThanTheAge)
{
    for (const bool toNewFolder : {true, false}) {
        QTemporaryDir folder;
        // Process 1 is always running here, so only age can make its files stale.
        const std::string tail = ".1-" + qv::engine::thisHostTag() + "89abcdef.qvpart";
        const QString old = folder.filePath(QString::fromStdString(".old.mp4" + tail));
        const QString young = folder.filePath(QString::fromStdString(".young.mp4" + tail));
        const QString notOurs = folder.filePath(".other.mp4.1-89abcdef.part");
        for (const QString& path : {old, young, notOurs}) make(path);
        make(folder.filePath("source.avi"));
        ASSERT_TRUE(setAge(old, kDay + 3600));
        ASSERT_TRUE(setAge(young, kDay - 3600));
        ASSERT_TRUE(setAge(notOurs, 10 * kDay));

        qv::OutputSettings settings;
        settings.toNewFolder = toNewFolder;
        settings.folder = toNewFolder ? folder.path() : QStringLiteral("/nonexistent-unused");
        qv::SweepOutputFolders(*qvengine_instance(), settings, {folder.filePath("source.avi")});

        QStringList expected{QFileInfo(young).fileName(), QFileInfo(notOurs).fileName(), "source.avi"};
        expected.sort();
        EXPECT_EQ(entriesOf(folder.path()), expected) << (toNewFolder ? "own folder" : "beside sources");
    }
}
