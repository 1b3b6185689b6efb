/*
 * Writes and reads run reports as JSON Lines, one compact object per file outcome. Each object is
 * appended with a single write to a file opened in append mode. Reading splits each file on
 * newlines, skips blank lines, warns about lines that are not records with a known status and a
 * string source, and gathers entries from every readable file in order. latestBySource reduces
 * those entries to one standing record per source, which the totals, the summary and isDone all
 * build on.
 */
#include "RunReport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qv::cli {

QByteArray reportLine(const ReportEntry& e)
{
    QJsonObject o;
    o.insert(QStringLiteral("source"), e.source);
    o.insert(QStringLiteral("output"), e.output);
    o.insert(QStringLiteral("status"), e.status);
    o.insert(QStringLiteral("error"), e.error);
    o.insert(QStringLiteral("seconds"), e.seconds);
    o.insert(QStringLiteral("frames"), e.frames);
    o.insert(QStringLiteral("fps"), e.fps);
    o.insert(QStringLiteral("template"), e.templateDigest);
    o.insert(QStringLiteral("bytes"), e.outputBytes);
    // Compact JSON holds no raw newlines, so the appended '\n' makes each entry exactly one line.
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

bool appendReportLine(const QString& path, const ReportEntry& entry, QString& error)
{
    const QByteArray line = reportLine(entry);
    // O_APPEND places each write at the current end of the file; the 0644 mode matters only when
    // the file is created.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = QStringLiteral("cannot open the report \"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ssize_t written = -1;
    // Retries only when a signal interrupts the write; any other error, or a partial write, is
    // reported below.
    do written = ::write(fd, line.constData(), size_t(line.size()));
    while (written < 0 && errno == EINTR);
    // errno is saved before close, which may overwrite it.
    const int writeErrno = errno;
    ::close(fd);
    // A nonnegative count smaller than the line is reported as a short write rather than by an
    // errno text.
    if (written != ssize_t(line.size())) {
        error = QStringLiteral("cannot write to the report \"%1\": %2")
                    .arg(path, written < 0 ? QString::fromLocal8Bit(std::strerror(writeErrno)) : QStringLiteral("short write"));
        return false;
    }
    return true;
}

ReportReading parseReport(const QByteArray& text, const QString& name)
{
    ReportReading r;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Blank lines, including the empty piece after the final '\n', are skipped without a
        // warning.
        if (lines[i].trimmed().isEmpty()) continue;
        const QJsonDocument document = QJsonDocument::fromJson(lines[i]);
        const QJsonObject o = document.object();
        const QString status = o.value(QStringLiteral("status")).toString();
        const bool known = status == QLatin1String("written") || status == QLatin1String("failed") ||
                           status == QLatin1String("skipped");
        if (!document.isObject() || !known || !o.value(QStringLiteral("source")).isString()) {
            // Warnings use 1-based line numbers, so the first line is reported as name:1.
            r.warnings.append(QStringLiteral("%1:%2: not a report record, skipped").arg(name).arg(i + 1));
            continue;
        }
        ReportEntry e;
        e.source = o.value(QStringLiteral("source")).toString();
        e.output = o.value(QStringLiteral("output")).toString();
        e.status = status;
        e.error = o.value(QStringLiteral("error")).toString();
        e.seconds = o.value(QStringLiteral("seconds")).toDouble();
        // JSON numbers come back as doubles, so frames is truncated to a whole count.
        e.frames = qint64(o.value(QStringLiteral("frames")).toDouble());
        e.fps = o.value(QStringLiteral("fps")).toDouble();
        e.templateDigest = o.value(QStringLiteral("template")).toString();
        // A record without "bytes" gets -1, which no file size can equal, so isDone never counts
        // it as done.
        e.outputBytes = qint64(o.value(QStringLiteral("bytes")).toDouble(-1));
        r.entries.push_back(std::move(e));
    }
    return r;
}

ReportReading readReports(const QStringList& paths)
{
    ReportReading all;
    for (const QString& path : paths) {
        QFile file(path);
        // A directory is listed as unreadable instead of being read.
        if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
            all.unreadable.append(QStringLiteral("cannot read the report \"%1\"").arg(path));
            continue;
        }
        ReportReading one = parseReport(file.readAll(), path);
        // Entries keep file order, then line order, which latestBySource relies on to decide which
        // record is latest.
        std::move(one.entries.begin(), one.entries.end(), std::back_inserter(all.entries));
        all.warnings += one.warnings;
    }
    return all;
}

QHash<QString, ReportEntry> latestBySource(const std::vector<ReportEntry>& entries)
{
    QHash<QString, ReportEntry> latest;
    for (const ReportEntry& e : entries) {
        auto found = latest.find(e.source);
        // A later record replaces an earlier one unless the later one is "skipped" and the earlier
        // one is not. For example, written then skipped stays written, while skipped then failed
        // becomes failed.
        if (found == latest.end()) latest.insert(e.source, e);
        else if (e.status != QLatin1String("skipped") || found->status == QLatin1String("skipped")) *found = e;
    }
    return latest;
}

ReportTotals reportTotals(const std::vector<ReportEntry>& entries)
{
    ReportTotals t;
    // lines counts every parsed record, superseded ones included; sources counts distinct sources.
    t.lines = int(entries.size());
    const auto latest = latestBySource(entries);
    t.sources = int(latest.size());
    for (const ReportEntry& e : latest) {
        if (e.status == QLatin1String("written")) {
            ++t.written;
            t.seconds += e.seconds;
            t.frames += e.frames;
        } else if (e.status == QLatin1String("failed")) {
            ++t.failed;
        } else {
            // Only "skipped" can reach this branch, since parseReport admits no other status.
            ++t.skipped;
        }
    }
    return t;
}

QString reportSummary(const ReportReading& reading, int slowestCount)
{
    const ReportTotals t = reportTotals(reading.entries);
    QString text = QStringLiteral("Sources: %1 (%2 written, %3 failed, %4 skipped only) from %5 lines\n")
                       .arg(t.sources).arg(t.written).arg(t.failed).arg(t.skipped).arg(t.lines);
    // For example, 3600 frames over 120 s gives 30.0 frames/s; zero seconds prints 0 instead of
    // dividing.
    text += QStringLiteral("Encoding: %1 s for %2 frames (%3 frames/s per task)\n")
                .arg(t.seconds, 0, 'f', 1).arg(t.frames).arg(t.seconds > 0 ? double(t.frames) / t.seconds : 0.0, 0, 'f', 1);
    const auto latest = latestBySource(reading.entries);
    std::vector<ReportEntry> standing(latest.begin(), latest.end());
    // Sorting by source fixes the order that the hash would otherwise leave arbitrary, for the
    // Failed list and for ties among the slowest.
    std::sort(standing.begin(), standing.end(),
              [](const ReportEntry& a, const ReportEntry& b) { return a.source < b.source; });
    QStringList failures;
    for (const ReportEntry& e : standing)
        if (e.status == QLatin1String("failed")) failures.append(QStringLiteral("  %1: %2").arg(e.source, e.error));
    if (!failures.isEmpty()) text += QStringLiteral("Failed:\n") + failures.join(QLatin1Char('\n')) + QLatin1Char('\n');
    std::vector<ReportEntry> written;
    std::copy_if(standing.begin(), standing.end(), std::back_inserter(written),
                 [](const ReportEntry& e) { return e.status == QLatin1String("written"); });
    // The stable sort keeps entries with equal seconds in source order.
    std::stable_sort(written.begin(), written.end(),
                     [](const ReportEntry& a, const ReportEntry& b) { return a.seconds > b.seconds; });
    if (!written.empty()) text += QStringLiteral("Slowest:\n");
    // Lists at most slowestCount entries, starting with the longest.
    for (size_t i = 0; i < written.size() && int(i) < slowestCount; ++i)
        text += QStringLiteral("  %1 s  %2\n").arg(written[i].seconds, 0, 'f', 2).arg(written[i].source);
    return text;
}

bool isDone(const QHash<QString, ReportEntry>& latest, const QString& source, const QString& templateDigest)
{
    // A source is done only if its standing record is written, was made with the same template
    // digest, names an output, and that output still exists as a file whose size equals the
    // recorded byte count.
    const auto found = latest.find(source);
    if (found == latest.end() || found->status != QLatin1String("written")) return false;
    if (found->templateDigest != templateDigest || found->output.isEmpty()) return false;
    const QFileInfo output(found->output);
    return output.isFile() && output.size() == found->outputBytes;
}

}  // namespace qv::cli
