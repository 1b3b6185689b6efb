// The job as a value: changes through its methods, published snapshots that never change once
// held, the template file as exactly this value, and drawing threads that read only snapshots.
#include "core/Project.h"

#include "common/MediaFixtures.h"
#include "core/BatchRun.h"
#include "core/Template.h"
#include "engine/EngineApi.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace qv;

namespace {

// Tests Project as the value an editor changes: each edit emits a signal for each part it changes
// and publishes a new snapshot only when layers or effects change, a snapshot that is already held
// keeps its values, and templates pass through applyTemplate and toTemplate unchanged.
// SnapshotDrawer is checked against a LayerList built from the same template, and in a run where
// this thread edits while an encoder hook and a preview thread draw from snapshots. The helpers in
// the unnamed namespace build a text layer, a rectangle, an output that differs from the default,
// and plain grey pictures to draw on.
TemplateTextLayer textLayer(const QString& line, uint32_t colour)
{
    TemplateTextLayer t;
    t.Lines = {line};
    TMyTEXT_LAYER& s = t.Settings;
    s.X = 10;
    s.Y = 40;
    s.Opacity = 255;
    s.TextColor = colour;
    s.FontName = "Liberation Sans";
    s.FontSize = 28;
    s.ScaleX = s.ScaleY = 100;
    s.AlignLeft = true;
    s.SelectedKey = -1;
    return t;
}

TemplateShapeLayer shapeLayer(int x)
{
    TemplateShapeLayer s;
    s.ShapeKind = ShapeRectangle;
    TMySign_LAYER& r = s.Settings;
    r.Opacity = 255;
    r.LineColor = 0x000000FF;
    r.FillColor = 0x0000FF00;
    r.Filled = true;
    r.LineWidth = 2;
    r.SelectedKey = -1;
    // Each coordinate is shifted left 16 bits, so 20 becomes 1310720 and the rectangle runs from
    // x,20 to x+30,40 in whole units.
    const auto fixed = [](int v) { return int32_t(v) << 16; };
    r.Points = {{fixed(x), fixed(20)}, {fixed(x + 30), fixed(40)}};
    return s;
}

QString sourceFile(const QString& relative)
{
    // Demo and corpus template paths are found under the QV_SOURCE_DIR environment variable.
    return qEnvironmentVariable("QV_SOURCE_DIR") + "/" + relative;
}

TemplateOutput vbrOutput()
{
    TemplateOutput output = defaultTemplateOutput();
    // vbr is flipped, so the first setOutput with this output is a change and a second, equal call
    // is not.
    output.vbr = !output.vbr;
    return output;
}

QImage grey(int w = 160, int h = 120)
{
    QImage picture(w, h, QImage::Format_RGB32);
    // One flat colour, so any difference between two drawings comes from the layers and effects.
    picture.fill(QColor(90, 90, 90));
    return picture;
}

}  // namespace

TEST(Project, EveryChangeSaysWhatChangedAndPublishesOnlyWhatDrawingReads)
{
    struct Case {
        const char* name;
        std::function<void(Project&)> change;
        bool layers, effects, output, files, published;
    };
    TList_item file;
    file.FileName = "/videos/a.mp4";
    // The cases run in order on one project that starts with one shape layer: add makes two, so
    // move 0 to 1 and remove 1 are in range and leave one layer; same effects repeats blur 3 and
    // changes nothing; output and file changes emit their own signal but publish no snapshot;
    // index 7 is out of range and emits nothing.
    const std::vector<Case> cases = {
        {"add layer", [](Project& p) { p.addLayer(textLayer("a", 0xFFFFFF)); }, true, false, false, false, true},
        {"replace layer", [](Project& p) { p.replaceLayer(0, shapeLayer(5)); }, true, false, false, false, true},
        {"disable layer", [](Project& p) { p.setLayerEnabled(0, false); }, true, false, false, false, true},
        {"move layer", [](Project& p) { p.moveLayer(0, 1); }, true, false, false, false, true},
        {"remove layer", [](Project& p) { p.removeLayer(1); }, true, false, false, false, true},
        {"one effect", [](Project& p) { p.setEffect(EffectBlur, 3); }, false, true, false, false, true},
        {"same effects", [](Project& p) { p.setEffect(EffectBlur, 3); }, false, false, false, false, false},
        {"output", [](Project& p) { p.setOutput(vbrOutput()); }, false, false, true, false, false},
        {"same output", [](Project& p) { p.setOutput(vbrOutput()); }, false, false, false, false, false},
        {"file", [file](Project& p) { p.addFile(file); }, false, false, false, true, false},
        {"layer out of range", [](Project& p) { p.removeLayer(7); }, false, false, false, false, false},
    };
    Project project;
    project.addLayer(shapeLayer(1));
    for (const Case& c : cases) {
        // Spies are made inside the loop, so each one counts only its own case.
        QSignalSpy layers(&project, &Project::layersChanged), effects(&project, &Project::effectsChanged),
            output(&project, &Project::outputChanged), files(&project, &Project::filesChanged),
            published(&project, &Project::snapshotPublished);
        const SnapshotPtr before = project.snapshot();
        c.change(project);
        EXPECT_EQ(layers.count(), c.layers ? 1 : 0) << c.name;
        EXPECT_EQ(effects.count(), c.effects ? 1 : 0) << c.name;
        EXPECT_EQ(output.count(), c.output ? 1 : 0) << c.name;
        EXPECT_EQ(files.count(), c.files ? 1 : 0) << c.name;
        EXPECT_EQ(published.count(), c.published ? 1 : 0) << c.name;
        // The snapshot pointer is replaced exactly when a snapshot is published and kept
        // otherwise.
        EXPECT_EQ(project.snapshot() != before, c.published) << c.name;
        // The snapshot carries what the project now holds.
        EXPECT_EQ(project.snapshot()->layers.size(), project.layers().size()) << c.name;
        EXPECT_EQ(project.snapshot()->effects, project.effects()) << c.name;
    }
}

TEST(Project, AHeldSnapshotKeepsItsValuesWhateverIsEditedAfterIt)
{
    Project project;
    project.addLayer(textLayer("first", 0xFFFFFF));
    project.setEffect(EffectLightness, 40);
    // Taken before three edits; it must still hold the first text, one layer and lightness 40.
    const SnapshotPtr held = project.snapshot();

    project.replaceLayer(0, textLayer("second", 0x0000FF));
    project.addLayer(shapeLayer(3));
    project.setEffect(EffectLightness, -40);

    ASSERT_EQ(held->layers.size(), 1u);
    EXPECT_EQ(std::get<TemplateTextLayer>(held->layers[0]).Lines, QStringList{"first"});
    EXPECT_EQ(held->effects.Lightness, 40);
    // The current snapshot's serial is larger than the held one's.
    EXPECT_GT(project.snapshot()->serial, held->serial);
    // The new layer went on top, as the layer list's Add puts it.
    EXPECT_TRUE(std::holds_alternative<TemplateShapeLayer>(project.layers()[0]));
}

TEST(Project, TheTemplateFileHoldsExactlyThisValue)
{
    // The shipped demo template: an old file must load unchanged and write back the same.
    const QString path = sourceFile("data/demo-template.json");
    WatermarkTemplate loaded;
    QString error;
    ASSERT_TRUE(loadTemplate(path, loaded, error)) << error.toStdString();
    Project project;
    project.applyTemplate(loaded);
    const QString folder = loaded.baseFolder;
    // Both sides are written with the loaded template's folder, so any difference comes from the
    // value itself.
    EXPECT_EQ(templateJson(project.toTemplate(), folder), templateJson(loaded, folder));

    // An edit shows in the file written from the value, and reads back as the same value.
    project.setEffect(EffectSaturation, -30);
    project.addLayer(shapeLayer(12));
    WatermarkTemplate again;
    // Parsed back from the bytes just written, then applied to a second project and written again.
    ASSERT_TRUE(parseTemplate(templateJson(project.toTemplate(), folder), folder, again, error))
        << error.toStdString();
    Project reread;
    reread.applyTemplate(again);
    EXPECT_EQ(templateJson(reread.toTemplate(), folder), templateJson(project.toTemplate(), folder));
    EXPECT_EQ(reread.effects().Saturation, -30);
    // The added shape is the only change in layer count.
    EXPECT_EQ(reread.layerCount(), int(loaded.layers.size()) + 1);
}

TEST(Project, TemplatesWrittenBeforeItKeepEveryFieldThroughIt)
{
    // Files saved by earlier versions: every kind, keys, arcs, scrolling, tiles, outlines and
    // pictures. Through the project and written back, each is the same JSON value field for field.
    const char* files[] = {
        "data/demo-template.json",
        "tests/corpus/templates/text_plain.json",
        "tests/corpus/templates/text_arc.json",
        "tests/corpus/templates/text_scroll.json",
        "tests/corpus/templates/text_tile.json",
        "tests/corpus/templates/text_outline_turned.json",
        "tests/corpus/templates/image_builtin.json",
        "tests/corpus/templates/image_small_png.json",
        "tests/corpus/templates/shape_line.json",
        "tests/corpus/templates/shape_curve.json",
        "tests/corpus/templates/shape_circle.json",
        "tests/corpus/templates/shape_closed_filled.json",
        "tests/corpus/templates/shape_rectangle_keys.json",
    };
    for (const char* relative : files) {
        // Names the file in every failure from this iteration.
        SCOPED_TRACE(relative);
        QFile file(sourceFile(relative));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonDocument original = QJsonDocument::fromJson(file.readAll());
        ASSERT_TRUE(original.isObject());
        WatermarkTemplate loaded;
        QString error;
        ASSERT_TRUE(loadTemplate(file.fileName(), loaded, error)) << error.toStdString();
        Project project;
        project.applyTemplate(loaded);
        const QJsonDocument written = QJsonDocument::fromJson(templateJson(project.toTemplate(), loaded.baseFolder));
        // Compared as parsed JSON values, so only field names and values matter, not how the text
        // is laid out.
        EXPECT_EQ(written, original) << written.toJson().toStdString();
    }
}

TEST(SnapshotDrawer, DrawsWhatTheLayerListDrawsAndFollowsNewerSnapshots)
{
    Project project;
    project.addLayer(shapeLayer(20));
    project.addLayer(textLayer("QV", 0x00FFFFFF));
    project.setEffect(EffectContrast, 30);

    // The same layers and effects drawn the way the batch drew them before snapshots.
    QImage expected = grey();
    {
        // Scoped, so the list and effects used for the reference drawing are gone before the
        // drawer draws.
        LayerList list;
        buildLayers(project.toTemplate(), list);
        VideoEffects effects;
        effects.settings = project.effects();
        // The frame points at the image's own pixels, so DrawBatchFrame draws into expected in
        // place.
        VideoFrame frame{expected.bits(), expected.width(), expected.height(), int(expected.bytesPerLine()), 0};
        DrawBatchFrame(list, effects, frame);
    }
    SnapshotDrawer drawer;
    QImage drawn = grey();
    VideoFrame frame{drawn.bits(), drawn.width(), drawn.height(), int(drawn.bytesPerLine()), 0};
    drawer.draw(project.snapshot(), frame);
    EXPECT_EQ(drawn, expected);

    // The same snapshot again: the layer objects (and their caches) are kept.
    const TLayer* first = drawer.layersOf(project.snapshot()).At(0);
    EXPECT_EQ(drawer.layersOf(project.snapshot()).At(0), first);

    // A newer snapshot is drawn with its own values.
    project.setLayerEnabled(0, false);
    project.setEffect(EffectContrast, 0);
    QImage after = grey();
    VideoFrame afterFrame{after.bits(), after.width(), after.height(), int(after.bytesPerLine()), 0};
    drawer.draw(project.snapshot(), afterFrame);
    EXPECT_NE(after, drawn);
    // The drawer's layers now follow the newer snapshot.
    EXPECT_FALSE(drawer.layersOf(project.snapshot()).At(0)->Enabled);
}

// The user-interface thread edits layers and effect values while a batch encodes through the
// engine (its hook draws from snapshots) and a preview thread draws from snapshots too. Run
// under ThreadSanitizer (tools/sanitize.sh) this must report nothing; here it also checks that
// every frame got drawn and the batch wrote its file.
TEST(SnapshotDrawer, EditsOnTheUserInterfaceThreadWhileABatchAndAPreviewDraw)
{
    const std::string source = qvtest::h264Mp4();
    ASSERT_FALSE(source.empty());
    const std::string output = qvtest::tempPath("project_threads.mp4");
    QFile::remove(QString::fromStdString(output));

    Project project;
    project.addLayer(shapeLayer(5));
    project.addLayer(textLayer("batch", 0x00FFFFFF));

    IEngine* engine = qvengine_instance();
    ASSERT_TRUE(engine && engine->LoadLibraries({}));
    SnapshotDrawer batchDrawer;
    std::atomic<int> hooked{0};
    std::atomic<bool> ended{false};
    TEncoderEvents events;
    // Runs for each input frame of the batch, draws whatever snapshot is current at that moment
    // and counts the frame.
    events.OnVideoInputHook = [&](int, VideoFrame& frame) {
        batchDrawer.draw(project.snapshot(), frame);
        ++hooked;
    };
    events.OnTerminate = [&](const TTerminateInfo& info) {
        if (info.TaskIndex < 0) ended = true;
    };
    std::unique_ptr<TFFEncoder> encoder = engine->CreateEncoder(std::move(events));
    // Work that the encoder dispatches is posted to the application's event loop, so it runs only
    // when the loop below calls processEvents.
    encoder->SetDispatcher([](std::function<void()> work) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
    });
    TInputOptions input;
    input.FileName = source;
    const int task = encoder->AddTask(source, input);
    ASSERT_GE(task, 0) << encoder->LastError();
    TOutputOptions out;
    out.Options = "-c:v mpeg4 -c:a copy";
    // Asks for the input hook that draws each frame above.
    out.VideoInputHook = true;
    ASSERT_GE(encoder->SetOutput(task, output, out), 0) << encoder->LastError();

    std::atomic<bool> stopPreview{false};
    std::atomic<int> previewed{0};
    std::thread preview([&] {
        SnapshotDrawer drawer;
        QImage picture = grey(320, 240);
        // t grows by 40,000 per drawing and wraps at 3,000,000, so the preview cycles through
        // positions 0, 40,000 and so on up to 2,960,000 while it runs.
        for (int64_t t = 0; !stopPreview; t += 40'000) {
            drawer.draw(project.snapshot(), picture, true, t % 3'000'000);
            ++previewed;
        }
    });

    ASSERT_TRUE(encoder->StartTask(1));
    int round = 0;
    // Two minutes at most, so a batch that never ends fails the test instead of hanging it.
    const QDeadlineTimer deadline(120'000);
    // Edits keep coming from this thread until the batch reports its end, with events processed
    // between rounds so that dispatched work runs.
    while (!ended && !deadline.hasExpired()) {
        // The edits an editor and the effects window make.
        project.replaceLayer(1, shapeLayer(5 + round % 50));
        project.setLayerEnabled(0, round % 3 != 0);
        // Lightness cycles from -100 to 98: round 0 gives -100, and round 20 gives 140 - 100 = 40.
        project.setEffect(EffectLightness, (round * 7) % 200 - 100);
        project.setEffect(EffectBlur, round % 4);
        ++round;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    while (previewed == 0 && !deadline.hasExpired()) std::this_thread::yield();
    stopPreview = true;
    preview.join();
    encoder->Stop(true);

    EXPECT_TRUE(ended);
    EXPECT_GT(round, 0);
    EXPECT_GT(previewed.load(), 0);
    EXPECT_EQ(hooked.load(), 75);  // 3 s at 25 fps
    EXPECT_EQ(qvtest::streamCount(qvtest::probe(output), "video"), 1);
}
