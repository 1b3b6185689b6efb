// Where an encoder's output lands: never through a link planted at its name, never over a file
// when the task fails, and a killed run's temporary removed by the next run in that folder.
#include "engine/EncoderHarness.h"
#include "common/MediaFixtures.h"
#include "engine/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

using namespace qvtest;

namespace {

// Lists the folder's files sorted by name, including hidden ones, whose names start with a dot as
// the temporaries' names do.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A process id that no process has now.
pid_t goneProcess()
{
    // The child exits at once and waitpid reaps it, so the returned id belongs to no running
    // process.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

}  // namespace

TEST(OutputFile, APlantedLinkAtTheNameIsReplacedNotWrittenThrough)
{
    QTemporaryDir dest, elsewhere;
    const QString target = elsewhere.filePath("victim.mp4");
    const QString name = dest.filePath("x_(new_1).mp4");
    // Both kinds of planted link are covered: one that points at nothing and one that points at a
    // file with content.
    for (bool dangling : {true, false}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
        QFile::remove(target);
        QFile::remove(name);
        if (!dangling) {
            QFile victim(target);
            ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
            victim.write("precious");
        }
        // The link is planted at the exact output name before the encoder starts.
        ASSERT_EQ(::symlink(target.toLocal8Bit().constData(), name.toLocal8Bit().constData()), 0);
        const EncodeResult r = encodeOnce({{noAudioMp4(), ""}}, name.toStdString(), "-b:v 200k");
        ASSERT_TRUE(r.finished) << r.error;
        // After the encode, the name holds a regular file with one video stream: the link was
        // replaced, not followed.
        EXPECT_FALSE(QFileInfo(name).isSymLink());
        EXPECT_EQ(streamCount(probe(name.toStdString()), "video"), 1);
        if (dangling) {
            // Writing through a dangling link would have created the target, so the target's
            // absence shows the link was not followed.
            EXPECT_FALSE(QFileInfo::exists(target));
        } else {
            QFile victim(target);
            ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
            EXPECT_EQ(victim.readAll(), "precious");
        }
        EXPECT_EQ(entriesOf(dest.path()), QStringList{"x_(new_1).mp4"}) << "no temporary left";
    }
}

TEST(OutputFile, AFailingTaskLeavesWhatIsAtTheNameAndNoTemporary)
{
    QTemporaryDir dest;
    const QString name = dest.filePath("taken.mp4");
    QFile other(name);
    // A finished file from another run already occupies the name before the task starts.
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("another run's finished file");
    other.close();
    // MP4 has no tag for raw pictures: the task fails when the header is written, after the
    // output was opened.
    const EncodeResult r = encodeOnce({{noAudioMp4(), ""}}, name.toStdString(), "-c:v rawvideo");
    EXPECT_FALSE(r.finished);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    // The earlier content is unchanged and only that file is in the folder, so the failed task
    // neither replaced the name nor left its temporary behind.
    EXPECT_EQ(other.readAll(), "another run's finished file");
    EXPECT_EQ(entriesOf(dest.path()), QStringList{"taken.mp4"});
}

TEST(OutputFile, StaleTemporariesOfOurPatternAloneAreRemoved)
{
    QTemporaryDir dest;
    // Creates a file with one byte of content in the folder.
    auto touch = [&](const std::string& name) {
        QFile f(dest.filePath(QString::fromStdString(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    // The name has a temporary's shape, carries this host's tag and the id of a process that has
    // ended, so it is stale. It is the only entry expected to be removed.
    const std::string gone = ".a.mp4." + std::to_string(goneProcess()) + "-" + qv::engine::thisHostTag() + "89abcdef.qvpart";
    // The name carries this process's own id, so it counts as still being written and must stay.
    const std::string running = qv::engine::temporaryNameFor("b.mp4");  // this process: still writing
    // This name lacks the process and host part, so it does not match the pattern and is left
    // alone even though it ends in .qvpart.
    const std::string lookalike = ".c.mp4.qvpart";
    touch(gone);
    touch(running);
    touch(lookalike);
    touch("d.mp4");
    const std::string linked = ".e.mp4." + std::to_string(goneProcess()) + "-" + qv::engine::thisHostTag() + "89abcdef.qvpart";
    // A link whose name matches a stale temporary: the expected listing shows that it stays.
    ASSERT_EQ(::symlink("d.mp4", dest.filePath(QString::fromStdString(linked)).toLocal8Bit().constData()), 0);
    EXPECT_TRUE(qv::engine::isTemporaryName(gone));
    EXPECT_TRUE(qv::engine::isTemporaryName(running));
    EXPECT_FALSE(qv::engine::isTemporaryName(lookalike));

    // The count is 1 because only `gone` is removed.
    EXPECT_EQ(testEngine().RemoveStaleTemporaries(dest.path().toStdString()), 1);
    QStringList expected{QString::fromStdString(running), QString::fromStdString(lookalike), "d.mp4",
                         QString::fromStdString(linked)};
    // entriesOf sorts by name, so the expected list is sorted the same way before comparing.
    expected.sort();
    EXPECT_EQ(entriesOf(dest.path()), expected);
}

TEST(OutputFile, TemporaryNamesStayWithinTheNameLimit)
{
    // 250 characters plus ".mp4" is 254 bytes, right at the 255-byte limit for a file name, so the
    // temporary's extra parts must be fitted by shortening.
    const std::string longName = "/tmp/" + std::string(250, 'n') + ".mp4";
    const std::string temporary = qv::engine::temporaryNameFor(longName);
    // rfind from position 0 only matches at the start, so this checks that the temporary is a
    // hidden name in the same folder.
    EXPECT_EQ(temporary.rfind("/tmp/.", 0), 0u);
    EXPECT_LE(temporary.size() - 5, 255u);
    // The shortened name must still match the pattern, so that a later cleanup can find it.
    EXPECT_TRUE(qv::engine::isTemporaryName(temporary.substr(5)));
}

TEST(OutputFile, AKilledRunsEmptyClaimGoesWithItsTemporaryAndNothingElse)
{
    QTemporaryDir dest;
    auto make = [&](const std::string& name, const QByteArray& content) {
        QFile f(dest.filePath(QString::fromStdString(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    // The shared suffix gives each name below the shape of a stale temporary from a process on
    // this host that has ended.
    const std::string tail = "." + std::to_string(goneProcess()) + "-" + qv::engine::thisHostTag() + "89abcdef.qvpart";
    make("f.mp4", "");            // the claim of the killed run
    make("g.mp4", "finished");    // a file with content is never a claim
    make("h.mp4", "");            // an empty file without a temporary is someone else's
    make(".f.mp4" + tail, "x");
    make(".g.mp4" + tail, "x");
    // Two files are removed: f.mp4's temporary together with its empty claim, and g.mp4's
    // temporary. g.mp4 has content and h.mp4 has no temporary, so both stay.
    EXPECT_EQ(testEngine().RemoveStaleTemporaries(dest.path().toStdString()), 2);
    EXPECT_EQ(entriesOf(dest.path()), (QStringList{"g.mp4", "h.mp4"}));
}

TEST(OutputFile, AnotherMachinesTemporaryOnASharedFolderIsJudgedByAgeAlone)
{
    QTemporaryDir dest;
    std::string otherHost = qv::engine::thisHostTag();
    // Changes the first character of this host's tag, to '0' or 'f', whichever differs, so the tag
    // names some other machine.
    otherHost[0] = otherHost[0] == 'f' ? '0' : 'f';
    // A process id that is gone here may well be running on the other machine.
    const std::string fresh = ".a.mp4." + std::to_string(goneProcess()) + "-" + otherHost + "89abcdef.qvpart";
    const std::string old = ".b.mp4." + std::to_string(goneProcess()) + "-" + otherHost + "89abcdef.qvpart";
    for (const std::string& name : {fresh, old}) {
        QFile f(dest.filePath(QString::fromStdString(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const std::string oldPath = dest.filePath(QString::fromStdString(old)).toStdString();
    // Backdated by the stale period plus a minute, so `old` is past the threshold and `fresh` is
    // not.
    const time_t dayAndMore = std::time(nullptr) - qv::engine::kStaleAfterSeconds - 60;
    const struct timespec times[2] = {{dayAndMore, 0}, {dayAndMore, 0}};
    // utimensat sets both the access and the modification time to the backdated value.
    ASSERT_EQ(::utimensat(AT_FDCWD, oldPath.c_str(), times, 0), 0);

    // Although both process ids are gone on this host, only the aged file is removed, because for
    // another host's tag only age counts.
    EXPECT_EQ(testEngine().RemoveStaleTemporaries(dest.path().toStdString()), 1);
    EXPECT_EQ(entriesOf(dest.path()), QStringList{QString::fromStdString(fresh)});
}
