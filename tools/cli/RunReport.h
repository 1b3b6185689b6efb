// The results manifest of a run: one JSON line per finished source, appended whole so that many
// tasks of a job array can share one file, and read back for totals and for resuming.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace qv::cli {

struct ReportEntry {
    QString source;          // absolute path
    QString output;          // absolute path; empty when nothing was written
    QString status;          // "written", "failed" or "skipped"
    QString error;
    double seconds = 0;
    qint64 frames = 0;
    double fps = 0;
    QString templateDigest;
    qint64 outputBytes = -1;  // size of the written output, -1 when there is none
};

// The line of an entry, ending in a newline.
QByteArray reportLine(const ReportEntry& entry);

// Appends the entry's line to the report at path with one write on a file opened for appending,
// so lines of concurrent writers never interleave.
bool appendReportLine(const QString& path, const ReportEntry& entry, QString& error);

struct ReportReading {
    std::vector<ReportEntry> entries;  // in file order, files in the order given
    QStringList warnings;              // one per line that is not a report record
    QStringList unreadable;            // one per file that could not be opened
};
ReportReading parseReport(const QByteArray& text, const QString& name);
ReportReading readReports(const QStringList& paths);

// Where each source stands: its last line that is not "skipped" (a skip only repeats an earlier
// result); a source with skips alone stands as skipped.
QHash<QString, ReportEntry> latestBySource(const std::vector<ReportEntry>& entries);

struct ReportTotals {
    int sources = 0, written = 0, failed = 0, skipped = 0;
    int lines = 0;
    double seconds = 0;  // encoding seconds of the written sources' results
    qint64 frames = 0;
};
ReportTotals reportTotals(const std::vector<ReportEntry>& entries);

// The totals, the failures and the slowest written sources, as the report command prints them.
QString reportSummary(const ReportReading& reading, int slowestCount);

// Whether a source needs no new run: its standing result is "written" with the same template
// digest, and the output is still there with the recorded size.
bool isDone(const QHash<QString, ReportEntry>& latest, const QString& source, const QString& templateDigest);

}  // namespace qv::cli
