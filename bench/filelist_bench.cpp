// Adding files to the media file list (probe, information text, thumbnail) against the
// ffprobe program on the same files. One run of each over 100 small files; the per-file times
// and their ratio are printed at the end.
#include "app/FileList.h"
#include "platform/PromptService.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Besides the file paths, the globals hold the per-file times that main prints after both
// benchmarks have run.
constexpr int kFiles = 100;
QStringList g_files;
double g_addMsPerFile = 0;
double g_ffprobeMsPerFile = 0;

bool makeFiles(const QString& folder)
{
    const QString first = folder + QStringLiteral("/clip000.mp4");
    QProcess ffmpeg;
    // Encodes one 2 s 320×240 clip with a tone, then copies it 99 times as clip001 to clip099, so
    // every file is identical and only the first costs an encode.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=2", "-f",
                  "lavfi", "-i", "sine=d=2", "-c:v", "libx264", "-c:a", "aac", first});
    // A 2-minute limit; a timeout or a non-zero exit code fails the whole run.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) return false;
    g_files << first;
    for (int i = 1; i < kFiles; ++i) {
        const QString copy = folder + QStringLiteral("/clip%1.mp4").arg(i, 3, 10, QLatin1Char('0'));
        if (!QFile::copy(first, copy)) return false;
        g_files << copy;
    }
    return true;
}

void BM_FileListAdd(benchmark::State& state)
{
    qv::IEngine* engine = qvengine_instance();
    engine->LoadLibraries({});
    for (auto _ : state) {
        // A fresh file list in each iteration, so no file is already listed; it takes its decoders
        // from the engine's CreateDecoder.
        qv::FakePromptService prompts;
        qv::FileList list([engine] { return engine->CreateDecoder(); });
        QElapsedTimer clock;
        clock.start();
        QEventLoop added;  // the rows come in as the probes on the pool finish
        QObject::connect(&list, &qv::FileList::addingFinished, &added, &QEventLoop::quit);
        list.addFiles(g_files);
        // The loop runs only while the list is still busy, so adding that finished within addFiles
        // does not wait for a signal that already came.
        if (list.busy()) added.exec();
        const double ms = clock.nsecsElapsed() / 1e6;
        // The error is recorded, but the time is still stored and reported.
        if (list.count() != kFiles) state.SkipWithError("not every file was added");
        g_addMsPerFile = ms / kFiles;
        // With manual time, this wall time in seconds is what gets reported.
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["ms_per_file"] = g_addMsPerFile;
}

void BM_FfprobePerFile(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (const QString& file : g_files) {
            QProcess ffprobe;
            ffprobe.start(QStringLiteral("ffprobe"),
                          {"-v", "error", "-show_format", "-show_streams", file});
            // A failed probe marks the benchmark, but the loop still goes on over the remaining
            // files.
            if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
                state.SkipWithError("ffprobe failed");
        }
        const double ms = clock.nsecsElapsed() / 1e6;
        g_ffprobeMsPerFile = ms / kFiles;
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["ms_per_file"] = g_ffprobeMsPerFile;
}

// One iteration each, with the reported figure being the wall time measured inside.
BENCHMARK(BM_FileListAdd)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfprobePerFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is used unless one was chosen, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid() || !makeFiles(folder.path())) {
        std::fprintf(stderr, "could not make the files with the ffmpeg program\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The ratio is printed only when the ffprobe run stored a positive time, so it never divides
    // by zero.
    if (g_ffprobeMsPerFile > 0)
        std::printf("add %.2f ms/file, ffprobe %.2f ms/file, ratio %.2f\n", g_addMsPerFile,
                    g_ffprobeMsPerFile, g_addMsPerFile / g_ffprobeMsPerFile);
    return 0;
}
