// The gallery window opening its categories over the staged pictures: the time to the first
// eight thumbnails and to the whole row, the longest stretch in which the window could not
// answer, and the time to paint the row in view; a "User" folder of 2,000 pictures; and the
// time the picture generator takes.
#include "editors/GalleryThumbnails.h"
#include "editors/WatermarkBrowse.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>

namespace {

QString g_example;  // a scratch Example folder: the staged categories linked, "User" filled

struct Opening {
    double callMs = 0;       // the category change itself, on the window's thread
    double firstEightMs = -1;
    double wholeRowMs = 0;
    double longestBlockMs = 0;
    double paintMs = 0;      // painting the part of the row in view
};

bool firstCellsIn(const qv::Twatermark_browse& window, int cells)
{
    const int n = std::min(cells, window.paintbox1->count());
    for (int i = 0; i < n; ++i)
        if (window.paintbox1->cell(i).isNull()) return false;
    return true;
}

Opening openCategory(qv::Twatermark_browse& window, int category)
{
    Opening o;
    QElapsedTimer clock;
    QEventLoop loop;
    QObject::connect(&window, &qv::Twatermark_browse::thumbnailsFinished, &loop, &QEventLoop::quit);
    // A 1 ms beat: the longest gap between its ticks is the longest the window could not answer.
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(1);
    double lastBeat = 0;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        o.longestBlockMs = std::max(o.longestBlockMs, now - lastBeat);
        lastBeat = now;
        if (o.firstEightMs < 0 && firstCellsIn(window, 8)) o.firstEightMs = now;
    });
    clock.start();
    window.selectCategory(category);
    o.callMs = clock.nsecsElapsed() / 1e6;
    o.longestBlockMs = o.callMs;
    lastBeat = o.callMs;
    beat.start();
    if (!window.stripComplete()) loop.exec();
    o.wholeRowMs = clock.nsecsElapsed() / 1e6;
    if (o.firstEightMs < 0) o.firstEightMs = o.wholeRowMs;
    beat.stop();
    QElapsedTimer paint;
    paint.start();
    window.ScrollBox1->viewport()->grab();
    o.paintMs = paint.nsecsElapsed() / 1e6;
    return o;
}

void report(benchmark::State& state, const Opening& o, int pictures)
{
    state.counters["pictures"] = pictures;
    state.counters["first8_ms"] = o.firstEightMs;
    state.counters["row_ms"] = o.wholeRowMs;
    state.counters["call_ms"] = o.callMs;
    state.counters["longest_block_ms"] = o.longestBlockMs;
    state.counters["paint_ms"] = o.paintMs;
}

void openOne(benchmark::State& state, int category)
{
    qv::Twatermark_browse window({g_example, g_example + "/../data/"});
    window.show();
    for (auto _ : state) {
        window.selectCategory(category == 0 ? 1 : 0);  // away first, so that each pass loads anew
        QEventLoop settle;
        QObject::connect(&window, &qv::Twatermark_browse::thumbnailsFinished, &settle, &QEventLoop::quit);
        if (!window.stripComplete()) settle.exec();
        const Opening o = openCategory(window, category);
        state.SetIterationTime(o.wholeRowMs / 1000.0);
        report(state, o, int(window.PictureFiles.size()));
    }
    window.reject();
}

void BM_GalleryAnimated(benchmark::State& state) { openOne(state, 9); }
void BM_GalleryProtection(benchmark::State& state) { openOne(state, 0); }
void BM_GalleryUser2000(benchmark::State& state)
{
    qv::Twatermark_browse window({g_example, g_example + "/../data/"});
    window.show();
    for (auto _ : state) {
        window.selectCategory(0);
        QEventLoop settle;
        QObject::connect(&window, &qv::Twatermark_browse::thumbnailsFinished, &settle, &QEventLoop::quit);
        if (!window.stripComplete()) settle.exec();
        const Opening o = openCategory(window, 10);
        state.SetIterationTime(o.wholeRowMs / 1000.0);
        report(state, o, int(window.PictureFiles.size()));
        // Scrolled to the middle of a 146,018-pixel row: only the cells in view are painted.
        QScrollBar* bar = window.ScrollBox1->horizontalScrollBar();
        bar->setValue(bar->maximum() / 2);
        QElapsedTimer paint;
        paint.start();
        window.ScrollBox1->viewport()->grab();
        state.counters["paint_middle_ms"] = paint.nsecsElapsed() / 1e6;
        state.counters["row_width_px"] = window.paintbox1->width();

        // Adding one more scrolls to the end: the cells in view there come first.
        window.chooseFile = [](QWidget*) {
            return QStringLiteral(QV_STAGE_DIR) + "/Example/Icon/01.png";
        };
        QElapsedTimer added;
        added.start();
        window.browse_buttonClick();
        const int last = window.paintbox1->count() - 1;
        QEventLoop wait;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            bool inView = true;
            for (int i = std::max(0, last - 8); i <= last; ++i) inView = inView && !window.paintbox1->cell(i).isNull();
            if (inView) wait.quit();
        });
        poll.start(1);
        wait.exec();
        state.counters["added_in_view_ms"] = added.nsecsElapsed() / 1e6;
    }
    window.reject();
}

void BM_GalleryGenerator(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir out;
        QElapsedTimer clock;
        clock.start();
        QProcess generator;
        generator.start(QStringLiteral(QV_GALLERY_GENERATOR),
                        {QStringLiteral(QV_IMAGEMAGICK_CONVERT), out.filePath("Example")});
        if (!generator.waitForFinished(300000) || generator.exitCode() != 0) state.SkipWithError("generator failed");
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}

BENCHMARK(BM_GalleryAnimated)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GalleryProtection)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GalleryUser2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GalleryGenerator)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Links the staged categories into a scratch Example folder and fills its "User" with 2,000
// copies of the staged PNG pictures.
bool prepareExample(const QString& root)
{
    const QString staged = QStringLiteral(QV_STAGE_DIR) + "/Example";
    g_example = root + "/Example";
    QDir().mkpath(g_example + "/User");
    QStringList pngs;
    for (const QString& category : QDir(staged).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (category == "User") continue;
        if (!QFile::link(staged + "/" + category, g_example + "/" + category)) return false;
        for (const QString& name : QDir(staged + "/" + category).entryList({"*.png"}, QDir::Files))
            pngs << staged + "/" + category + "/" + name;
    }
    if (pngs.isEmpty()) return false;
    for (int i = 0; i < 2000; ++i)
        if (!QFile::copy(pngs[i % pngs.size()], g_example + QStringLiteral("/User/%1.png").arg(i + 1, 4, 10, QLatin1Char('0'))))
            return false;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root;
    if (!root.isValid() || !prepareExample(root.path())) {
        std::fprintf(stderr, "the staged gallery pictures are missing: build the qvgallerypictures target\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
