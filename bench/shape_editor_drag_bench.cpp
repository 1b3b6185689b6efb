// The shape editor's vertex drag over a 1920 × 1080 preview with three other layers (a text, the
// built-in picture, a filled circle): from a mouse move on the preview to the preview repainted
// with the moved vertex. Each move is timed alone; the percentiles go out as counters.
//   shape_editor_drag_bench [benchmark options]   (makes its clip with the ffmpeg program)
#include "editors/EditorFrame.h"
#include "core/PreviewSource.h"
#include "editors/ShapeEditor.h"
#include "engine/EngineApi.h"
#include "layers/DefaultPicture.h"
#include "layers/ImageLayer.h"
#include "layers/TextLayer.h"
#include "widgets/PictureBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace qv;

namespace {

using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

QString makeClip(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("hd.mp4");
    QProcess p;
    // Asks ffmpeg for a 2-second, 25 fps, 1920 × 1080 test pattern encoded as H.264. -nostdin
    // keeps it from reading the terminal.
    p.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25:d=2",
                       "-c:v", "libx264", "-pix_fmt", "yuv420p", path});
    // An empty path means ffmpeg failed to start, took longer than 120 s, or exited with an error.
    return p.waitForFinished(120000) && p.exitCode() == 0 ? path : QString();
}

void addOtherLayers(LayerList& layers)
{
    auto* text = new TTextLayer({"QUORVEL"});
    text->Settings.X = 10;
    text->Settings.Y = 60;
    text->Settings.Opacity = 255;
    text->Settings.TextColor = 0xFFFFFF;
    text->Settings.FontName = "Liberation Sans";
    text->Settings.FontSize = 120;
    text->Settings.ScaleX = text->Settings.ScaleY = 100;
    text->Settings.SelectedKey = -1;
    layers.Add(text);
    auto* picture = new TImageLayer(DefaultPicture(), QString(), DefaultMask());
    picture->Settings.X = 60;
    picture->Settings.Y = 10;
    picture->Settings.WidthPercent = picture->Settings.HeightPercent = 100;
    picture->Settings.Opacity = 200;
    picture->Settings.SelectedKey = -1;
    layers.Add(picture);
    auto* circle = new TSignLayer(ShapeCircle);
    circle->Settings.Points = {{fixedFromPixels(1200), fixedFromPixels(600)}, {fixedFromPixels(1700), fixedFromPixels(1000)}};
    circle->Settings.Opacity = 180;
    circle->Settings.LineWidth = 8;
    circle->Settings.LineColor = 0x00FF00;
    circle->Settings.Filled = true;
    circle->Settings.FillColor = 0x00FFFF;
    circle->Settings.SelectedKey = -1;
    layers.Add(circle);
}

// The shape whose vertex is dragged: a polyline across the frame, on top and selected.
TSignLayer* addDraggedShape(LayerList& layers)
{
    auto* line = new TSignLayer(ShapeLine);
    line->Settings.Points.clear();
    for (int i = 0; i < 6; ++i)
        line->Settings.Points.push_back({fixedFromPixels(200 + 300 * i), fixedFromPixels(i % 2 ? 300 : 700)});
    line->Settings.Opacity = 255;
    line->Settings.LineWidth = 6;
    line->Settings.LineColor = 0x0000FF;
    line->Settings.Arrow = true;
    line->Settings.ArrowSize = 40;
    line->Settings.SelectedKey = -1;
    layers.Add(line);
    return line;
}

// sendEvent delivers the event synchronously, so the editor has handled it before send returns and
// the timed span includes that handling.
void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void BM_VertexDragRepaint(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString clip = makeClip(dir);
    if (clip.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    IEngine* engine = qvengine_instance();
    engine->LoadLibraries({});
    LayerList layers;
    addOtherLayers(layers);
    TSignLayer* line = addDraggedShape(layers);
    EditorContext context{layers, *engine};
    context.selectedFile = [&] { return clip; };
    // 2,000,000 µs is the 2 seconds of the clip made above.
    context.selectedDuration = [] { return int64_t(2000000); };
    context.closing = [] { return false; };
    auto form = std::make_unique<TADD_SIGN_FORM>(context);
    form->show();
    QElapsedTimer wait;
    wait.start();
    while ((!form->opened() || form->source().busy()) && wait.elapsed() < 30000) QApplication::processEvents();
    QWidget* display = form->Display;
    // Maps frame pixels to Display coordinates, so points can be written in frame terms.
    auto control = [&](QPoint frame) { return form->Display->pictureToBox(frame); };

    // Pick the line (the list made it selected and Editing), then grab its third vertex.
    const QPoint vertex(800, 700);
    send(display, QEvent::MouseMove, control(vertex), Qt::NoButton, Qt::NoButton);
    send(display, QEvent::MouseButtonPress, control(vertex), Qt::LeftButton, Qt::LeftButton);
    // Index 2 is the vertex at (800, 700).
    if (line->SelectedVertex != 2) {
        state.SkipWithError("the vertex was not grabbed");
        return;
    }
    std::vector<double> ms;
    int step = 0;
    for (auto _ : state) {
        // The offset cycles every 40 steps, from (0, 0) up to (312, 156), so the vertex stays
        // within x 800–1112 and y 700–856.
        const QPoint to = control(vertex + QPoint((step % 40) * 8, (step % 40) * 4));
        ++step;
        const auto t0 = Clock::now();
        // The left button is reported as held, so the editor sees a drag and not a hover.
        send(display, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        // repaint() paints at once instead of queueing an update, so the measured time includes
        // the paint.
        display->repaint();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    send(display, QEvent::MouseButtonRelease, control(vertex), Qt::LeftButton, Qt::NoButton);
    state.counters["p50_ms"] = percentile(ms, 0.50);
    state.counters["p95_ms"] = percentile(ms, 0.95);
    state.counters["max_ms"] = percentile(ms, 1.0);
    form->close();
}
// A fixed 300 iterations gives each run 300 samples for the percentiles.
BENCHMARK(BM_VertexDragRepaint)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is used unless the environment has already chosen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
