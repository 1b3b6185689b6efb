// The image watermark editor on a small clip, with its gallery over a category folder made by
// each test, driven through its real widgets offscreen with the real engine.
#include "editors/ImageEditor.h"

#include "EditorFrameSupport.h"
#include "common/MediaFixtures.h"
#include "common/TestPictures.h"
#include "common/WaitUntil.h"
#include "core/Project.h"
#include "editors/EditorLayerList.h"
#include "editors/ImageEditorRules.h"
#include "editors/TextEditorRules.h"
#include "editors/WatermarkBrowse.h"
#include "layers/DefaultPicture.h"
#include "layers/LayerLimits.h"
#include "layers/LayerList.h"
#include "layers/TextLayer.h"
#include "platform/PromptService.h"
#include "output/TemplateMenu.h"
#include "widgets/DragKnob.h"
#include "widgets/PictureBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qv {
namespace {

// These match the s=320x240 of the clip below. The expected positions are percentages of these
// sizes.
constexpr int kClipWidth = 320, kClipHeight = 240;

std::string darkClip()
{
    // Two seconds of dark grey at 25 frames per second, encoded as H.264. SetUp treats an empty
    // path as the clip not having been made.
    return qvtest::fixture("image-editor-dark.mp4",
                           {"-f", "lavfi", "-i", "color=c=0x202020:s=320x240:r=25:d=2", "-c:v", "libx264",
                            "-pix_fmt", "yuv420p"});
}

// Each test gets its own temporary root holding program, data and fallback folders and an
// Example/Protection category. The gallery and editor are only built by make().
class ImageEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        clip = QString::fromStdString(darkClip());
        ASSERT_FALSE(clip.isEmpty()) << "ffmpeg makes the clip";
        engine = &test::realEngine();
        folders.programFolder = root.filePath("program/");
        folders.userDataFolder = root.filePath("data/");
        folders.fallbackFolder = root.filePath("fallback/");
        // Making Protection also makes Example, the folder the gallery is built over.
        for (const QString& f : {folders.programFolder, folders.userDataFolder, protection()}) QDir().mkpath(f);
    }
    void TearDown() override
    {
        // Both windows go before the fixture's members, the layer list and the temporary root
        // among them, are destroyed.
        editor.reset();
        gallery.reset();
    }

    QString protection() const { return root.filePath("Example/Protection"); }
    QString file(const QString& name) const { return root.filePath(name); }
    // Each call builds Settings for these folders afresh, so a value written here is what the next
    // editor reads.
    void setLogo(const QString& value) const { Settings(folders).setLogo(value); }
    QString logo() const { return Settings(folders).logo(); }

    void make()
    {
        gallery = std::make_unique<Twatermark_browse>(GalleryFolders{root.filePath("Example"), folders.userDataFolder});
        EditorContext context{layers, *engine, [this] { return clip; }, [] { return int64_t(2'000'000); },
                              [] { return false; }};
        // The editor reaches the gallery through a callback, so it uses whichever gallery exists
        // when asked.
        editor = std::make_unique<TADD_IMAGE_FORM>(context, [this] { return gallery.get(); }, Settings(folders));
    }
    // Shows the editor as an opening does and waits for the first picture of the clip.
    void open()
    {
        // An editor that already exists is reused, so a test that closes and reopens sees the same
        // object.
        if (!editor) make();
        editor->show();
        ASSERT_TRUE(test::waitUntil([&] { return editor->opened() && !editor->Display->picture().isNull(); }, 20000));
    }
    // The gallery button (or a double click on the picture box); inside the gallery, OK (or
    // Cancel) once it shows its first picture. Notes whether the preview played meanwhile.
    void choose(bool ok = true, bool doubleClickBox = false)
    {
        // While the gallery is open, this timer fires every 10 ms. For OK it waits until a picture
        // is selected, and it records whether preview playback was still running at that moment.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, gallery.get(), [&] {
            if (!gallery->isVisible() || (ok && gallery->SelectedPicture < 0)) return;
            poll.stop();
            playedWhileChoosing = editor->PLAY_Timer->isActive();
            (ok ? gallery->ok_BUTTON : gallery->cancel_button)->click();
        });
        poll.start(10);
        if (!doubleClickBox) {
            // The test goes on only once the click returns, with the gallery by then closed.
            editor->YCLButton10->click();
            return;
        }
        // A double click returns at once, so the wait that follows covers the gallery opening and
        // closing.
        QTest::mouseDClick(editor->PaintBox1, Qt::LeftButton, {}, QPoint(60, 60));
        ASSERT_TRUE(test::waitUntil([&] { return !poll.isActive() && !gallery->isVisible(); }));
    }
    TImageLayer* added()
    {
        editor->ADD_TEXT_BUTTON->click();
        // New layers go in at index 0, ahead of older ones, which is why the first added layer
        // later shows as row 1.
        return static_cast<TImageLayer*>(layers.At(0));
    }
    TImageLayer* selected() const { return static_cast<TImageLayer*>(layers.Selected()); }
    // A click on a layer list entry, as the user selects a layer.
    void selectEntry(int row)
    {
        // Each entry is kEntryHeight tall, and the 23-pixel offset lands inside the row's entry.
        QTest::mouseClick(editor->layer_list->viewport(), Qt::LeftButton, {},
                          QPoint(100, row * EditorFrame::kListEntryHeight + 23));
    }
    // Drags a knob by dx pixels with the mouse.
    static void dragKnob(DragKnob* knob, int dx) { test::FrameWindow::dragKnob(knob, knob->x() + dx); }

    QTemporaryDir root;
    AppFolders folders;
    LayerList layers;
    IEngine* engine = nullptr;
    QString clip;
    std::unique_ptr<Twatermark_browse> gallery;
    std::unique_ptr<TADD_IMAGE_FORM> editor;
    bool playedWhileChoosing = false;
};

// Choosing nothing gives the built-in picture and no path.
TEST_F(ImageEditor, WithoutAChoiceAddShowsTheBuiltInPicture)
{
    open();
    EXPECT_EQ(editor->PicturePath, "");
    EXPECT_EQ(editor->CurrentPicture.bytes, DefaultPicture().bytes);
    EXPECT_FALSE(editor->KEEPLOOP->isEnabled());
    EXPECT_EQ(editor->windowTitle(), "Image Watermark");
    EXPECT_EQ(editor->objectName(), "TADD_IMAGE_FORM");

    TImageLayer* layer = added();
    ASSERT_EQ(layers.Count(), 1);
    EXPECT_EQ(layers.SelectedLayer, 0);
    EXPECT_EQ(layer->Kind, KindImage);
    EXPECT_EQ(layer->FileName, "");
    EXPECT_EQ(layer->Picture.width, DefaultPictureWidth);
    EXPECT_EQ(layer->Picture.height, DefaultPictureHeight);
    EXPECT_TRUE(layer->KeepLooping);
    const TMyImage_LAYER& s = layer->Settings;
    // The start is 40 % plus an offset that the test only bounds to 0–19 on each axis.
    EXPECT_GE(s.X, 40);
    EXPECT_LE(s.X, 59);
    EXPECT_GE(s.Y, 40);
    EXPECT_LE(s.Y, 59);
    EXPECT_EQ(s.WidthPercent, 100);
    EXPECT_EQ(s.Opacity, 255);
    // Drawn into the preview: the record knows where.
    EXPECT_EQ(s.DrawnWidth, DefaultPictureWidth);
    // X is a percentage of the clip's width, so the drawn left edge is that share of 320, rounded.
    EXPECT_EQ(s.Bounds.Left, int(std::nearbyint(kClipWidth * s.X / 100)));
    // Adding the layer is a single undo step.
    EXPECT_EQ(editor->undoStack().count(), 1);
}

TEST_F(ImageEditor, TheLogoIsReadWhenItIsARegularPictureFile)
{
    ASSERT_TRUE(test::writePng(file("logo.png"), Qt::red, {40, 20}));
    QFile text(file("note.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    // A pipe would keep a reader waiting for a writer that never comes.
    ASSERT_EQ(::mkfifo(file("pipe.png").toLocal8Bit().constData(), 0600), 0);
    struct Case {
        QString logo;
        int pictureWidth;
    };
    const Case cases[] = {{file("logo.png"), 40},
                          {file("note.png"), DefaultPictureWidth},
                          {file("missing.png"), DefaultPictureWidth},
                          {file("pipe.png"), DefaultPictureWidth},
                          {root.path(), DefaultPictureWidth}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logo.toStdString());
        // Clearing the list keeps each case's added layer at index 0, so the opening has no older
        // layer to select.
        layers.Clear();
        setLogo(c.logo);
        // A new editor for each case, so the constructor reads the logo setting again.
        make();
        EXPECT_EQ(editor->PicturePath, c.logo);
        EXPECT_EQ(editor->CurrentPicture.width, c.pictureWidth);
        EXPECT_EQ(logo(), c.logo) << "the setting is left as it was";
        open();
        TImageLayer* layer = added();
        EXPECT_EQ(layer->Picture.width, c.pictureWidth) << "Add reads the file (or does not) the same way";
        // A file name is kept only when the file was read, which here means the 40-wide picture.
        EXPECT_EQ(layer->FileName, c.pictureWidth == 40 ? c.logo : QString()) << "the built-in picture";
        editor->close();
    }
}

TEST_F(ImageEditor, KeepLoopingFollowsTheChosenPictureNotTheSelectedLayer)
{
    // The GIF is the only picture in Protection, so it is the gallery's first.
    ASSERT_FALSE(test::makeGif(protection() + "/01.gif").isEmpty());
    ASSERT_TRUE(test::writePng(file("still.png"), Qt::green, {30, 30}));
    // A GIF layer already there (as a template leaves one), not looping.
    auto* gifLayer = new TImageLayer(DefaultPicture(), protection() + "/01.gif", DefaultMask());
    gifLayer->Settings = newImageLayerSettings(0, 0);
    gifLayer->KeepLooping = false;
    layers.Add(gifLayer);
    setLogo(file("still.png"));
    make();
    EXPECT_FALSE(editor->CurrentAnimated);
    open();
    // Opening selected the GIF layer: its picture and check mark show, the box stays disabled.
    ASSERT_EQ(selected(), gifLayer);
    // Width 20 is not the built-in picture's width, so the opening showed the layer's named file.
    EXPECT_EQ(editor->CurrentPicture.width, 20);
    EXPECT_FALSE(editor->KEEPLOOP->isChecked());
    EXPECT_FALSE(editor->KEEPLOOP->isEnabled()) << "a still picture was chosen";

    // The next Add reads the chosen file, not the picture shown.
    TImageLayer* stillLayer = added();
    // Add reads the chosen still picture, 30 wide, whatever picture is shown.
    EXPECT_EQ(stillLayer->Picture.width, 30);
    // A new layer starts with looping on.
    EXPECT_TRUE(editor->KEEPLOOP->isChecked());
    EXPECT_FALSE(editor->KEEPLOOP->isEnabled());

    choose();  // the gallery's first picture: the GIF
    EXPECT_EQ(editor->PicturePath, protection() + "/01.gif");
    EXPECT_EQ(logo(), protection() + "/01.gif") << "written once it was read";
    EXPECT_TRUE(editor->KEEPLOOP->isEnabled()) << "an animated picture";
    EXPECT_TRUE(stillLayer->Animated) << "the selected layer took it";

    // Row 1 is the GIF layer, since the added layer took row 0.
    selectEntry(1);
    EXPECT_EQ(selected(), gifLayer);
    // The check shows this layer's own setting. The box stays enabled because the chosen picture
    // is animated.
    EXPECT_FALSE(editor->KEEPLOOP->isChecked());
    EXPECT_TRUE(editor->KEEPLOOP->isEnabled());
}

TEST_F(ImageEditor, ChoosingGivesTheSelectedLayerThePictureAndCancelKeepsThePath)
{
    ASSERT_TRUE(test::writePng(protection() + "/01.png", Qt::blue, {64, 32}));
    open();
    TImageLayer* layer = added();
    ASSERT_EQ(layer->Picture.width, DefaultPictureWidth);
    // AutoSize is set before choosing, so the ratios come from the new picture: 64/320 and 32/240.
    editor->AutoSizeCheck->setChecked(true);
    // A double click on the picture box, while the preview plays: paused meanwhile, then on.
    editor->Play_Button->click();
    choose(true, true);
    EXPECT_FALSE(playedWhileChoosing);
    EXPECT_TRUE(editor->PLAY_Timer->isActive());
    // Playback stops before the remaining checks.
    editor->Pause_Button->click();
    EXPECT_EQ(layer->FileName, protection() + "/01.png");
    EXPECT_EQ(layer->Picture.width, 64);
    EXPECT_EQ(layer->Settings.DrawnWidth, 64);
    EXPECT_EQ(layer->Settings.DrawnHeight, 32);
    EXPECT_TRUE(layer->Settings.AutoSize);
    EXPECT_DOUBLE_EQ(layer->Settings.AutoWidthRatio, 64.0 / kClipWidth);
    EXPECT_DOUBLE_EQ(layer->Settings.AutoHeightRatio, 32.0 / kClipHeight);

    // Undo gives the layer its built-in picture back.
    editor->undoStack().undo();
    EXPECT_EQ(selected()->FileName, "");
    EXPECT_EQ(selected()->Picture.width, DefaultPictureWidth);
    editor->undoStack().redo();
    EXPECT_EQ(selected()->FileName, protection() + "/01.png");

    // Cancel keeps the path.
    const QString before = editor->PicturePath;
    choose(false);
    EXPECT_EQ(editor->PicturePath, before);
}

TEST_F(ImageEditor, AChosenPictureGoneSinceLeavesTheSelectedLayerAsItWas)
{
    ASSERT_TRUE(test::writePng(file("a.png"), Qt::blue, {64, 32}));
    ASSERT_TRUE(test::writePng(file("b.png"), Qt::red, {10, 10}));
    auto* layer = new TImageLayer(DefaultPicture(), file("a.png"), DefaultMask());
    layer->Settings = newImageLayerSettings(0, 0);
    layers.Add(layer);
    setLogo(file("b.png"));
    open();
    ASSERT_EQ(selected(), layer);
    // The file goes after the opening, so PicturePath still names it.
    ASSERT_TRUE(QFile::remove(file("b.png")));
    const int steps = editor->undoStack().count();
    choose(false);  // Cancel: the chosen path stays, and no longer reads
    EXPECT_EQ(editor->PicturePath, file("b.png"));
    EXPECT_EQ(layer->FileName, file("a.png")) << "a layer never names a picture it cannot show";
    EXPECT_EQ(layer->Picture.width, 64);
    // Nothing readable was chosen, so no undo step was added.
    EXPECT_EQ(editor->undoStack().count(), steps);
}

TEST_F(ImageEditor, PresetsPutAFrameWidePictureAtTheLeftEdge)
{
    ASSERT_TRUE(test::writePng(file("band.png"), Qt::yellow, {kClipWidth, 40}));
    setLogo(file("band.png"));
    open();
    TImageLayer* layer = added();
    ASSERT_EQ(layer->Settings.DrawnWidth, kClipWidth);
    struct Case {
        int button;
        double x, y;
    };
    // Buttons count row by row from the top left: 1–3 top, 5 in the middle, 7 and 9 at the bottom.
    // Left and top leave 5 %, while centre and right give 0 for a picture as wide as the frame.
    const Case cases[] = {
        {1, 5, 5},
        {2, 0, 5},
        {3, 0, 5},
        {5, 0, 42},   // (120 − 20) / 240 = 41.7 %
        {9, 0, 83},   // 200 / 240 = 83.3 %
        {7, 5, 83},
    };
    for (const Case& c : cases) {
        editor->YCLButton[c.button - 1]->click();
        EXPECT_EQ(layer->Settings.X, c.x) << c.button;
        EXPECT_EQ(layer->Settings.Y, c.y) << c.button;
        EXPECT_EQ(editor->IMAGE_x->value(), c.x) << c.button;
    }
}

TEST_F(ImageEditor, TheLockMovesBothSizeKnobsByTheSamePixels)
{
    open();
    TImageLayer* layer = added();
    // The record is changed directly. Clearing the selection and clicking again makes the editor
    // reload the knobs from it.
    layer->Settings.HeightPercent = 50;
    selectEntry(0);
    editor->layer_list->setCurrentRow(-1);
    selectEntry(0);
    ASSERT_EQ(editor->HEIGHT_JD->x(), sizeKnobFromPercent(50));
    struct Case {
        bool locked;
        int widthAfter, heightAfter;
    };
    // Five pixels right: 100 % → 124 %; with the lock 124 % → 148 % and the height knob five
    // pixels on from 50 %'s place (679, 48 %) to 684, 71 %.
    for (const Case c : {Case{false, 124, 50}, Case{true, 148, 71}}) {
        editor->SIZE_LOCK->setChecked(c.locked);
        const int heightKnob = editor->HEIGHT_JD->x();
        dragKnob(editor->WIDTH_JD, 5);
        EXPECT_EQ(editor->HEIGHT_JD->x(), heightKnob + (c.locked ? 5 : 0));
        EXPECT_EQ(layer->Settings.WidthPercent, c.widthAfter) << c.locked;
        EXPECT_EQ(layer->Settings.HeightPercent, c.heightAfter) << c.locked;
        EXPECT_EQ(editor->Label15->text(), QString::number(c.widthAfter));
        EXPECT_EQ(editor->Label18->text(), QString::number(c.heightAfter));
    }
    // One drag, one step.
    const int steps = editor->undoStack().count();
    dragKnob(editor->HEIGHT_JD, -3);
    EXPECT_EQ(editor->undoStack().count(), steps + 1);
    editor->undoStack().undo();
    // The undo reverts only the −3 drag, back to the 71 % set by the locked drag.
    EXPECT_EQ(selected()->Settings.HeightPercent, 71);

    // The key under the cursor takes the sizes too.
    editor->ADD_KEY->click();
    ASSERT_EQ(selected()->Settings.SelectedKey, 0);
    // After this drag the width knob sits at 699, so neither size is still 148 %, and the key
    // takes the same values as the record.
    dragKnob(editor->WIDTH_JD, -1);
    EXPECT_EQ(selected()->Keys[0].WidthPercent, selected()->Settings.WidthPercent);
    EXPECT_EQ(selected()->Keys[0].HeightPercent, selected()->Settings.HeightPercent);
    EXPECT_NE(selected()->Keys[0].WidthPercent, 148);
}

TEST_F(ImageEditor, EachOpeningStartsItsKnobsOver)
{
    open();
    added();
    // The width knob moves from 690 to 684, and the tile-gap knob moves 20 pixels.
    dragKnob(editor->WIDTH_JD, -6);
    dragKnob(editor->TITLE_JD, 20);
    ASSERT_NE(editor->Label15->text(), "100");
    ASSERT_NE(editor->Label9->text(), "0");
    editor->SpeedButton2->click();  // the layer deleted: nothing to show at the next opening
    ASSERT_EQ(layers.Count(), 0);
    editor->close();
    // The editor is reused here, so the knobs are reset by the opening itself.
    open();
    EXPECT_EQ(editor->WIDTH_JD->x(), SizeKnobStart);
    EXPECT_EQ(editor->HEIGHT_JD->x(), SizeKnobStart);
    EXPECT_EQ(editor->Label15->text(), "100");
    EXPECT_EQ(editor->Label18->text(), "100");
    EXPECT_EQ(editor->TITLE_JD->x(), kTileKnobMin);
    EXPECT_EQ(editor->Label9->text(), "0");
}

TEST_F(ImageEditor, AutoSizeDisablesTheHeightKnobAndTakesTheRatiosOfTheDrawnSize)
{
    open();
    TImageLayer* layer = added();
    editor->AutoSizeCheck->click();
    EXPECT_FALSE(editor->HEIGHT_JD->isEnabled());
    EXPECT_TRUE(layer->Settings.AutoSize);
    EXPECT_DOUBLE_EQ(layer->Settings.AutoWidthRatio, double(DefaultPictureWidth) / kClipWidth);
    // Resizing with AutoSize on takes the ratios of the new size.
    editor->SIZE_LOCK->setChecked(false);
    // 690 − 11 = 679, ten steps from the left end, and 10 · 4.76 rounds to 48.
    dragKnob(editor->WIDTH_JD, -11);  // 100 % → 48 %
    ASSERT_EQ(layer->Settings.WidthPercent, 48);
    EXPECT_TRUE(layer->Settings.AutoSize);
    // The ratio uses the drawn width rounded to whole pixels: 0.48 · DefaultPictureWidth over 320.
    EXPECT_DOUBLE_EQ(layer->Settings.AutoWidthRatio, std::nearbyint(0.48 * DefaultPictureWidth) / kClipWidth);
    editor->AutoSizeCheck->click();
    EXPECT_TRUE(editor->HEIGHT_JD->isEnabled());
    EXPECT_FALSE(layer->Settings.AutoSize);
}

TEST_F(ImageEditor, EveryOwnControlIsOneUndoStepOnTheSelectedLayer)
{
    ASSERT_FALSE(test::makeGif(file("moving.gif")).isEmpty());
    setLogo(file("moving.gif"));  // "Keep looping." is for animated pictures
    open();
    TImageLayer* layer = added();
    struct Case {
        const char* what;
        std::function<void()> act;
        std::function<bool(const TImageLayer&)> changed;
    };
    const Case cases[] = {
        {"blend", [&] { editor->Effect_box->setCurrentIndex(3); },
         [](const TImageLayer& l) { return l.Settings.BlendMode == 3; }},
        {"tile", [&] { editor->TITLE_box->setCurrentIndex(1); }, [](const TImageLayer& l) { return l.Settings.Tile; }},
        {"tile gap", [&] { dragKnob(editor->TITLE_JD, 36); },
         [](const TImageLayer& l) { return l.Settings.TileGap == 50; }},
        {"keep looping", [&] { editor->KEEPLOOP->click(); }, [](const TImageLayer& l) { return !l.KeepLooping; }},
        {"x typed", [&] {
             editor->IMAGE_x->selectAll();
             QTest::keyClicks(editor->IMAGE_x, "12.5");
             QTest::keyClick(editor->IMAGE_x, Qt::Key_Return);  // taken, and nothing closes
         },
         [](const TImageLayer& l) { return l.Settings.X == 12.5; }},
        {"preset", [&] { editor->YCLButton[0]->click(); },
         [](const TImageLayer& l) { return l.Settings.X == 5 && l.Settings.Y == 5; }},
    };
    // Each control must add exactly one step, which undo reverts and redo restores. The editor
    // must still be shown, so Return in the spin box closed nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int steps = editor->undoStack().count();
        c.act();
        ASSERT_TRUE(c.changed(*selected()));
        EXPECT_EQ(editor->undoStack().count(), steps + 1);
        editor->undoStack().undo();
        EXPECT_FALSE(c.changed(*selected()));
        editor->undoStack().redo();
        EXPECT_TRUE(c.changed(*selected()));
        EXPECT_TRUE(editor->isVisible());
    }
    (void)layer;
}

// Tile goes on only while the template's tiled layers, text layers included, stay within the
// budget; past it the user is told why and the box shows what the layer is.
TEST_F(ImageEditor, TileIsRefusedPastTheTiledLayersATemplateHolds)
{
    // The weights alone make a tiled text layer plus a tiled picture, or two tiled pictures,
    // exceed the budget.
    static_assert(limits::TiledTextWeight + limits::TiledPictureWeight > limits::TiledLayerBudget &&
                  2 * limits::TiledPictureWeight > limits::TiledLayerBudget);
    // Collects the prompts the editor shows, so the test can count and read them.
    FakePromptService prompts;
    auto* text = new TTextLayer({QStringLiteral("tiled")});
    text->Settings.Tile = true;
    layers.Add(text);
    open();
    TImageLayer* first = added();
    editor->TITLE_box->setCurrentIndex(1);
    EXPECT_FALSE(first->Settings.Tile);
    // The refusal puts the box back to untiled.
    EXPECT_EQ(editor->TITLE_box->currentIndex(), 0);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_TRUE(prompts.shown[0].text.contains(QStringLiteral("as many tiled layers as a template can take")))
        << prompts.shown[0].text.toStdString();

    // With the text layer untiled, the first picture fits the budget, and no new prompt is shown.
    text->Settings.Tile = false;
    editor->TITLE_box->setCurrentIndex(1);
    EXPECT_TRUE(first->Settings.Tile);
    EXPECT_EQ(prompts.shown.size(), 1u);

    // With the first picture tiled, a second tiled picture is over the budget again.
    TImageLayer* second = added();
    editor->TITLE_box->setCurrentIndex(1);
    EXPECT_FALSE(second->Settings.Tile);
    EXPECT_EQ(prompts.shown.size(), 2u);
}

TEST_F(ImageEditor, DraggingMovesThePictureAndShiftKeepsToOneAxis)
{
    open();
    TImageLayer* layer = added();
    // 25 % of 320 × 240 puts the picture's top left at 80, 60.
    editor->IMAGE_x->setValue(25);
    editor->IMAGE_y->setValue(25);
    const TRect b = layer->Settings.Bounds;  // drawn there: 80, 60 and 159 × 158
    ASSERT_EQ(b.Left, 80);
    ASSERT_EQ(b.Top, 60);
    // From the middle of the picture, by frame pixels, in two moves.
    auto drag = [&](QPoint by, Qt::KeyboardModifiers modifiers) {
        const TRect r = selected()->Settings.Bounds;
        const QPoint from((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        QTest::mousePress(editor->Display, Qt::LeftButton, modifiers, editor->Display->pictureToBox(from));
        // The moves are built by hand so they carry the held left button, which QTest::mouseMove
        // does not send.
        for (const QPoint to : {from + by / 2, from + by}) {
            const QPoint at = editor->Display->pictureToBox(to);
            QMouseEvent move(QEvent::MouseMove, QPointF(at), editor->Display->mapToGlobal(QPointF(at)), Qt::NoButton,
                             Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(editor->Display, &move);
        }
        QTest::mouseRelease(editor->Display, Qt::LeftButton, modifiers, editor->Display->pictureToBox(from + by));
    };
    // Over the picture the pointer says it can be moved.
    QTest::mouseMove(editor->Display, editor->Display->pictureToBox(QPoint(150, 100)));
    EXPECT_EQ(editor->Display->cursor().shape(), Qt::SizeAllCursor);
    QTest::mouseMove(editor->Display, editor->Display->pictureToBox(QPoint(20, 20)));
    EXPECT_EQ(editor->Display->cursor().shape(), Qt::ArrowCursor);
    const double y0 = layer->Settings.Y;
    // With Shift held, the drag keeps only the larger motion, 40 across against 6 down.
    drag({40, 6}, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(selected()->Settings.X, 120.0 / kClipWidth * 100);  // 80 px + 40
    EXPECT_EQ(selected()->Settings.Y, y0) << "mostly right: only across";
    EXPECT_NEAR(editor->IMAGE_x->value(), selected()->Settings.X, 0.005);

    // Without Shift, both axes move: 120 − 10 = 110 and 60 + 20 = 80.
    drag({-10, 20}, {});
    EXPECT_DOUBLE_EQ(selected()->Settings.X, 110.0 / kClipWidth * 100);
    EXPECT_DOUBLE_EQ(selected()->Settings.Y, 80.0 / kClipHeight * 100);

    // The arrow keys on the preview move it too: Shift by ten pixels; one undo step each.
    const int steps = editor->undoStack().count();
    QTest::keyClick(editor->Display, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(editor->Display, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(selected()->Settings.X, 120.0 / kClipWidth * 100);
    EXPECT_DOUBLE_EQ(selected()->Settings.Y, 79.0 / kClipHeight * 100);
    EXPECT_EQ(editor->undoStack().count(), steps + 2);

    // A tiled layer cannot be picked: the drag moves nothing.
    editor->TITLE_box->setCurrentIndex(1);
    const double x2 = selected()->Settings.X;
    drag({30, 0}, {});
    EXPECT_EQ(selected()->Settings.X, x2);
}

TEST_F(ImageEditor, AnEditorMadeLayerSurvivesSaveAndLoadTemplate)
{
    ASSERT_FALSE(test::makeGif(file("moving.gif")).isEmpty());
    setLogo(file("moving.gif"));
    open();
    TImageLayer* layer = added();
    editor->Effect_box->setCurrentIndex(4);
    editor->KEEPLOOP->click();
    editor->ADD_KEY->click();
    ASSERT_EQ(layer->Keys.size(), 1u);
    const TMyImage_LAYER settings = layer->Settings;
    // A second layer made after the chosen picture went away shows the built-in one.
    ASSERT_TRUE(QFile::rename(file("moving.gif"), file("kept.gif")));
    added();
    ASSERT_TRUE(QFile::rename(file("kept.gif"), file("moving.gif")));

    Project project;
    QString error;
    ASSERT_TRUE(saveProgramTemplate(file("t.json"), {layers, project}, error)) << error.toStdString();
    LayerList loaded;
    ASSERT_TRUE(loadProgramTemplate(file("t.json"), {loaded, project}, error)) << error.toStdString();
    ASSERT_EQ(loaded.Count(), 2);
    // Index 0 is the second layer, since newer layers go first.
    EXPECT_EQ(static_cast<TImageLayer*>(loaded.At(0))->Picture.bytes, DefaultPicture().bytes);
    auto* back = static_cast<TImageLayer*>(loaded.At(1));
    EXPECT_EQ(back->Kind, KindImage);
    EXPECT_EQ(back->FileName, file("moving.gif"));
    EXPECT_TRUE(back->Animated);
    EXPECT_FALSE(back->KeepLooping);
    EXPECT_EQ(back->Settings.X, settings.X);
    EXPECT_EQ(back->Settings.BlendMode, 4);
    ASSERT_EQ(back->Keys.size(), 1u);
    EXPECT_EQ(back->Keys[0].X, settings.X);
}

}  // namespace
}  // namespace qv
