/*
 * Builds the list of sources that run works on and writes the report line for each finished
 * source. selectRunSources first checks the report path, --skip-done and --shard, so a usage error
 * comes before any work. It then takes the files from the command line or from a --list file and
 * keeps this task's shard. With --skip-done it reads the report and drops each source that
 * latestBySource and isDone show as already written with the same template digest, recording it as
 * skipped through the RunRecorder. runRecorder builds the recorder once from --report and the
 * template digest, and record appends one line per source.
 */
#include "RunSelection.h"

#include "InputList.h"
#include "Shard.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QThread>
#include <cmath>
#include <cstdio>

namespace qv::cli {

RunRecorder::RunRecorder(std::optional<QString> reportPath, QString templateDigest)
    : path_(std::move(reportPath)), digest_(std::move(templateDigest))
{
}

void RunRecorder::record(const QString& source, const QString& output, const QString& status,
                         const QString& reason, double seconds, qint64 frames)
{
    // Without --report the recorder holds no path, so record does nothing.
    if (!path_) return;
    ReportEntry e;
    // Paths are stored absolute because a later --skip-done run looks entries up by absolute path,
    // whatever folder it was started from.
    e.source = QFileInfo(source).absoluteFilePath();
    e.status = status;
    e.error = oneLine(reason);
    e.seconds = seconds;
    e.frames = frames;
    // The frame rate is worked out here, with 0 when no time was measured instead of a division by
    // zero: 250 frames in 10 s records 25.
    e.fps = seconds > 0 ? double(frames) / seconds : 0;
    e.templateDigest = digest_;
    if (!output.isEmpty()) {
        const QFileInfo written(output);
        e.output = written.absoluteFilePath();
        // An output path that names no regular file records -1, the same as no output at all.
        e.outputBytes = written.isFile() ? written.size() : -1;
    }
    QString error;
    // Only the first failed append prints an error, so a report that cannot be written gives one
    // message for the run rather than one per source.
    if (!appendReportLine(*path_, e, error) && !warned_) {
        warned_ = true;
        printError(error);
    }
}

QStringList runSelectionOptions()
{
    return {QStringLiteral("--list"), QStringLiteral("--shard"), QStringLiteral("--report"), QStringLiteral("--cpus")};
}

QStringList runSelectionFlags() { return {QStringLiteral("--skip-done")}; }

QString templateDigest(const WatermarkTemplate& t)
{
    // The digest is the first 16 hex characters (8 bytes) of the SHA-256 of the template's JSON,
    // so two templates get the same digest only when that JSON is the same.
    const QByteArray json = templateJson(t, QStringLiteral("/"));
    return QString::fromLatin1(QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex().left(16));
}

RunRecorder runRecorder(const Arguments& a, const WatermarkTemplate& t)
{
    return RunRecorder(a.value(QStringLiteral("--report")), templateDigest(t));
}

namespace {

constexpr int kMostCpus = 4096;

void checkReportPath(const std::optional<QString>& report)
{
    if (!report) return;
    const QFileInfo info(*report);
    // An empty value or a path naming a folder is refused, and the folder that would hold the
    // report file must already exist.
    if (report->isEmpty() || info.isDir())
        usageError(QStringLiteral("--report needs a file, not \"%1\"").arg(*report));
    if (!QFileInfo(info.absolutePath()).isDir())
        usageError(QStringLiteral("cannot find the folder of the report \"%1\"").arg(*report));
}

}  // namespace

QStringList selectRunSources(const Arguments& a, RunRecorder& recorder)
{
    const auto report = a.value(QStringLiteral("--report"));
    checkReportPath(report);
    const bool skipDone = a.flag(QStringLiteral("--skip-done"));
    // --skip-done learns what is done only from the report, so it is refused without --report.
    if (skipDone && !report) usageError(QStringLiteral("--skip-done needs --report FILE.jsonl to know what is done"));
    std::optional<Shard> shard;
    if (const auto text = a.value(QStringLiteral("--shard"))) {
        QString error;
        shard = parseShard(*text, QProcessEnvironment::systemEnvironment(), error);
        if (!shard) usageError(error);
    }

    QStringList sources = a.files();
    if (const auto list = a.value(QStringLiteral("--list"))) {
        QString error;
        if (!readInputList(*list, sources, error)) usageError(error);
    } else if (sources.isEmpty()) {
        usageError(QStringLiteral("run needs at least one file"));
    }
    // The shard is taken before done sources are dropped, so each task looks up, and records skips
    // for, only its own share.
    if (shard) sources = selectShard(sources, *shard);
    if (!skipDone) return sources;

    // Only this run's own report is read; warnings about malformed lines are printed but do not
    // stop the run.
    const ReportReading reading = readReports({*report});
    for (const QString& warning : reading.warnings) printError(warning);
    const auto latest = latestBySource(reading.entries);
    QStringList remaining;
    for (const QString& source : sources) {
        // The lookup uses the absolute path to match the stored entries, while the returned list
        // keeps each path as it was given.
        const QString absolute = QFileInfo(source).absoluteFilePath();
        if (!isDone(latest, absolute, recorder.templateDigest())) {
            remaining.append(source);
            continue;
        }
        std::printf("skipped (done): %s\n", qPrintable(source));
        // The skip line repeats the output recorded earlier, so the report still names where the
        // result is.
        recorder.record(source, latest.value(absolute).output, QStringLiteral("skipped"), QString(), 0, 0);
    }
    return remaining;
}

int runCpus(const Arguments& a)
{
    const auto text = a.value(QStringLiteral("--cpus"));
    // Without --cpus the machine's ideal thread count is used.
    if (!text) return QThread::idealThreadCount();
    bool ok = false;
    const int cpus = text->toInt(&ok);
    if (!ok || cpus < 1 || cpus > kMostCpus)
        usageError(QStringLiteral("--cpus expects a whole number from 1 to %1, not \"%2\"").arg(kMostCpus).arg(*text));
    return cpus;
}

qint64 expectedFrames(int64_t durationUs, const QString& frameRateText)
{
    bool ok = false;
    const double rate = frameRateText.toDouble(&ok);
    // An unreadable or non-positive rate, or a non-positive duration, gives 0. Text such as
    // "30000/1001" does not parse as a number and also gives 0.
    if (!ok || rate <= 0 || durationUs <= 0) return 0;
    // Example: 10 000 000 µs at "25" gives llround(10 × 25) = 250 frames.
    return qint64(std::llround(double(durationUs) / 1e6 * rate));
}

}  // namespace qv::cli
