// What run does for job arrays and resumed runs: the sources from the command line and --list
// files, this task's --shard of them, those --skip-done finds already written, and the
// --report lines of every finished source.
#pragma once

#include "CliSupport.h"
#include "RunReport.h"

#include <QHash>
#include <optional>

namespace qv::cli {

// The run's report, or nothing without --report.
class RunRecorder {
public:
    RunRecorder(std::optional<QString> reportPath, QString templateDigest);
    const QString& templateDigest() const { return digest_; }
    // One line for a finished source; output is what it was written to (empty when it failed).
    void record(const QString& source, const QString& output, const QString& status, const QString& reason,
                double seconds, qint64 frames);

private:
    std::optional<QString> path_;
    QString digest_;
    bool warned_ = false;
};

// The value options and flags run takes for lists, shards, reports and resuming.
QStringList runSelectionOptions();
QStringList runSelectionFlags();

// The template as a short digest: a resumed run redoes files made with another template.
QString templateDigest(const WatermarkTemplate& t);

// The sources this task works on, in list order. Checks every option first (a usage error, with
// nothing written); sources found done are recorded as skipped and left out.
QStringList selectRunSources(const Arguments& a, RunRecorder& recorder);

// The recorder the options ask for.
RunRecorder runRecorder(const Arguments& a, const WatermarkTemplate& t);

// The cores the run may use (--cpus, by default the machine's): shared out among its jobs as
// encoder threads.
int runCpus(const Arguments& a);

// Frames of a source from its list record's duration and rate text.
qint64 expectedFrames(int64_t durationUs, const QString& frameRateText);

}  // namespace qv::cli
