// Whole batches through the real windows and the real engine, offscreen: files added to the
// list, a text layer, the MP4 profile, the output window's buttons, and ffprobe as the judge.
#include "BatchEndToEnd.h"
#include "app/Composition.h"
#include "app/FileList.h"
#include "app/MainWindow.h"
#include "app/PreviewPlayer.h"
#include "app/RunEvents.h"
#include "common/DamagedMedia.h"
#include "common/TestPictures.h"
#include "common/TextLayerFixture.h"
#include "core/Effects.h"
#include "editors/ImageEditor.h"
#include "editors/ImageEditorRules.h"
#include "core/PreviewSource.h"
#include "editors/ShapeEditor.h"
#include "editors/TimelineView.h"
#include "editors/WatermarkBrowse.h"
#include "layers/LayerList.h"
#include "output/OptionForm.h"
#include "output/OutputForm.h"
#include "platform/PromptService.h"
#include "platform/Services.h"
#include "widgets/DragKnob.h"
#include "widgets/PictureBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace qv {
namespace {

TEST_F(BatchEndToEnd, ThreeFilesWithATextLayerToMp4)
{
    // Large enough that each file takes several progress events.
    addFiles({clip("a.mp4", true, 3, "1280x720"), clip("b.mp4", false, 3, "1280x720"),
              clip("c.mp4", true, 3, "1280x720")});
    addTextLayer();
    chooseMp4IntoOut(2);  // "Open Destination Folder"

    QString elapsedWhilePaused;
    bool pausedOnce = false, clockStill = false;
    onProgress = [&](const BatchProgress&) {
        if (pausedOnce) return;
        pausedOnce = true;
        // Pause: the clock must stand still while the batch waits.
        events->session().tickClock();
        output->pauseButton->click();
        elapsedWhilePaused = output->elapsedLabel->text();
        QTimer::singleShot(1500, output, [&] {
            clockStill = !events->session().clockRunning() && output->elapsedLabel->text() == elapsedWhilePaused;
            output->startButton->click();  // resume
        });
    };
    runBatch([this] { output->startButton->click(); });

    EXPECT_TRUE(pausedOnce);
    EXPECT_TRUE(clockStill);
    for (const char* name : {"a", "b", "c"}) {
        const QString file = out + "/" + name + "_(new).mp4";
        ASSERT_TRUE(QFileInfo::exists(file)) << name;
        const QJsonObject probed = probe(file);
        EXPECT_EQ(codecOf(probed, "video"), "h264") << name;
        EXPECT_EQ(codecOf(probed, "audio"), "aac") << name;  // b's from its silent track
        EXPECT_GE(videoFrames(probed), 73) << name;
        EXPECT_GT(brightPixels(file), 100) << name;
    }
    EXPECT_EQ(brightPixels(source + "/a.mp4"), 0);
    EXPECT_FALSE(QFileInfo::exists(world.userDataFolder() + "temp1.wav")) << "b's silent track left behind";

    // Progress and terminations in order: task by task, the batch bar never going back.
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back().kind, 'T');
    EXPECT_EQ(order.back().task, -1);
    int task = 0, percent = 0, finished = 0;
    for (const Event& e : order) {
        if (e.kind == 'P') {
            EXPECT_EQ(e.task, task);
            EXPECT_GE(e.batchPercent, percent);
            percent = e.batchPercent;
        } else if (e.task >= 0) {
            EXPECT_EQ(e.task, task);
            ++task;
            ++finished;
        }
    }
    EXPECT_EQ(finished, 3);
    // After done: the file manager asked to show the last output.
    EXPECT_EQ(services.shell.shownFiles, std::vector<QString>{out + "/c_(new).mp4"});
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(form->LastOutputFile(), out + "/c_(new).mp4");
}

TEST_F(BatchEndToEnd, AStoppedBatchKeepsItsFinishedFiles)
{
    // The second file is long enough to be still running when the stop comes.
    addFiles({clip("a.mp4", true), clip("b.mp4", true, 3, "1280x720"), clip("c.mp4", true)});
    addTextLayer();
    chooseMp4IntoOut(2);
    // The first file done: pause, then stop with the window's button.
    onFileEnded = [&](int task) {
        if (task != 0) return;
        output->pauseButton->click();
        QTimer::singleShot(0, output, [this] {
            prompts.answers = {ButtonYes};
            output->stopButton->click();
        });
    };
    runBatch([this] { output->startButton->click(); });

    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown[0].caption, "Warning");
    EXPECT_FALSE(output->isVisible());
    const QString first = out + "/a_(new).mp4";
    ASSERT_TRUE(QFileInfo::exists(first));
    const QJsonObject probed = probe(first);
    EXPECT_EQ(codecOf(probed, "video"), "h264");
    EXPECT_GE(videoFrames(probed), 48);
    EXPECT_FALSE(QFileInfo::exists(out + "/c_(new).mp4"));
    // A stop runs no after-done action and says nothing has finished.
    QTest::qWait(50);
    EXPECT_TRUE(services.shell.shownFiles.empty());
    EXPECT_TRUE(services.shell.openedPaths.empty());
    for (const PromptRecord& p : prompts.shown) EXPECT_NE(p.text, "Watermarking process has finished!");
}

TEST_F(BatchEndToEnd, AFailingFileShowsItsMessageAndTheBatchGoesOn)
{
    addFiles({clip("a.mp4", true), clip("b.mp4", true), clip("c.mp4", true)});
    addTextLayer();
    chooseMp4IntoOut(0);  // "No Action"
    runBatch([this] {
        startInTheWindow();
        // The tasks are set up (each name claimed by an empty file); the second output's place
        // is taken before its turn comes.
        ASSERT_TRUE(QFile::remove(out + "/b_(new).mp4"));
        QDir().mkpath(out + "/b_(new).mp4");
    });

    ASSERT_GE(prompts.shown.size(), 3u);
    EXPECT_EQ(prompts.shown[0].caption, "Quorvel");
    EXPECT_TRUE(prompts.shown[0].text.contains("b_(new).mp4")) << prompts.shown[0].text.toStdString();
    EXPECT_EQ(prompts.shown[1].text, out + "/b_(new).mp4 can not be convert, click 'Ok' button continue.");
    EXPECT_EQ(prompts.shown.back().text, "Watermarking process has finished!");
    EXPECT_TRUE(QFileInfo(out + "/a_(new).mp4").isFile());
    const QString last = out + "/c_(new).mp4";
    ASSERT_TRUE(QFileInfo(last).isFile());
    EXPECT_EQ(codecOf(probe(last), "video"), "h264");
}

TEST_F(BatchEndToEnd, DamagedDataIsToldInTheLogAndTheInformationWindow)
{
    const QString clean = source + "/clean.avi";
    bool made = false;
    qvtest::runProgram("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=2",
                                  "-c:v", "mpeg4", "-g", "10", clean}, &made);
    ASSERT_TRUE(made);
    const QString damaged = source + "/damaged.avi";
    ASSERT_TRUE(qvtest::writeDamagedAviCopy(clean, damaged, 4));
    addFiles({clip("a.mp4", true), damaged});
    chooseMp4IntoOut(0);
    runBatch([this] { output->startButton->click(); });

    EXPECT_TRUE(QFileInfo(out + "/damaged_(new).mp4").isFile());
    FileList* list = form->fileList();
    EXPECT_EQ(list->at(0).DamagedPackets, 0);
    EXPECT_EQ(list->at(1).DamagedPackets, 4);
    const QString log = events->engineLog()->toPlainText();
    EXPECT_TRUE(log.contains(damaged + ": damaged data skipped: 4 packets")) << log.toStdString();
    EXPECT_FALSE(log.contains("a.mp4: damaged"));
    // No silent track outlives its file (the damaged clip has no sound).
    EXPECT_FALSE(QFileInfo::exists(world.userDataFolder() + "temp1.wav"));
}

TEST_F(BatchEndToEnd, AProfileWithoutItsEncoderShowsTheEngineLog)
{
    addFiles({clip("a.mp4", true)});
    addTextLayer();
    output->profileBox->setCurrentIndex(3);  // WMV
    output->videoEncoderBox->setCurrentText("WMV3");
    output->folderEdit->setText(out);
    runBatch([this] {
        startInTheWindow();
        output->close();
    });
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_TRUE(prompts.shown[0].text.contains("wmv3", Qt::CaseInsensitive)) << prompts.shown[0].text.toStdString();
    EXPECT_EQ(events->engineLog()->toPlainText(), prompts.shown[0].text);
    EXPECT_FALSE(form->encoder()->Working());
    EXPECT_TRUE(QDir(out).isEmpty());
}

// An arrow drawn in the shape editor, keyed on the left at 0 s and moved right in a key at 1 s,
// is burned into the output where its keys put it.
TEST_F(BatchEndToEnd, AKeyedArrowFromTheShapeEditorShowsInTheOutput)
{
    addFiles({clip("a.mp4", false, 2)});
    auto* editor = new TADD_SIGN_FORM(editorContextOf(*form, form->fileList()), form.get());
    form->windows().shapeEditor = editor;
    editor->show();
    ASSERT_TRUE(test::waitUntil([&] { return editor->opened() && !editor->source().busy(); }, 30000));
    ShapeControls& c = editor->controls();
    QTest::mouseClick(editor->Min_BUTTON, Qt::LeftButton);  // seconds: 50 time line pixels a second
    QTest::mouseClick(c.line_arrow, Qt::LeftButton);
    c.line_arrow_size->setValue(30);
    QWidget* display = editor->Display;
    auto at = [&](QPoint frame) { return editor->Display->pictureToBox(frame); };
    QTest::mouseClick(c.ADD_Sign_BUTTON, Qt::LeftButton);
    QTest::mouseClick(display, Qt::LeftButton, {}, at({20, 120}));
    QTest::mouseClick(display, Qt::LeftButton, {}, at({120, 120}));
    QTest::mouseClick(display, Qt::RightButton, {}, at({120, 120}));
    QTest::mouseClick(editor->ADD_KEY, Qt::LeftButton);
    QTest::mouseMove(editor->TimeLine, QPoint(60, 20));
    QTest::mouseClick(editor->TimeLine, Qt::LeftButton, {}, QPoint(60, 20));
    ASSERT_TRUE(test::waitUntil([&] { return !editor->source().busy(); }, 30000));
    QTest::mouseClick(editor->ADD_KEY, Qt::LeftButton);
    // The whole arrow 160 pixels to the right in the key at 1 s.
    QTest::mouseMove(display, at({70, 120}));
    QTest::mousePress(display, Qt::LeftButton, {}, at({70, 120}));
    for (int x : {110, 150, 190, 230}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at({x, 120})), display->mapToGlobal(QPointF(at({x, 120}))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(display, &move);
    }
    QTest::mouseRelease(display, Qt::LeftButton, {}, at({230, 120}));
    editor->close();
    ASSERT_EQ(form->layers().Count(), 1);
    const auto* arrow = static_cast<const TSignLayer*>(form->layers().At(0));
    ASSERT_EQ(arrow->Keys.size(), 2u);
    EXPECT_FALSE(arrow->Drawing);

    chooseMp4IntoOut(0);
    runBatch([this] { output->startButton->click(); });
    const QString file = out + "/a_(new).mp4";
    ASSERT_TRUE(QFileInfo::exists(file));
    // The line, and the head's side 15 pixels back from the tip, where a bare line is not.
    EXPECT_GT(redPixelsNear(file, 0, {70, 120}, 2), 0);
    EXPECT_GT(redPixelsNear(file, 0, {105, 114}, 1), 0);
    EXPECT_EQ(redPixelsNear(file, 0, {230, 120}, 3), 0);
    EXPECT_GT(redPixelsNear(file, 1.6, {230, 120}, 2), 0);
    EXPECT_GT(redPixelsNear(file, 1.6, {265, 126}, 1), 0);
    EXPECT_EQ(redPixelsNear(file, 1.6, {70, 120}, 3), 0);
}

// The user-interface thread edits the layers the user sees and the effect values while a batch
// encodes and the preview plays: both draw from published snapshots through drawers of their
// own threads, never from what is being edited. Under ThreadSanitizer (tools/sanitize.sh tsan)
// this reports nothing; here the batch keeps the layer it started with and the preview shows
// the newest values.
TEST_F(BatchEndToEnd, EditsWhileTheBatchAndThePreviewDraw)
{
    addFiles({clip("a.mp4", true, 3, "640x360"), clip("b.mp4", true, 3, "640x360")});
    addTextLayer();
    chooseMp4IntoOut(0);
    PreviewPlayer* preview = makePreview(*form, form->fileList());
    ASSERT_NE(preview->player(), nullptr);
    auto* text = static_cast<TTextLayer*>(form->layers().At(0));

    int edits = 0, editsWhileBothDraw = 0;
    bool batchHeld = false;
    QTimer editing;
    editing.setInterval(5);
    QObject::connect(&editing, &QTimer::timeout, output, [&] {
        // The batch waits for the preview, so that however the machine is loaded both draw.
        const bool playing = !preview->player()->Paused();
        if (batchHeld && playing) {
            output->startButton->click();  // resume
            batchHeld = false;
        }
        // What an editor closing and the effects window do, many times over.
        ++edits;
        text->Lines = QStringList{QStringLiteral("EDIT %1").arg(edits)};
        text->Settings.Y = 20 + edits % 60;
        form->publishLayers();
        form->project().setEffect(EffectLightness, edits % 50);
        form->project().setEffect(EffectBlur, edits % 3);
        if (playing && !batchHeld) ++editsWhileBothDraw;
    });
    runBatch([&] {
        startInTheWindow();
        output->pauseButton->click();
        batchHeld = true;
        preview->Play();  // the start stopped the preview; it plays beside the batch from here
        editing.start();
    });
    editing.stop();

    EXPECT_GT(editsWhileBothDraw, 0);
    const SnapshotPtr drawnByBatch = events->batchSnapshot();
    ASSERT_NE(drawnByBatch, nullptr);
    ASSERT_EQ(drawnByBatch->layers.size(), 1u);  // later edits made new snapshots instead
    EXPECT_EQ(std::get<TemplateTextLayer>(drawnByBatch->layers[0]).Lines, QStringList{"QUORVEL"});
    EXPECT_GT(form->project().snapshot()->serial, drawnByBatch->serial);
    for (const char* name : {"a", "b"}) {
        const QString file = out + "/" + name + "_(new).mp4";
        ASSERT_TRUE(QFileInfo::exists(file)) << name;
        EXPECT_GE(videoFrames(probe(file)), 73) << name;
        EXPECT_GT(brightPixels(file), 100) << name;  // the white layer of the start, unblurred
    }

    // The preview draws the newest snapshot: all dark at the lowest lightness.
    preview->stop(true);
    form->project().setEffect(EffectBlur, 0);
    form->project().setEffect(EffectLightness, -255);
    preview->Play();
    EXPECT_TRUE(test::waitUntil([&] {
        const QImage shown = preview->shownPicture();
        return !shown.isNull() && qGray(shown.pixel(shown.width() / 2, shown.height() / 2)) < 16;
    }));
    preview->stop(true);
}

// The picture of frame number n of a file, as rgb24 bytes of width × height.
QImage frameOf(const QString& file, int n)
{
    const QByteArray png = runTool("ffmpeg", {"-v", "error", "-i", file, "-vf", QString("select=eq(n\\,%1)").arg(n),
                                              "-frames:v", "1", "-f", "image2pipe", "-c:v", "png", "-"});
    return QImage::fromData(png, "PNG");
}

bool reddish(QRgb c) { return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90; }
bool bluish(QRgb c) { return qBlue(c) > 180 && qRed(c) < 90 && qGreen(c) < 90; }
bool dark(QRgb c) { return qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80; }

TEST_F(BatchEndToEnd, AGifLayerKeyedInTheImageEditorMovesAndPlaysInTheOutput)
{
    // A 20 × 10 GIF in the gallery: red on the left, then blue on the right over it.
    const QString protection = world.programFolder() + "Example/Protection";
    ASSERT_TRUE(QDir().mkpath(protection));
    ASSERT_FALSE(test::makeGif(protection + "/01.gif").isEmpty());
    addFiles({clip("a.mp4", true, 2)});
    auto gallery = std::make_unique<Twatermark_browse>(
        GalleryFolders{world.programFolder() + "Example", world.userDataFolder()}, form.get());
    auto editor = std::make_unique<TADD_IMAGE_FORM>(editorContextOf(*form, form->fileList()), [&] { return gallery.get(); }, Settings(),
                                                    form.get());
    editor->show();
    auto pictureIn = [&] { return editor->opened() && !editor->source().busy(); };
    ASSERT_TRUE(test::waitUntil(pictureIn, 20000));

    // Choose the GIF and add it four times as large (both knobs to their right ends).
    QTimer::singleShot(0, gallery.get(), [&] {
        ASSERT_TRUE(test::waitUntil([&] { return gallery->SelectedPicture == 0; }));
        gallery->ok_BUTTON->click();
    });
    editor->YCLButton10->click();
    ASSERT_EQ(editor->PicturePath, protection + "/01.gif");
    editor->ADD_TEXT_BUTTON->click();
    ASSERT_EQ(form->layers().Count(), 1);
    {
        DragKnob* knob = editor->WIDTH_JD;
        const QPoint grip(knob->width() / 2, knob->height() / 2);
        QTest::mousePress(knob, Qt::LeftButton, {}, grip);
        const QPoint far = grip + QPoint(SizeKnobMax - knob->x(), 0);
        QMouseEvent move(QEvent::MouseMove, QPointF(far), knob->mapToGlobal(QPointF(far)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(knob, &move);
        QTest::mouseRelease(knob, Qt::LeftButton, {}, far);
    }
    // Keyed at 0 s at (10 %, 10 %), at 1.2 s at (60 %, 50 %).
    editor->IMAGE_x->setValue(10);
    editor->IMAGE_y->setValue(10);
    editor->ADD_KEY->click();
    editor->Min_BUTTON->click();  // seconds: 50 pixels a second
    QTest::mouseClick(editor->TimeLine, Qt::LeftButton, {}, QPoint(10 + 60, 46));
    ASSERT_TRUE(test::waitUntil(pictureIn));
    // The new key first, then the place: the selected key takes it (the layer's own record
    // follows the keys at every drawing).
    editor->ADD_KEY->click();
    editor->IMAGE_x->setValue(60);
    editor->IMAGE_y->setValue(50);
    editor->close();
    auto* layer = static_cast<TImageLayer*>(form->layers().At(0));
    ASSERT_EQ(layer->Keys.size(), 2u);
    EXPECT_EQ(layer->Keys[1].KeyTime, 1'200'000);
    EXPECT_EQ(layer->Keys[1].WidthPercent, 200);
    EXPECT_EQ(layer->Keys[1].X, 60);

    chooseMp4IntoOut(0);
    runBatch([this] { output->startButton->click(); });
    const QString file = out + "/a_(new).mp4";
    ASSERT_TRUE(QFileInfo::exists(file));

    // The picture is 80 × 40 in the 320 × 240 output: its left half red from frame 0 of the GIF,
    // its right half blue from frame 1 (a new GIF frame every 0.1 s).
    const QImage first = frameOf(file, 0), second = frameOf(file, 40), third = frameOf(file, 43);
    for (const QImage* f : {&first, &second, &third}) ASSERT_EQ(f->size(), QSize(320, 240));
    const QPoint keyA(32, 24), keyB(192, 120);
    const QPoint leftHalf(20, 20), rightHalf(60, 20);
    EXPECT_TRUE(reddish(first.pixel(keyA + leftHalf))) << "0 s: at the first key";
    EXPECT_TRUE(dark(first.pixel(keyA + rightHalf))) << "0 s: GIF frame 0 has no blue";
    EXPECT_TRUE(dark(first.pixel(keyB + leftHalf)));
    EXPECT_TRUE(reddish(second.pixel(keyB + leftHalf))) << "1.6 s: at the last key";
    EXPECT_TRUE(dark(second.pixel(keyB + rightHalf))) << "1.6 s: GIF frame 16, an even one";
    EXPECT_TRUE(dark(second.pixel(keyA + leftHalf)));
    EXPECT_TRUE(reddish(third.pixel(keyB + leftHalf)));
    EXPECT_TRUE(bluish(third.pixel(keyB + rightHalf))) << "1.72 s: GIF frame 17 adds the blue";
}

}  // namespace
}  // namespace qv
