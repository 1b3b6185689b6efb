// The plain rules behind cluster runs: list files, shards from the schedulers' variables, report
// lines shared by many writers, and what a resumed run leaves out.
#include "tools/cli/InputList.h"
#include "tools/cli/RunReport.h"
#include "tools/cli/Shard.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace qv::cli;

TEST(InputListTest, SkipsBlankAndCommentLinesAndTakesRelativePathsFromTheListsFolder)
{
    // Traced case by case: empty and whitespace-only lines are dropped, and "# note" is a comment
    // even with its "\r". The "\r" is also stripped from "/abs/b.mp4", which stays absolute.
    // "sub/../c d.mp4" is cleaned to "/lists/c d.mp4" with its space kept. " #not a comment.mp4"
    // is not a comment because of its leading space, which is kept. "last.mp4" is read without a
    // closing newline.
    const QByteArray text = "a.mp4\n\n  \n# note\r\n/abs/b.mp4\r\nsub/../c d.mp4\n #not a comment.mp4\nlast.mp4";
    EXPECT_EQ(parseInputList(text, "/lists"),
              QStringList({"/lists/a.mp4", "/abs/b.mp4", "/lists/c d.mp4", "/lists/ #not a comment.mp4",
                           "/lists/last.mp4"}));
}

// Its time is measured in bench/input_list_bench.
TEST(InputListTest, AHundredThousandLinesAreAllRead)
{
    QByteArray text;
    for (int i = 0; i < 100000; ++i) text += "videos/clip_" + QByteArray::number(i) + ".mp4\n";
    const QStringList paths = parseInputList(text, "/data");
    // The trailing newline must not add an empty entry, so exactly 100000 paths come back.
    ASSERT_EQ(paths.size(), 100000);
    // The last path checks that order is kept and that the number is not cut.
    EXPECT_EQ(paths.last(), "/data/videos/clip_99999.mp4");
}

TEST(InputListTest, AFolderOrAMissingListIsAOneLineError)
{
    QTemporaryDir dir;
    QStringList paths;
    QString error;
    // A folder is refused with "is a folder", while a missing file gives "cannot read the list".
    // Either message stays on one line.
    EXPECT_FALSE(readInputList(dir.path(), paths, error));
    EXPECT_TRUE(error.contains("is a folder")) << error.toStdString();
    EXPECT_FALSE(readInputList(dir.filePath("none.txt"), paths, error));
    EXPECT_TRUE(error.contains("cannot read the list")) << error.toStdString();
    EXPECT_FALSE(error.contains('\n'));
    // Neither failure puts anything into paths.
    EXPECT_TRUE(paths.isEmpty());
}

// Builds an environment holding only the given pairs, so the scheduler variables of the machine
// running the test cannot change any case.
QProcessEnvironment environmentOf(const QList<std::pair<QString, QString>>& values)
{
    QProcessEnvironment e;
    for (const auto& [name, value] : values) e.insert(name, value);
    return e;
}

TEST(ShardTest, ParsesEachFormAndRefusesWhatDoesNotFit)
{
    struct Case {
        QString text;
        QList<std::pair<QString, QString>> environment;
        // A count of 0 marks a case that parseShard must refuse, with errorPart a piece of the
        // expected message.
        int index, count;  // count 0: refused
        QString errorPart;
    };
    const QList<std::pair<QString, QString>> none;
    // K/N needs a whole number for each part, N above 0 and 0 <= K < N. For slurm the index is (ID
    // - MIN) / STEP, with STEP 1 when unset: ID 7, MIN 5 gives 2, and ID 9, MIN 1, STEP 2 gives
    // (9-1)/2 = 4 of 5. ID 4 on that array is off its steps, as is ID 1 below MIN 2. For "k8s/N",
    // the index comes from JOB_COMPLETION_INDEX and the count from the text.
    const std::vector<Case> cases = {
        {"0/1", none, 0, 1, ""},
        {"3/4", none, 3, 4, ""},
        {"3/2", none, 0, 0, "does not fit"},
        {"4/4", none, 0, 0, "does not fit"},
        {"-1/4", none, 0, 0, "does not fit"},
        {"1/0", none, 0, 0, "task count"},
        {"1/", none, 0, 0, "expects K/N"},
        {"a/4", none, 0, 0, "expects K/N"},
        {"1/4x", none, 0, 0, "expects K/N"},
        {"", none, 0, 0, "expects K/N"},
        {"slurm", {{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 2, 4, ""},
        {"slurm", {{"SLURM_ARRAY_TASK_ID", "7"}, {"SLURM_ARRAY_TASK_MIN", "5"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 2, 4, ""},
        {"slurm", {{"SLURM_ARRAY_TASK_ID", "9"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "5"},
                   {"SLURM_ARRAY_TASK_STEP", "2"}}, 4, 5, ""},
        {"slurm", {{"SLURM_ARRAY_TASK_ID", "4"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "5"},
                   {"SLURM_ARRAY_TASK_STEP", "2"}}, 0, 0, "not on the array's steps"},
        {"slurm", {{"SLURM_ARRAY_TASK_ID", "4"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 0, 0, "does not fit"},
        {"slurm", {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_MIN", "2"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 0, 0, "not on the array's steps"},
        {"slurm", {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 0, 0, "SLURM_ARRAY_TASK_MIN"},
        {"slurm", none, 0, 0, "SLURM_ARRAY_TASK_ID"},
        {"slurm", {{"SLURM_ARRAY_TASK_ID", "x"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 0, 0, "whole number"},
        {"k8s/3", {{"JOB_COMPLETION_INDEX", "2"}}, 2, 3, ""},
        {"k8s/3", {{"JOB_COMPLETION_INDEX", "3"}}, 0, 0, "does not fit"},
        {"k8s/3", none, 0, 0, "JOB_COMPLETION_INDEX"},
        {"k8s/", {{"JOB_COMPLETION_INDEX", "0"}}, 0, 0, "expects K/N"},
    };
    for (const Case& c : cases) {
        QString error;
        const auto shard = parseShard(c.text, environmentOf(c.environment), error);
        // Each failure is labelled with the case's text and the error it produced.
        SCOPED_TRACE(c.text.toStdString() + " " + error.toStdString());
        if (c.count == 0) {
            EXPECT_FALSE(shard);
            EXPECT_TRUE(error.contains(c.errorPart));
            // A refusal must be a single line.
            EXPECT_FALSE(error.contains('\n'));
        } else {
            ASSERT_TRUE(shard);
            EXPECT_EQ(shard->index, c.index);
            EXPECT_EQ(shard->count, c.count);
        }
    }
}

TEST(ShardTest, TasksGivenTheSameListCoverEveryFileExactlyOnce)
{
    // Covers an empty list, and lists of 11 to 13 files against 1, 4, 5 and 20 tasks, including
    // more tasks than files.
    for (int files : {0, 1, 11, 12, 13}) {
        QStringList paths;
        for (int i = 0; i < files; ++i) paths << QString("/v/%1.mp4").arg(i);
        for (int count : {1, 4, 5, 20}) {
            QStringList all;
            for (int k = 0; k < count; ++k) all += selectShard(paths, {k, count});
            // Both sides are sorted, so only membership is compared. The union of all shards must
            // equal the list, with no file missing or repeated.
            std::sort(all.begin(), all.end());
            QStringList sorted = paths;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(all, sorted) << files << " files, " << count << " tasks";
        }
    }
    // Shard 1 of 2 takes every second position starting at index 1, so from a to e it gets b and
    // d.
    EXPECT_EQ(selectShard({"a", "b", "c", "d", "e"}, {1, 2}), QStringList({"b", "d"}));
}

// Frames are fixed at 75 so totals can be checked. Only failed entries get an error text, which
// the summary prints.
ReportEntry entry(const QString& source, const QString& status, double seconds = 1, const QString& digest = "d1")
{
    ReportEntry e;
    e.source = source;
    e.status = status;
    e.seconds = seconds;
    e.frames = 75;
    e.templateDigest = digest;
    if (status == "failed") e.error = "cannot read";
    return e;
}

TEST(RunReportTest, ALineReadsBackAsTheSameEntry)
{
    // The quotes in the source and the parentheses in the output must survive writing and reading
    // back.
    ReportEntry e = entry("/v/a \"quoted\".mp4", "written", 2.5);
    e.output = "/out/a_(new).mp4";
    e.fps = 30;
    e.outputBytes = 12345;
    const QByteArray line = reportLine(e);
    ASSERT_TRUE(line.endsWith('\n'));
    // Exactly one newline, at the end, keeps each entry to one line of the report.
    EXPECT_EQ(line.count('\n'), 1);
    const ReportReading r = parseReport(line, "r");
    ASSERT_EQ(r.entries.size(), 1u);
    const ReportEntry& back = r.entries[0];
    EXPECT_EQ(back.source, e.source);
    EXPECT_EQ(back.output, e.output);
    EXPECT_EQ(back.status, e.status);
    EXPECT_EQ(back.seconds, e.seconds);
    EXPECT_EQ(back.frames, e.frames);
    EXPECT_EQ(back.fps, e.fps);
    EXPECT_EQ(back.templateDigest, e.templateDigest);
    EXPECT_EQ(back.outputBytes, e.outputBytes);
}

TEST(RunReportTest, LinesThatAreNotRecordsAreWarnedAboutAndSkipped)
{
    const QByteArray text = reportLine(entry("/v/a.mp4", "written")) + "not json\n" + "{\"status\":\"written\"}\n" +
                            "{\"source\":\"/v/x\",\"status\":\"done\"}\n" + "[1,2]\n\n" +
                            reportLine(entry("/v/b.mp4", "failed")) + "{\"source\":\"/v/c\",\"sta";  // cut off
    const ReportReading r = parseReport(text, "r.jsonl");
    EXPECT_EQ(r.entries.size(), 2u);
    // Warnings are numbered from 1 and prefixed with the name passed to parseReport.
    EXPECT_EQ(r.warnings, QStringList({"r.jsonl:2: not a report record, skipped", "r.jsonl:3: not a report record, skipped",
                                       "r.jsonl:4: not a report record, skipped", "r.jsonl:5: not a report record, skipped",
                                       "r.jsonl:8: not a report record, skipped"}));
}

TEST(RunReportTest, TotalsCountEachSourceByItsLastResultNotBySkips)
{
    const std::vector<ReportEntry> entries = {
        entry("/v/a", "failed"),  entry("/v/b", "written", 3), entry("/v/a", "written", 4),
        entry("/v/b", "skipped", 0), entry("/v/c", "failed"),  entry("/v/d", "skipped", 0),
    };
    // Each source is counted by its last non-skip result. a ends written after failing, and b
    // stays written despite its later skip. c failed, and d, with only a skip, counts as skipped.
    // Seconds and frames add up the written results only: a's 4 plus b's 3, and 2 × 75 frames.
    const ReportTotals t = reportTotals(entries);
    EXPECT_EQ(t.lines, 6);
    EXPECT_EQ(t.sources, 4);
    EXPECT_EQ(t.written, 2);
    EXPECT_EQ(t.failed, 1);
    EXPECT_EQ(t.skipped, 1);
    EXPECT_DOUBLE_EQ(t.seconds, 7);
    EXPECT_EQ(t.frames, 150);
    ReportReading reading;
    reading.entries = entries;
    // With 1 as the second argument, only /v/a at 4.00 s is listed as slowest, and /v/b does not
    // appear.
    const QString summary = reportSummary(reading, 1);
    EXPECT_TRUE(summary.contains("Sources: 4 (2 written, 1 failed, 1 skipped only) from 6 lines")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("Failed:\n  /v/c: cannot read\n")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("Slowest:\n  4.00 s  /v/a\n")) << summary.toStdString();
    EXPECT_FALSE(summary.contains("/v/b\n"));
}

TEST(RunReportTest, ADoneSourceIsWrittenWithTheSameTemplateAndItsOutputUnchanged)
{
    QTemporaryDir dir;
    const QString output = dir.filePath("a_(new).mp4");
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0123456789");
    file.close();
    ReportEntry written = entry("/v/a", "written");
    written.output = output;
    written.outputBytes = 10;
    ReportEntry other = written;
    other.source = "/v/b";
    other.output = dir.filePath("missing.mp4");
    // The skipped line for /v/a comes after its written line and must not hide it.
    const auto latest = latestBySource({written, entry("/v/a", "skipped", 0), other, entry("/v/c", "failed")});

    // Done means the latest result is written, with the same template digest and an output file
    // whose size still equals outputBytes.
    EXPECT_TRUE(isDone(latest, "/v/a", "d1"));
    EXPECT_FALSE(isDone(latest, "/v/a", "d2")) << "another template";
    EXPECT_FALSE(isDone(latest, "/v/b", "d1")) << "output deleted";
    EXPECT_FALSE(isDone(latest, "/v/c", "d1")) << "failed";
    EXPECT_FALSE(isDone(latest, "/v/z", "d1")) << "never run";
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("x");
    file.close();
    // The output grew from 10 to 11 bytes, so /v/a must be run again.
    EXPECT_FALSE(isDone(latest, "/v/a", "d1")) << "output changed size";
}

TEST(RunReportTest, ManyProcessesAppendingToOneReportLeaveOnlyWholeLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.jsonl");
    constexpr int kWriters = 8, kLines = 200;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        // Eight forked writers append 200 lines each, over 300 characters long, to one file at the
        // same time.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            QString error;
            for (int i = 0; i < kLines; ++i) {
                ReportEntry e = entry(QString("/v/%1_%2_%3").arg(w).arg(i).arg(QString(300, 'x')), "written");
                // _exit skips the exit handlers and static destructors copied from the parent, and
                // exit code 1 reports a failed append to the waiting parent.
                if (!appendReportLine(path, e, error)) _exit(1);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const ReportReading r = readReports({path});
    // No warnings means no line was torn or interleaved, and 1600 distinct sources means none was
    // lost.
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join('\n').toStdString();
    QSet<QString> sources;
    for (const ReportEntry& e : r.entries) sources.insert(e.source);
    EXPECT_EQ(sources.size(), kWriters * kLines);
}

TEST(RunReportTest, AnUnreadableReportIsNamedAndTheOthersStillCount)
{
    QTemporaryDir dir;
    QFile good(dir.filePath("good.jsonl"));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write(reportLine(entry("/v/a", "written")));
    good.close();
    // The missing file and the folder are both listed as unreadable, while the good file still
    // yields its single entry.
    const ReportReading r = readReports({dir.filePath("none.jsonl"), dir.path(), good.fileName()});
    EXPECT_EQ(r.unreadable.size(), 2);
    EXPECT_EQ(r.entries.size(), 1u);
}

}  // namespace
