// report: the totals of one or more run reports, as a job array's tasks left them.
#include "CliSupport.h"
#include "Commands.h"
#include "RunReport.h"

#include <cstdio>

namespace qv::cli {
namespace {

constexpr int kSlowestShown = 5;

}  // namespace

int reportCommand(const QStringList& args)
{
    const Arguments a(args, {}, {});
    if (a.files().isEmpty()) usageError(QStringLiteral("report needs at least one FILE.jsonl"));
    const ReportReading reading = readReports(a.files());
    for (const QString& problem : reading.unreadable) printError(problem);
    for (const QString& warning : reading.warnings) printError(warning);
    if (reading.unreadable.size() == a.files().size()) return ExitUsage;
    std::fputs(reportSummary(reading, kSlowestShown).toLocal8Bit().constData(), stdout);
    return reading.unreadable.isEmpty() ? ExitOk : ExitFailed;
}

}  // namespace qv::cli
