/*
 * Checks the effect window: the mapping between effect values and knob positions, its named
 * controls, and how the source and effect pictures follow knob drags, play ticks, seeks, resets,
 * OK and Cancel. EffectWindow hands a queue engine two scripted decoders, a small white texture
 * and a clip whose frame n is grey 10 * n, and builds the window over them and a Project. The
 * project holds the live effect values: the window writes each change there and Cancel puts back
 * the old ones. Pictures are drawn on the preview source's thread, so checks wait until the source
 * is idle, then read the blue value of the top-left pixel as the grey level.
 */
#include "common/DecoderQueueEngine.h"
#include "common/WaitUntil.h"
#include "core/Project.h"
#include "core/EffectTestSupport.h"
#include "output/EffectForm.h"
#include "platform/PromptService.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>

namespace qv {
namespace {

using test::FakeDecoder;

using FakeEngine = test::DecoderQueueEngine;

// A window over a texture of white frames and a preview file of 64 x 48 pictures, 25 a second
// (100 frames: 4 s), whose frame n is grey 10 * n. The file's decoder is the preview source's,
// used on its thread: the test reads it only while the source is idle.
struct EffectWindow {
    explicit EffectWindow(int frames = 100)
    {
        // The texture's decoder is queued ahead of the clip's; the missing-texture case below
        // shows a failing first decoder being reported as the missing texture.
        auto texture = std::make_unique<FakeDecoder>(16, 12, 10);
        texture->paint = [](int, int, int, uint8_t* p) { p[0] = p[1] = p[2] = 255; };
        engine.decoders.push_back(std::move(texture));
        auto clip = std::make_unique<FakeDecoder>(64, 48, frames);
        // The raw pointer is kept before ownership moves to the engine, so checks can read the
        // loaded name, seeks and decode calls and set failures on the clip.
        file = clip.get();
        engine.decoders.push_back(std::move(clip));
        form = std::make_unique<Teffect_form>(engine, project, nullptr, "Data/OldFilm.Dat");
        form->setPreviewFile(QStringLiteral("clip.mp4"));
    }
    // Showing waits for the first picture.
    void show() { form->show(); }
    // Every picture asked for has arrived (or was dropped for a newer one that has).
    bool settled() { return test::waitUntil([this] { return !form->previewSource().busy(); }); }
    template <class T = QWidget>
    T* child(const char* name) { return form->findChild<T*>(QString::fromLatin1(name)); }

    // Drags a knob so that its left edge ends at left.
    static void drag(DragKnob* knob, int left)
    {
        // Presses at (4, 4) inside the knob and moves by left minus the knob's x, so its left edge
        // should end at left; for example a knob at 316 dragged to 400 moves 84 pixels, and the
        // window may clamp the result.
        const QPoint start(4, 4);
        QTest::mousePress(knob, Qt::LeftButton, {}, start);
        QTest::mouseMove(knob, start + QPoint(left - knob->x(), 0));
        QTest::mouseRelease(knob, Qt::LeftButton, {}, start + QPoint(left - knob->x(), 0));
    }
    void setValues(void (*change)(EffectSettings&))
    {
        // Changes go through the project rather than the window, so a change made before show is
        // what the window reads on activation.
        EffectSettings s = project.effects();
        change(s);
        project.setEffects(s);
    }

    FakePromptService prompts;
    FakeEngine engine;
    Project project;
    FakeDecoder* file = nullptr;
    std::unique_ptr<Teffect_form> form;
};

// Frames are grey, so the blue value of pixel (0, 0) is the frame's grey level.
int leftGrey(Teffect_form& form) { return qBlue(form.sourcePicture->picture().pixel(0, 0)); }
int rightGrey(Teffect_form& form) { return qBlue(form.effectPicture->picture().pixel(0, 0)); }

TEST(EffectKnob, ValueFromKnobAndKnobFromValue)
{
    struct Case {
        int kind, value, knob;
    };
    // Both directions agree on these.
    const std::vector<Case> twoWay = {
        {EffectLightness, -255, 108}, {EffectLightness, 0, 316},  {EffectContrast, 255, 524},
        {EffectSaturation, 1, 317},   {EffectMosaic, 0, 108},     {EffectMosaic, 100, 523},
        {EffectBlur, 5, 316},         {EffectOldFilm, 10, 523},   {EffectNoise, 128, 316},
    };
    // Each pair must hold both ways: the value gives that knob position and the position reads
    // back as that value.
    for (const Case& c : twoWay) {
        EXPECT_EQ(knobFromEffectValue(c.kind, c.value), c.knob) << c.kind << " value " << c.value;
        EXPECT_EQ(effectValueFromKnob(c.kind, c.knob), c.value) << c.kind << " knob " << c.knob;
    }
    // Halves go to the even neighbour; 415 against 416 shows at the ends.
    const std::vector<Case> fromValue = {{EffectBlur, 3, 232}, {EffectSharpen, 1, 150},
                                         {EffectNoise, 255, 523}, {EffectMosaic, 50, 316}};
    // Noise 255 is drawn at 523, yet 523 reads back as 254 and only 524 gives 255, so these pairs
    // are checked in one direction only.
    for (const Case& c : fromValue) EXPECT_EQ(knobFromEffectValue(c.kind, c.value), c.knob) << c.kind;
    const std::vector<Case> fromKnob = {{EffectNoise, 254, 523}, {EffectNoise, 255, 524},
                                        {EffectBlur, 0, 128},    {EffectBlur, 1, 129},
                                        {EffectEmboss, 10, 524}, {EffectMosaic, 100, 524}};
    for (const Case& c : fromKnob) EXPECT_EQ(effectValueFromKnob(c.kind, c.knob), c.value) << c.kind;
}

TEST(EffectForm, HasItsNamedControls)
{
    EffectWindow w;
    EXPECT_EQ(w.form->windowTitle(), "Effect");
    EXPECT_EQ(w.form->size(), QSize(644, 443));
    const std::pair<const char*, QObject*> named[] = {
        {"Image32", w.form->sourcePicture},    {"Image", w.form->effectPicture},
        {"Play_Button", w.form->playButton},   {"Pause_Button", w.form->pauseButton},
        {"Stop_Button", w.form->stopButton},   {"JD_Button", w.form->positionKnob},
        {"JD_WIDTH", w.form->positionBar},     {"EJD_BUTTON", w.form->valueKnob},
        {"Label1", w.form->valueLabel},        {"Image_sp1", w.form->mirrorOff},
        {"Image_sp2", w.form->mirrorOn},       {"Image_cz1", w.form->upsideDownOff},
        {"Image_cz2", w.form->upsideDownOn},   {"RESET_BUTTON", w.form->resetButton},
        {"RESETALL_BUTTON", w.form->resetAllButton}, {"OK_BUTTON", w.form->okButton},
        {"CANCEL_BUTTON", w.form->cancelButton}, {"PLAY_Timer", w.form->playTimer},
        {"Timer2", w.form->openErrorTimer}};
    // Each control must be found under its object name, so lookups by name reach the same widgets
    // as the members.
    for (auto [name, member] : named) EXPECT_EQ(w.form->findChild<QObject*>(name), member) << name;
    EXPECT_EQ(w.child<QTimer>("PLAY_Timer")->interval(), 30);
    EXPECT_EQ(w.child<QTimer>("Timer2")->interval(), 500);
    // Nine effect buttons, each with a Tag property equal to its index, which is also its effect
    // kind.
    for (int i = 0; i < 9; ++i) {
        auto* b = w.child<QPushButton>(qPrintable(QStringLiteral("YCLButton%1").arg(i)));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b, w.form->effectButtons[i]);
        EXPECT_EQ(b->property("Tag").toInt(), i);
    }
    EXPECT_TRUE(w.prompts.shown.empty());
}

TEST(EffectForm, ActivationShowsTheFirstFrameBeforeAndAfter)
{
    EffectWindow w;
    w.setValues([](EffectSettings& s) {
        s.Lightness = -255;
        s.Blur = 4;
    });
    w.show();
    EXPECT_EQ(w.file->loadedName, "clip.mp4");
    // Frame 0 of the clip is grey 0 on the left.
    EXPECT_EQ(leftGrey(*w.form), 0);
    ASSERT_FALSE(w.form->effectPicture->picture().isNull());
    EXPECT_EQ(w.form->effectPicture->picture().size(), QSize(64, 48));
    EXPECT_EQ(w.form->currentEffect(), int(EffectLightness));
    EXPECT_FALSE(w.form->effectButtons[0]->isEnabled());
    EXPECT_TRUE(w.form->effectButtons[8]->isEnabled());
    // Lightness -255 sits at the knob's left end, 108, and is the effect shown first.
    EXPECT_EQ(w.form->valueKnob->x(), 108);
    EXPECT_EQ(w.form->valueLabel->text(), "-255");
    EXPECT_EQ(w.form->positionKnob->x(), 38);
    EXPECT_TRUE(w.form->playButton->isVisible());
    EXPECT_FALSE(w.form->pauseButton->isVisible());
}

TEST(EffectForm, EffectButtonsAndValueKnob)
{
    EffectWindow w;
    w.setValues([](EffectSettings& s) { s.Noise = 255; });
    w.show();
    w.form->effectButtons[EffectNoise]->click();
    EXPECT_EQ(w.form->currentEffect(), int(EffectNoise));
    EXPECT_FALSE(w.form->effectButtons[EffectNoise]->isEnabled());
    EXPECT_TRUE(w.form->effectButtons[EffectLightness]->isEnabled());
    // The stored Noise 255 puts the knob at 523, as in the value-to-knob table.
    EXPECT_EQ(w.form->valueKnob->x(), 523);
    EXPECT_EQ(w.form->valueLabel->text(), "255");

    struct Case {
        int kind, left, value;
    };
    const std::vector<Case> drags = {
        {EffectContrast, 900, 255}, {EffectContrast, 0, -255}, {EffectSaturation, 317, 1},
        {EffectMosaic, 316, 50},    {EffectSharpen, 129, 1},   {EffectNoise, 523, 254}};
    for (const Case& c : drags) {
        w.form->effectButtons[c.kind]->click();
        EffectWindow::drag(w.form->valueKnob, c.left);
        // A drag past either end is held inside 108 to 524: Contrast dragged to 900 ends at 524
        // and reads 255, to 0 ends at 108 and reads -255.
        EXPECT_EQ(w.form->valueKnob->x(), std::clamp(c.left, 108, 524)) << c.kind;
        EXPECT_EQ(effectValue(w.form->settings(), c.kind), c.value) << c.kind;
        // The window writes each value straight into the project, not only into its own copy.
        EXPECT_EQ(effectValue(w.project.effects(), c.kind), c.value) << c.kind;
        EXPECT_EQ(w.form->valueLabel->text(), QString::number(c.value));
    }
}

// The right picture follows the values: each change is drawn on the preview's thread and
// arrives as the current picture through the new values.
TEST(EffectForm, TheRightPictureShowsTheNewValues)
{
    EffectWindow w;
    w.show();
    // 100 knob steps of 7018 µs is 701800 µs, and the first frame at or after it is frame 18 at
    // 720000 µs, grey 180.
    EffectWindow::drag(w.form->positionKnob, 138);  // frame 18: grey 180
    ASSERT_TRUE(w.settled());
    EXPECT_EQ(rightGrey(*w.form), 180);
    struct Case {
        int left, grey;
    } cases[] = {{316 + 82, 180 + 75 * 101 / 256}, {316, 180}, {108, 180 - 180 * 255 / 256}};
    for (const Case& c : cases) {
        EffectWindow::drag(w.form->valueKnob, c.left);
        ASSERT_TRUE(w.settled());
        EXPECT_EQ(leftGrey(*w.form), 180) << c.left;
        EXPECT_EQ(rightGrey(*w.form), c.grey) << c.left;
    }
}

// A value changed while a seek is still on its way does not cancel the seek: the pictures
// end at the knob's time, through the new values.
TEST(EffectForm, AValueChangedDuringASeekKeepsTheSeek)
{
    EffectWindow w;
    w.show();
    // Twenty rounds each drag the position knob and then the value knob before the picture
    // arrives, so any round that lost its seek would show the wrong frame.
    for (int round = 0; round < 20; ++round) {
        const int frame = 5 + round;
        // For frame 5: 38 + 200000 / 7018 = 66, and 28 steps of 7018 µs is 196504 µs, whose first
        // frame at or after it is frame 5.
        EffectWindow::drag(w.form->positionKnob, 38 + frame * 40000 / 7018);
        EffectWindow::drag(w.form->valueKnob, round % 2 ? 108 : 316);  // Lightness -255 or 0
        ASSERT_TRUE(w.settled());
        EXPECT_EQ(leftGrey(*w.form), 10 * frame) << round;
        const int grey = 10 * frame;
        EXPECT_EQ(rightGrey(*w.form), round % 2 ? grey - grey * 255 / 256 : grey) << round;
    }
}

TEST(EffectForm, OldFilmKnobRemakesTheScratchLines)
{
    EffectWindow w;
    w.show();
    w.form->effectButtons[EffectOldFilm]->click();
    EffectWindow::drag(w.form->valueKnob, knobFromEffectValue(EffectOldFilm, 4));
    ASSERT_TRUE(w.settled());
    EXPECT_EQ(w.form->settings().OldFilm, 4);
    const auto lines = w.form->previewEffects().scratchLines();
    ASSERT_EQ(lines.size(), 4u);
    // OldFilm 4 must give four scratch lines, each with X below 74.
    for (const auto& line : lines) EXPECT_LT(line.X, 64 + 10);  // made across the 64-pixel frame
}

TEST(EffectForm, CancelRestoresEveryValueAndOkKeepsThem)
{
    // Each pass builds its own window, so Cancel and OK start from the same stored values.
    for (bool cancel : {true, false}) {
        EffectWindow w;
        w.setValues([](EffectSettings& s) {
            s.Contrast = 30;
            s.FlipVertical = 1;
        });
        const EffectSettings before = w.project.effects();
        w.show();
        QTest::mouseClick(w.form->mirrorOff, Qt::LeftButton);
        QTest::mouseClick(w.form->upsideDownOn, Qt::LeftButton);
        w.form->effectButtons[EffectBlur]->click();
        EffectWindow::drag(w.form->valueKnob, 300);
        w.form->effectButtons[EffectContrast]->click();
        EffectWindow::drag(w.form->valueKnob, 400);
        const EffectSettings changed = w.project.effects();
        // Flips and knob drags reach the project at once: the mirror toggle sets FlipHorizontal to
        // 1, the upside-down toggle clears the stored FlipVertical, and both knobs change their
        // values.
        EXPECT_EQ(changed, w.form->settings());
        EXPECT_EQ(changed.FlipHorizontal, 1);
        EXPECT_EQ(changed.FlipVertical, 0);
        EXPECT_NE(changed.Blur, 0);
        EXPECT_NE(changed.Contrast, 30);
        (cancel ? w.form->cancelButton : w.form->okButton)->click();
        EXPECT_FALSE(w.form->isVisible());
        EXPECT_EQ(w.project.effects(), cancel ? before : changed) << "cancel " << cancel;
    }
}

TEST(EffectForm, ResetAndResetAll)
{
    EffectWindow w;
    w.setValues([](EffectSettings& s) {
        s.Mosaic = 40;
        s.Noise = 20;
        s.FlipHorizontal = 1;
    });
    w.show();
    EXPECT_TRUE(w.form->mirrorOn->isVisible());
    w.form->effectButtons[EffectMosaic]->click();
    // Reset clears only the current effect, Mosaic, leaving Noise at 20; Mosaic 0 puts the knob at
    // 108.
    w.form->resetButton->click();
    EXPECT_EQ(w.project.effects().Mosaic, 0);
    EXPECT_EQ(w.project.effects().Noise, 20);
    EXPECT_EQ(w.form->valueKnob->x(), 108);
    EXPECT_EQ(w.form->valueLabel->text(), "0");

    w.form->effectButtons[EffectOldFilm]->click();
    EffectWindow::drag(w.form->valueKnob, knobFromEffectValue(EffectOldFilm, 3));
    w.form->effectButtons[EffectLightness]->click();
    EffectWindow::drag(w.form->valueKnob, 400);
    // Reset all restores default settings; the current effect is then Lightness at 0, so the knob
    // moves to 316.
    w.form->resetAllButton->click();
    EXPECT_EQ(w.project.effects(), EffectSettings{});
    EXPECT_EQ(w.form->valueKnob->x(), 316);
    EXPECT_TRUE(w.form->mirrorOff->isVisible());
    EXPECT_FALSE(w.form->mirrorOn->isVisible());
    ASSERT_TRUE(w.settled());
    // The three scratch lines made for OldFilm 3 are still there after Reset all.
    EXPECT_EQ(w.form->previewEffects().scratchLines().size(), 3u);  // the lines stay
}

TEST(EffectForm, FlipTogglesShowTheirState)
{
    EffectWindow w;
    w.show();
    // Each flip shows as a pair of pictures, only the one for the current state visible, and a
    // click on it toggles the stored flag.
    QTest::mouseClick(w.form->mirrorOff, Qt::LeftButton);
    EXPECT_EQ(w.project.effects().FlipHorizontal, 1);
    EXPECT_FALSE(w.form->mirrorOff->isVisible());
    EXPECT_TRUE(w.form->mirrorOn->isVisible());
    QTest::mouseClick(w.form->mirrorOn, Qt::LeftButton);
    EXPECT_EQ(w.project.effects().FlipHorizontal, 0);
    EXPECT_TRUE(w.form->mirrorOff->isVisible());
    QTest::mouseClick(w.form->upsideDownOff, Qt::LeftButton);
    EXPECT_EQ(w.project.effects().FlipVertical, 1);
    EXPECT_TRUE(w.form->upsideDownOn->isVisible());
}

TEST(EffectForm, PlayTimerAdvancesLoopsAndSkipsWhileBusy)
{
    // Three frames at 25 a second make the clip 120000 µs long.
    EffectWindow w(3);
    w.show();
    w.form->playButton->click();
    EXPECT_TRUE(w.form->playTimer->isActive());
    EXPECT_TRUE(w.form->pauseButton->isVisible());
    // With the timer stopped, each playTick is one step the check can wait on.
    w.form->playTimer->stop();  // ticks by hand from here

    std::vector<int> shown, knob;
    for (int i = 0; i < 4; ++i) {
        w.form->playTick();
        ASSERT_TRUE(w.settled());
        shown.push_back(leftGrey(*w.form));
        knob.push_back(w.form->positionKnob->x());
    }
    // Frames 1, 2, the end (rewound to 0), 1; knob at 571 * time / duration + 37.
    EXPECT_EQ(shown, (std::vector<int>{10, 20, 0, 10}));
    // Frame 1 at 40000 µs puts the knob at 571 * 40000 / 120000 + 37 = 227, frame 2 at 417, and
    // the rewound frame 0 at 37.
    EXPECT_EQ(knob, (std::vector<int>{571 * 40000 / 120000 + 37, 571 * 80000 / 120000 + 37, 37,
                                      571 * 40000 / 120000 + 37}));

    // A tick while the picture asked for is still on its way asks for nothing: the answer
    // reaches the window only through its events, so the second tick always finds it pending.
    const int decodesBefore = w.file->decodeCalls;
    w.form->playTick();
    w.form->playTick();
    ASSERT_TRUE(w.settled());
    // Two ticks in a row decode once, and the picture moves on only one frame, to grey 20.
    EXPECT_EQ(w.file->decodeCalls - decodesBefore, 1);
    EXPECT_EQ(leftGrey(*w.form), 20);

    w.form->stopButton->click();
    EXPECT_FALSE(w.form->playTimer->isActive());
    // Stop ends playing and puts the knob back at 38 with frame 0 shown.
    EXPECT_EQ(w.form->positionKnob->x(), 38);
    ASSERT_TRUE(w.settled());
    EXPECT_EQ(leftGrey(*w.form), 0);
}

TEST(EffectForm, PositionKnobSeeksAndSearchesBackFromTheEnd)
{
    // Round(4000000 / 570) is 7017.5 rounded to 7018.
    EffectWindow w;  // 100 frames, 4 s: a knob step is Round(4000000 / 570) = 7018 µs
    w.setValues([](EffectSettings& s) { s.Lightness = 100; });
    w.show();
    EffectWindow::drag(w.form->positionKnob, 138);
    ASSERT_TRUE(w.settled());
    EXPECT_EQ(w.file->seeks.back(), 100 * 7018);
    EXPECT_EQ(leftGrey(*w.form), 10 * 18);  // first frame at or after 0.7018 s: frame 18
    // Lightness 100 lifts grey 180 by 75 * 100 / 256 = 29, to 209.
    EXPECT_EQ(rightGrey(*w.form), 180 + 75 * 100 / 256);  // that frame, through the effects

    // Changed while the source is idle: the next request is handed over under its lock.
    w.file->failAfterUs = 1000000;  // nothing can be decoded after 1 s
    w.file->seeks.clear();
    EffectWindow::drag(w.form->positionKnob, 338);
    ASSERT_TRUE(w.settled());
    ASSERT_GE(w.file->seeks.size(), 2u);
    EXPECT_EQ(w.file->seeks[0], 300 * 7018);
    EXPECT_EQ(w.file->seeks[1], 4000000);
    EXPECT_EQ(w.file->seeks.back(), 1000000);
    // Frame 25 starts at 1000000 µs, so the window shows grey 250, and 250 + 5 * 100 / 256 = 251
    // on the right.
    EXPECT_EQ(leftGrey(*w.form), 250);
    EXPECT_EQ(rightGrey(*w.form), 250 + 5 * 100 / 256);
    EXPECT_EQ(w.form->positionKnob->x(), 338);
    // The knob stays where it was dragged and the bar spans from 38 to it, 300 pixels.
    EXPECT_EQ(w.form->positionBar->width(), 300);

    // A long file that yields nothing at its end is not searched through to its start.
    EffectWindow longFile(100000);
    longFile.show();
    longFile.file->failAfterUs = -1;
    longFile.file->seeks.clear();
    EffectWindow::drag(longFile.form->positionKnob, 400);
    ASSERT_TRUE(longFile.settled());
    // With every decode failing, the search back from the end must stop within 1001 seeks instead
    // of walking to the start.
    EXPECT_LE(longFile.file->seeks.size(), 1001u);
    EXPECT_EQ(longFile.file->seeks.front(), 362 * int64_t(std::nearbyint(4000000000.0 / 570)));
    EXPECT_EQ(longFile.form->positionKnob->x(), 400);
}

TEST(EffectForm, MissingTextureGivesBothMessages)
{
    // Both no decoder at all and a decoder that cannot load give the reinstall message at once and
    // the open error within 3 s.
    for (bool noDecoder : {true, false}) {
        FakePromptService prompts;
        FakeEngine engine;
        if (!noDecoder) {
            auto broken = std::make_unique<FakeDecoder>(8, 8, 4);
            broken->loadOk = false;
            engine.decoders.push_back(std::move(broken));
        }
        Project project;
        Teffect_form form(engine, project, nullptr, "Data/OldFilm.Dat");
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].caption, "Tips");
        EXPECT_EQ(prompts.shown[0].text, "Can not find required files, please reinstall!");
        ASSERT_TRUE(test::waitUntil([&] { return prompts.shown.size() == 2; }, 3000));
        EXPECT_EQ(prompts.shown[1].text, "Open File Error!");
        EXPECT_FALSE(form.previewEffects().textureOpen());
        EXPECT_FALSE(form.openErrorTimer->isActive());
    }
}

TEST(EffectForm, UnreadableFileClosesTheWindowWithAMessage)
{
    EffectWindow w;
    w.file->loadOk = false;
    w.show();
    // An unreadable clip starts the open-error timer on show; within 3 s the window closes after
    // one message.
    EXPECT_TRUE(w.form->openErrorTimer->isActive());
    ASSERT_TRUE(test::waitUntil([&] { return !w.form->isVisible(); }, 3000));
    ASSERT_EQ(w.prompts.shown.size(), 1u);
    EXPECT_EQ(w.prompts.shown[0].text, "Open File Error!");
    EXPECT_FALSE(w.file->loaded);
}

// Closing while the next picture may still be drawn, opening again, and destroying the window
// while it draws: its source's thread ends before the drawing it uses.
TEST(EffectForm, ClosingWhileDrawingAndOpeningAgain)
{
    EffectWindow w;
    w.setValues([](EffectSettings& s) { s.OldFilm = 10; });
    w.show();
    // The tick asks for a picture, and OK closes the window while that picture may still be
    // drawing.
    w.form->playTick();
    w.form->okButton->click();
    EXPECT_FALSE(w.form->isVisible());
    // After closing, the preview source is idle.
    EXPECT_FALSE(w.form->previewSource().busy());
    w.form->show();
    // Reopening shows frame 0 again with the knob back at 38.
    EXPECT_EQ(leftGrey(*w.form), 0);
    EXPECT_EQ(w.form->positionKnob->x(), 38);
    w.form->playTick();
    // Destroying the window right after a tick covers teardown while a picture is still being
    // drawn; the check is only that reset returns.
    w.form.reset();
}

}  // namespace
}  // namespace qv
