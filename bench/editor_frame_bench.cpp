// The editors' frame on a 1920×1080 30 fps H.264 file with a key frame every second and three
// text layers: time line repaints (also a 2-hour file in seconds mode, 360,020 pixels wide),
// the time from a cursor drag's mouse move to the repainted preview, the time from the mouse's
// release to the exact picture, and the preview refreshes a second while playing at "30 fps/s".
// Run it on two cores: taskset -c 0,1 build/bench/editor_frame_bench
#include "editors/EditorFrameOf.h"
#include "core/PreviewSource.h"
#include "editors/TimelineView.h"
#include "layers/LayerList.h"
#include "layers/TextLayer.h"
#include "widgets/PictureBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

// Engine entry point with C linkage; each World takes the engine from it and loads its libraries.
extern "C" qv::IEngine* qvengine_instance();

namespace {

using namespace qv;

// A text editor frame with only its names and kind supplied; the using-declaration makes addLayer
// public, so the benchmark can add layers directly.
class BenchTextFrame : public EditorFrameOf<TTextLayer> {
public:
    explicit BenchTextFrame(const EditorContext& c)
        : EditorFrameOf<TTextLayer>(c, FrameNames{"TADD_TEXT_Form", "Text Watermark", "TEXT_DISPLAY", "YCLButton10"})
    {
    }
    int editorKind() const override { return KindText; }
    using EditorFrame::addLayer;
};

// One run's samples summarised in milliseconds: median, 95th percentile and maximum.
struct Figures {
    double p50 = 0, p95 = 0, max = 0;
};

Figures figuresOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // Empty input gives all zeros.
    if (v.empty()) return {};
    // Nearest-rank percentile on the sorted copy: the index is q·(n−1) rounded and clamped to the
    // last element, so for 300 samples p95 is index 284 (0.95·299 = 284.05, plus 0.5 gives 284.55,
    // truncated to 284).
    auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.95), v.back()};
}

TTextLayer* keyedText(const QString& line, double y)
{
    auto* t = new TTextLayer({line});
    TMyTEXT_LAYER& s = t->Settings;
    s.X = 5;
    s.Y = y;
    s.Opacity = 200;
    s.TextColor = 0x00FFFFFF;
    s.FontName = "Liberation Sans";
    s.FontSize = 64;
    s.ScaleX = s.ScaleY = 100;
    s.AlignLeft = true;
    s.Shadow = true;
    s.ShadowOffset = 3;
    s.SelectedKey = -1;
    // X and KeyTime change before each AddKey, so the four keys differ in both: X of 5, 20, 35 and
    // 50 at KeyTime 0, 5,000,000, 10,000,000 and 15,000,000.
    for (int k = 0; k < 4; ++k) {
        s.KeyTime = k * 5000000;
        s.X = 5 + 15 * k;
        t->AddKey();
    }
    return t;
}

// Holds everything one measured frame needs; the context callbacks capture this, so a World has to
// stay where it is while its frame lives.
struct World {
    World(const QString& file, int64_t durationUs) : path(file), duration(durationUs)
    {
        IEngine* engine = qvengine_instance();
        engine->LoadLibraries({});
        EditorContext c{layers, *engine};
        c.selectedFile = [this] { return path; };
        c.selectedDuration = [this] { return duration; };
        c.zoom = &zoom;
        frame = std::make_unique<BenchTextFrame>(c);
    }
    // The frame is released first, while the layer list and zoom it was given still exist.
    ~World() { frame.reset(); }
    void open()
    {
        // Waits up to 10 s for the preview source's first load, so that opening the file is not
        // measured.
        frame->show();
        frame->activateWindow();
        (void)QTest::qWaitFor([&] { return !frame->source().busy(); }, 10000);
    }
    QString path;
    int64_t duration;
    LayerList layers;
    EditorZoom zoom;
    std::unique_ptr<BenchTextFrame> frame;
};

void moveOnTimeline(QWidget* timeline, QPoint at, Qt::MouseButtons held)
{
    // Delivered synchronously through sendEvent with the held buttons set, so the frame handles it
    // as a drag move before this returns.
    QMouseEvent e(QEvent::MouseMove, QPointF(at), timeline->mapToGlobal(QPointF(at)), Qt::NoButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(timeline, &e);
}

void timelineRepaints(const QString& file, const char* name, int64_t duration, bool minutes)
{
    World w(file, duration);
    w.zoom.setMinutesMode(minutes);
    w.open();
    for (int i = 0; i < 3; ++i) w.frame->addLayer(keyedText(QString("LAYER %1").arg(i), 20 + 25 * i), "Add");
    QScrollBar* bar = w.frame->ScrollBox1->horizontalScrollBar();
    std::mt19937 random(7);
    std::vector<double> ms;
    QElapsedTimer clock;
    for (int i = 0; i < 300; ++i) {
        // Scrolls to a random position from 0 to the maximum; the max with 1 keeps the modulus
        // non-zero when there is nothing to scroll. The events are processed before timing starts,
        // so the scroll itself is not timed.
        bar->setValue(int(random() % unsigned(std::max(1, bar->maximum() + 1))));
        QCoreApplication::processEvents();
        clock.start();
        // repaint paints synchronously, so the clock covers only the time line's own paint.
        w.frame->TimeLine->repaint();
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    const Figures f = figuresOf(ms);
    std::printf("timeline repaint %-28s width %7d  p50 %.3f ms  p95 %.3f ms  max %.3f ms\n", name,
                w.frame->TimeLine->width(), f.p50, f.p95, f.max);
}

void cursorDrag(const QString& file)
{
    World w(file, 20000000);
    w.zoom.setMinutesMode(false);  // 50 px a second: a move of 3 px is 60 ms of the file
    w.open();
    for (int i = 0; i < 3; ++i) w.frame->addLayer(keyedText(QString("LAYER %1").arg(i), 20 + 25 * i), "Add");
    BenchTextFrame& f = *w.frame;
    QElapsedTimer clock;
    clock.start();
    double shownAt = -1;
    // After the frame's own handler (which refreshed the preview): paint it now and note when.
    QObject::connect(&f.source(), &PreviewSource::pictureReady, [&](PreviewSource::Request, bool) {
        f.Display->repaint();
        shownAt = clock.nsecsElapsed() / 1e6;
    });
    QWidget* tl = f.TimeLine;
    // The press lands on the cursor's x, 5 px down, and the wait lets the picture it asks for
    // finish before the first timed move.
    QPoint at(f.CursorX, 5);
    QTest::mouseMove(tl, at);
    QTest::mousePress(tl, Qt::LeftButton, {}, at);
    (void)QTest::qWaitFor([&] { return !f.source().busy(); }, 5000);
    std::vector<double> latency;
    for (int i = 0; i < 150; ++i) {
        at.rx() += 5;
        // Resetting to -1 tells a picture for this move apart from an earlier one; if the 5 s wait
        // times out, shownAt stays -1 and the sample comes out negative.
        shownAt = -1;
        const double movedAt = clock.nsecsElapsed() / 1e6;
        moveOnTimeline(tl, at, Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return shownAt >= 0; }, 5000);
        latency.push_back(shownAt - movedAt);
        QTest::qWait(16);  // the next mouse move of a 60 Hz mouse
    }
    // A fast sweep with no waiting (moves pile up), then the release: the exact picture must
    // follow promptly, with no backlog of stale pictures before it.
    for (int i = 0; i < 60; ++i) {
        at.rx() -= 4;
        moveOnTimeline(tl, at, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // shownAt is left by the last pictureReady seen, which is the release's own picture only if it
    // arrives within the wait.
    const double releasedAt = clock.nsecsElapsed() / 1e6;
    QTest::mouseRelease(tl, Qt::LeftButton, {}, at);
    (void)QTest::qWaitFor([&] { return !f.source().busy(); }, 5000);
    const double exactMs = shownAt - releasedAt;
    const Figures fig = figuresOf(latency);
    std::printf("cursor drag move -> preview repainted: p50 %.1f ms  p95 %.1f ms  max %.1f ms (%zu moves)\n",
                fig.p50, fig.p95, fig.max, latency.size());
    std::printf("release after a fast sweep -> exact picture shown: %.1f ms\n", exactMs);
}

void playing(const QString& file)
{
    World w(file, 20000000);
    w.open();
    for (int i = 0; i < 3; ++i) w.frame->addLayer(keyedText(QString("LAYER %1").arg(i), 20 + 25 * i), "Add");
    BenchTextFrame& f = *w.frame;
    int refreshes = 0;
    QObject::connect(&f.source(), &PreviewSource::pictureReady, [&](PreviewSource::Request r, bool ok) {
        // Counts only successful pictures answering a Next request.
        if (r == PreviewSource::Request::Next && ok) {
            f.Display->repaint();
            ++refreshes;
        }
    });
    f.Play_ButtonClick();
    QTest::qWait(1000);  // warm up
    // The count restarts after the warm-up, so the first second is not counted.
    refreshes = 0;
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(5000);
    // Divides by the measured time, not the nominal 5 s, because the wait can run long.
    const double seconds = clock.nsecsElapsed() / 1e9;
    f.Pause_ButtonClick();
    std::printf("playing at \"30 fps/s\": %.1f preview refreshes a second\n", refreshes / seconds);
}

}  // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is used unless one was chosen, so the benchmark runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath("hd.mp4");
    // A 20 s clip at 1920×1080 and 30 fps with a key frame every 30 frames; QProcess::execute
    // returns ffmpeg's exit code, or a negative value if it could not start or crashed.
    const int made = QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                                  "testsrc2=size=1920x1080:rate=30", "-t", "20", "-c:v",
                                                  "libx264", "-preset", "veryfast", "-g", "30", "-pix_fmt",
                                                  "yuv420p", file});
    if (made != 0) {
        std::fprintf(stderr, "could not make the 1080p file with the ffmpeg program\n");
        return 1;
    }
    // The same 20 s clip is passed off as 90 s and as 2 hours through selectedDuration, so the
    // time line's width follows the duration given, not the file.
    timelineRepaints(file, "90 s, minutes", 90000000, true);
    timelineRepaints(file, "90 s, seconds", 90000000, false);
    timelineRepaints(file, "2 hours, seconds", 7200000000LL, false);
    cursorDrag(file);
    playing(file);
    return 0;
}
