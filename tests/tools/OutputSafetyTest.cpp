// `run` where several runs, planted links and interruptions meet: every file lands under its
// own name inside the destination, nothing another run made is replaced or removed, and an
// interrupted run leaves no file that looks finished.
#include "common/WaitUntil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString cli() { return qEnvironmentVariable("QV_STAGE_DIR") + "/quorvel-cli"; }
QString demoTemplate() { return qEnvironmentVariable("QV_SOURCE_DIR") + "/data/demo-template.json"; }

QString makeClip(const QString& folder, const QString& name, const QString& seconds, bool sound = true)
{
    const QString path = folder + "/" + name;
    QStringList arguments{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=" + seconds};
    if (sound) arguments << "-f" << "lavfi" << "-i" << "sine=duration=" + seconds << "-c:a" << "aac";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", arguments + QStringList{"-c:v", "libx264", path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0 ? path : QString();
}

QStringList everythingUnder(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) found << it.next();
    return found;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList writtenNames(const QString& summary)
{
    QStringList names;
    const auto matches = QRegularExpression("^  written: (.*)$", QRegularExpression::MultilineOption).globalMatch(summary);
    for (auto it = matches; it.hasNext();) names << it.next().captured(1);
    return names;
}

// Waits (up to 30 s) until folder holds count files of the temporaries' pattern.
bool waitForTemporaries(const QString& folder, int count)
{
    return qv::test::waitUntil([&] { return entries(folder).filter(".qvpart").size() >= count; }, 30000);
}

}  // namespace

TEST(OutputSafety, ADanglingLinkAtTheFirstNameIsPassedOverAndNothingLandsOutside)
{
    QTemporaryDir sources, dest, outside;
    const QString clip = makeClip(sources.path(), "x.mp4", "1");
    ASSERT_FALSE(clip.isEmpty());
    const QString victim = outside.filePath("victim.mp4");
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(dest.filePath("x_(new).mp4")).constData()), 0);
    QProcess run;
    run.start(cli(), {"run", "--template", demoTemplate(), "--dest", dest.path(), clip});
    ASSERT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(victim)) << "written through the link";
    EXPECT_TRUE(QFileInfo(dest.filePath("x_(new).mp4")).isSymLink()) << "the planted link is not ours to remove";
    EXPECT_EQ(writtenNames(QString::fromLocal8Bit(run.readAllStandardOutput())), QStringList{dest.filePath("x_(new_1).mp4")});
    EXPECT_GT(QFileInfo(dest.filePath("x_(new_1).mp4")).size(), 0);
}

TEST(OutputSafety, FourRunsIntoOneFolderWriteSixteenFiles)
{
    QTemporaryDir sources, dest;
    QStringList clips;
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4"}) clips << makeClip(sources.path(), name, "1");
    ASSERT_FALSE(clips.contains(QString()));
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 4; ++i) {
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start(cli(), QStringList{"run", "--template", demoTemplate(), "--dest", dest.path()} + clips);
    }
    QStringList written;
    for (auto& run : runs) {
        ASSERT_TRUE(run->waitForFinished(300000));
        EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
        written += writtenNames(QString::fromLocal8Bit(run->readAllStandardOutput()));
    }
    EXPECT_EQ(written.size(), 16);
    written.removeDuplicates();
    EXPECT_EQ(written.size(), 16) << "two runs reported the same file";
    const QStringList left = entries(dest.path());
    EXPECT_EQ(left.size(), 16) << left.join(", ").toStdString();
    for (const QString& name : left) EXPECT_GT(QFileInfo(dest.filePath(name)).size(), 0) << name.toStdString();
}

TEST(OutputSafety, AnInterruptedRunLeavesNothingThatLooksFinished)
{
    QTemporaryDir sources, dest;
    const QString clip = makeClip(sources.path(), "long.mp4", "30");
    ASSERT_FALSE(clip.isEmpty());
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcess run;
        run.start(cli(), {"run", "--template", demoTemplate(), "--dest", dest.path(), clip});
        ASSERT_TRUE(run.waitForStarted());
        // Once the encoder's temporary is there beside the claim's marker, the run is in the
        // middle of the file.
        ASSERT_TRUE(waitForTemporaries(dest.path(), 2));
        ::kill(pid_t(run.processId()), signal);
        ASSERT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(run.exitCode(), 0);
        // Neither the cut-short output, nor its temporary, nor the claim of its name.
        EXPECT_EQ(entries(dest.path()), QStringList());
        QDir(dest.path()).removeRecursively();
        QDir().mkpath(dest.path());
    }
}

// Two jobs stopped in their first files: both beginnings go, the file never started gives its
// name back, and each is reported as stopped.
TEST(OutputSafety, AnInterruptedRunOfTwoJobsReportsEveryFileAndLeavesNothing)
{
    QTemporaryDir sources, dest;
    QStringList clips;
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) clips << makeClip(sources.path(), name, "30");
    ASSERT_FALSE(clips.contains(QString()));
    QProcess run;
    run.start(cli(), QStringList{"run", "--template", demoTemplate(), "--dest", dest.path(), "--jobs", "2"} + clips);
    ASSERT_TRUE(run.waitForStarted());
    ASSERT_TRUE(waitForTemporaries(dest.path(), 5)) << "three claims' markers and two files' temporaries";
    ::kill(pid_t(run.processId()), SIGTERM);
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString summary = QString::fromLocal8Bit(run.readAllStandardOutput());
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_TRUE(summary.contains("Summary: 0 written, 3 failed")) << summary.toStdString();
    for (const QString& clip : clips) EXPECT_TRUE(summary.contains("failed: " + clip + ": stopped")) << summary.toStdString();
    EXPECT_EQ(entries(dest.path()), QStringList());
}

TEST(OutputSafety, AKilledRunsTemporaryIsRemovedByTheNextRun)
{
    QTemporaryDir sources, dest;
    const QString clip = makeClip(sources.path(), "long.mp4", "30");
    ASSERT_FALSE(clip.isEmpty());
    QProcess killed;
    killed.start(cli(), {"run", "--template", demoTemplate(), "--dest", dest.path(), clip});
    ASSERT_TRUE(waitForTemporaries(dest.path(), 2));
    killed.kill();
    killed.waitForFinished();
    const QString shortClip = makeClip(sources.path(), "short.mp4", "1");
    QProcess next;
    next.start(cli(), {"run", "--template", demoTemplate(), "--dest", dest.path(), shortClip});
    ASSERT_TRUE(next.waitForFinished(120000));
    EXPECT_EQ(next.exitCode(), 0);
    EXPECT_TRUE(entries(dest.path()).filter(".qvpart").isEmpty()) << entries(dest.path()).join(", ").toStdString();
    for (const QString& name : entries(dest.path()))
        EXPECT_GT(QFileInfo(dest.filePath(name)).size(), 0) << "the killed run's claim is left: " << name.toStdString();
}

// A run killed in its first file leaves the claims of the files it never started; the next
// run in that folder removes them with the rest of what the killed run left, and its files get
// the names they would have had.
TEST(OutputSafety, AKilledRunsClaimsOfUnstartedFilesAreGoneBeforeTheNextRunNames)
{
    QTemporaryDir sources, again, dest;
    QStringList longClips, shortClips;
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) {
        longClips << makeClip(sources.path(), name, "30");
        shortClips << makeClip(again.path(), name, "1");
    }
    ASSERT_FALSE(longClips.contains(QString()) || shortClips.contains(QString()));
    QProcess killed;
    killed.start(cli(), QStringList{"run", "--template", demoTemplate(), "--dest", dest.path()} + longClips);
    ASSERT_TRUE(waitForTemporaries(dest.path(), 4)) << "three claims' markers and the first file's temporary";
    killed.kill();
    killed.waitForFinished();
    ASSERT_TRUE(entries(dest.path()).contains("c_(new).mp4")) << entries(dest.path()).join(", ").toStdString();

    QProcess next;
    next.start(cli(), QStringList{"run", "--template", demoTemplate(), "--dest", dest.path()} + shortClips);
    ASSERT_TRUE(next.waitForFinished(120000));
    EXPECT_EQ(next.exitCode(), 0) << next.readAllStandardError().toStdString();
    EXPECT_EQ(entries(dest.path()), (QStringList{"a_(new).mp4", "b_(new).mp4", "c_(new).mp4"}));
    for (const QString& name : entries(dest.path())) EXPECT_GT(QFileInfo(dest.filePath(name)).size(), 0) << name.toStdString();
}

// A source without sound gets its silent track as the encoder reads it: no track file is made
// ahead, in the temporary folder or anywhere, whatever length the file declares, and an
// interrupted run leaves none either.
TEST(OutputSafety, SilentTracksWriteNoFileAndAnInterruptedRunLeavesNone)
{
    QTemporaryDir sources, dest, temporary;
    const QString mute = makeClip(sources.path(), "mute.mp4", "30", false);
    ASSERT_FALSE(mute.isEmpty());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", temporary.path());
    QProcess run;
    run.setProcessEnvironment(environment);
    run.start(cli(), {"run", "--template", demoTemplate(), "--dest", dest.path(), mute});
    ASSERT_TRUE(waitForTemporaries(dest.path(), 2));
    EXPECT_EQ(everythingUnder(temporary.path()), QStringList()) << "a track written ahead";
    ::kill(pid_t(run.processId()), SIGINT);
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(everythingUnder(temporary.path()), QStringList());
    EXPECT_EQ(entries(dest.path()), QStringList());

    // The headers of this one claim 5,000,000 s; it holds 2 s.
    const QString longDeclared = qEnvironmentVariable("QV_SOURCE_DIR") + "/tests/corpus/media/long_declared.avi";
    QProcess whole;
    whole.setProcessEnvironment(environment);
    whole.start(cli(), {"run", "--template", demoTemplate(), "--dest", dest.path(), longDeclared});
    ASSERT_TRUE(whole.waitForFinished(120000));
    EXPECT_EQ(whole.exitCode(), 0) << whole.readAllStandardError().toStdString();
    EXPECT_EQ(everythingUnder(temporary.path()), QStringList());
    const QStringList written = entries(dest.path());
    ASSERT_EQ(written.size(), 1) << written.join(", ").toStdString();
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "a", "-show_entries", "stream=duration", "-of", "csv=p=0",
                            dest.filePath(written[0])});
    ASSERT_TRUE(probe.waitForFinished(30000));
    const double seconds = probe.readAllStandardOutput().trimmed().toDouble();
    EXPECT_GT(seconds, 1.0) << "the output has its silent track";
    EXPECT_LT(seconds, 10.0) << "the silent track follows the length held";
}

TEST(OutputSafety, ANameWithALineBreakIsPrintedOnOneLine)
{
    QTemporaryDir sources, dest;
    const QString clip = makeClip(sources.path(), "two\nlines.mp4", "1");
    ASSERT_FALSE(clip.isEmpty());
    QProcess run;
    run.start(cli(), {"run", "--template", demoTemplate(), "--dest", dest.path(), "--", clip});
    ASSERT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const QString out = QString::fromLocal8Bit(run.readAllStandardOutput());
    const QStringList written = writtenNames(out);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0], dest.path() + "/two\\nlines_(new).mp4");
    EXPECT_FALSE(out.contains("two\nlines")) << "a line of the progress broken in two:\n" << out.toStdString();
}

// Whether the process has a file of folder open.
bool hasOpenFileIn(qint64 pid, const QString& folder)
{
    const QDir fds(QString("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget().startsWith(folder + "/")) return true;
    return false;
}

// An interruption while the files are still being probed: the files not probed yet are
// reported as stopped with the rest, and the run does not end as a success.
TEST(OutputSafety, AnInterruptWhileProbingReportsEveryFile)
{
    QTemporaryDir sources, dest;
    const QString clip = makeClip(sources.path(), "clip.mp4", "1");
    ASSERT_FALSE(clip.isEmpty());
    QStringList files;
    for (int i = 0; i < 60; ++i) {
        files << sources.filePath(QString("c%1.mp4").arg(i, 2, 10, QChar('0')));
        ASSERT_TRUE(QFile::copy(clip, files.back()));
    }
    ASSERT_TRUE(QFile::remove(clip));
    QProcess run;
    run.start(cli(), QStringList{"run", "--template", demoTemplate(), "--dest", dest.path()} + files);
    ASSERT_TRUE(run.waitForStarted());
    // The first source open is the first probe (or, on a fast machine, the first encoding).
    ASSERT_TRUE(qv::test::waitUntil([&] { return hasOpenFileIn(run.processId(), sources.path()); }, 60000));
    ::kill(pid_t(run.processId()), SIGINT);
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(run.readAllStandardOutput());
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 1) << out.toStdString();
    const QRegularExpressionMatch summary = QRegularExpression("Summary: (\\d+) written, (\\d+) failed").match(out);
    ASSERT_TRUE(summary.hasMatch()) << out.toStdString();
    EXPECT_EQ(summary.captured(1).toInt() + summary.captured(2).toInt(), files.size()) << out.toStdString();
    const QString report = out.mid(summary.capturedStart());
    for (const QString& file : files) {
        const QString base = QFileInfo(file).completeBaseName();
        EXPECT_TRUE(report.contains("failed: " + file + ": ") || report.contains("written: " + dest.filePath(base + "_(new).mp4")))
            << file.toStdString() << " is missing from the summary";
    }
    EXPECT_TRUE(entries(dest.path()).filter(".qvpart").isEmpty()) << entries(dest.path()).join(", ").toStdString();
}

// A destination that cannot hold a file (here: a file size limit, which fails the writes the way
// a full disk does): that file fails with the system's reason, its temporary and its claim are
// gone, and the batch goes on to the next file.
TEST(OutputSafety, AFileTheDiskCannotHoldFailsAloneAndLeavesNothingBehind)
{
    QTemporaryDir sources, dest;
    const QString large = makeClip(sources.path(), "large.mp4", "4");
    const QString small = makeClip(sources.path(), "small.mp4", "0.4");
    ASSERT_FALSE(large.isEmpty());
    ASSERT_FALSE(small.isEmpty());
    QProcess run;
    run.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{160 * 1024, 160 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    run.start(cli(), {"run", "--template", demoTemplate(), "--dest", dest.path(), "--report", dest.filePath("r.jsonl"),
                      large, small});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString summary = QString::fromLocal8Bit(run.readAllStandardOutput());
    EXPECT_EQ(run.exitCode(), 1) << summary.toStdString();
    EXPECT_TRUE(summary.contains("Summary: 1 written, 1 failed")) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QRegularExpression("failed: .*large.mp4: .*File too large"))) << summary.toStdString();
    EXPECT_EQ(writtenNames(summary), QStringList{dest.filePath("small_(new).mp4")});
    EXPECT_EQ(entries(dest.path()), (QStringList{"r.jsonl", "small_(new).mp4"}));
}
