// Reading every setting from Setup.ini at start-up, for a usual file and for an oversized one
// (a damaged disk or another program can leave a file of hundreds of MB at its place). The
// figure to watch is the time of a full round of reads and the peak resident memory
// ("max_rss_mb", from getrusage) that the round leaves behind.
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

// A settings file of about megabytes MB: the usual keys, then comment lines as filler.
QString makeSettingsFile(const QTemporaryDir& dir, int megabytes)
{
    const QString path = dir.filePath(QStringLiteral("Setup.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write("[Setup]\r\nSnap=BMP\r\nThreadMode=2\r\nSound=0\r\n");
    const QByteArray filler = QByteArray(126, ';') + "\r\n";
    for (qint64 written = 0; written < qint64(megabytes) * 1024 * 1024; written += filler.size()) file.write(filler);
    file.write("logo=end\r\n");
    return path;
}

double maxRssMb()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void readEverySetting(const qv::Settings& settings)
{
    benchmark::DoNotOptimize(settings.snap());
    benchmark::DoNotOptimize(settings.snapDir());
    benchmark::DoNotOptimize(settings.snapTips());
    benchmark::DoNotOptimize(settings.outputDir());
    benchmark::DoNotOptimize(settings.date());
    benchmark::DoNotOptimize(settings.dateCount());
    benchmark::DoNotOptimize(settings.threadMode());
    benchmark::DoNotOptimize(settings.sound());
    benchmark::DoNotOptimize(settings.soundFile());
    benchmark::DoNotOptimize(settings.updata());
    benchmark::DoNotOptimize(settings.autoupdata());
    benchmark::DoNotOptimize(settings.logo());
    benchmark::DoNotOptimize(settings.scrollTip());
    benchmark::DoNotOptimize(settings.ini().problem());
}

// Each round sees a file it has not read before (a new folder), as a start-up does.
void BM_StartUpReadsOfSetupIni(benchmark::State& state)
{
    const int megabytes = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = makeSettingsFile(dir, megabytes);
        qv::AppFolders folders;
        folders.userDataFolder = dir.path() + QStringLiteral("/");
        folders.programFolder = folders.userDataFolder;
        const qv::Settings settings(folders);
        state.ResumeTiming();
        readEverySetting(settings);
    }
    state.counters["max_rss_mb"] = maxRssMb();
}
BENCHMARK(BM_StartUpReadsOfSetupIni)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
