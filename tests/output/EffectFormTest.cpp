#include "common/DecoderQueueEngine.h"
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

// A window over a texture of white frames and a 100-frame preview file (4 s).
struct EffectWindow {
    EffectWindow()
    {
        auto texture = std::make_unique<FakeDecoder>(16, 12, 10);
        texture->paint = [](int, int, int, uint8_t* p) { p[0] = p[1] = p[2] = 255; };
        engine.decoders.push_back(std::move(texture));
        form = std::make_unique<Teffect_form>(engine, effects, nullptr, "Data/OldFilm.Dat");
        form->setPreviewDecoder(&file);
        form->setPreviewFile(QStringLiteral("clip.mp4"));
    }
    void show()
    {
        form->show();
        QCoreApplication::processEvents();
    }
    template <class T = QWidget>
    T* child(const char* name) { return form->findChild<T*>(QString::fromLatin1(name)); }

    // Drags a knob so that its left edge ends at left.
    static void drag(DragKnob* knob, int left)
    {
        const QPoint start(4, 4);
        QTest::mousePress(knob, Qt::LeftButton, {}, start);
        QTest::mouseMove(knob, start + QPoint(left - knob->x(), 0));
        QTest::mouseRelease(knob, Qt::LeftButton, {}, start + QPoint(left - knob->x(), 0));
    }

    FakePromptService prompts;
    FakeEngine engine;
    VideoEffects effects{1};
    FakeDecoder file{64, 48, 100};
    std::unique_ptr<Teffect_form> form;
};

int leftGrey(Teffect_form& form) { return qBlue(form.Image32->picture().pixel(0, 0)); }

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
    for (const Case& c : twoWay) {
        EXPECT_EQ(knobFromEffectValue(c.kind, c.value), c.knob) << c.kind << " value " << c.value;
        EXPECT_EQ(effectValueFromKnob(c.kind, c.knob), c.value) << c.kind << " knob " << c.knob;
    }
    // Halves go to the even neighbour; 415 against 416 shows at the ends.
    const std::vector<Case> fromValue = {{EffectBlur, 3, 232}, {EffectSharpen, 1, 150},
                                         {EffectNoise, 255, 523}, {EffectMosaic, 50, 316}};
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
    for (const char* name :
         {"Image32", "Image", "Play_Button", "Pause_Button", "Stop_Button", "JD_Button", "JD_WIDTH",
          "EJD_BUTTON", "Label1", "Image_sp1", "Image_sp2", "Image_cz1", "Image_cz2", "RESET_BUTTON",
          "RESETALL_BUTTON", "OK_BUTTON", "CANCEL_BUTTON"})
        EXPECT_NE(w.child(name), nullptr) << name;
    EXPECT_EQ(w.child<QTimer>("PLAY_Timer")->interval(), 30);
    EXPECT_EQ(w.child<QTimer>("Timer2")->interval(), 500);
    for (int i = 0; i < 9; ++i) {
        auto* b = w.child<QPushButton>(qPrintable(QStringLiteral("YCLButton%1").arg(i)));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->property("Tag").toInt(), i);
    }
    EXPECT_TRUE(w.prompts.shown.empty());
}

TEST(EffectForm, ActivationShowsTheFirstFrameBeforeAndAfter)
{
    EffectWindow w;
    w.effects.settings.Lightness = -255;
    w.effects.settings.Blur = 4;
    w.show();
    EXPECT_EQ(w.file.loadedName, "clip.mp4");
    EXPECT_EQ(leftGrey(*w.form), 0);
    ASSERT_FALSE(w.form->Image->picture().isNull());
    EXPECT_EQ(w.form->Image->picture().size(), QSize(64, 48));
    EXPECT_EQ(w.form->currentEffect(), int(EffectLightness));
    EXPECT_FALSE(w.form->YCLButton[0]->isEnabled());
    EXPECT_TRUE(w.form->YCLButton[8]->isEnabled());
    EXPECT_EQ(w.form->EJD_BUTTON->x(), 108);
    EXPECT_EQ(w.form->Label1->text(), "-255");
    EXPECT_EQ(w.form->JD_Button->x(), 38);
    EXPECT_TRUE(w.form->Play_Button->isVisible());
    EXPECT_FALSE(w.form->Pause_Button->isVisible());
}

TEST(EffectForm, EffectButtonsAndValueKnob)
{
    EffectWindow w;
    w.effects.settings.Noise = 255;
    w.show();
    w.form->YCLButton[EffectNoise]->click();
    EXPECT_EQ(w.form->currentEffect(), int(EffectNoise));
    EXPECT_FALSE(w.form->YCLButton[EffectNoise]->isEnabled());
    EXPECT_TRUE(w.form->YCLButton[EffectLightness]->isEnabled());
    EXPECT_EQ(w.form->EJD_BUTTON->x(), 523);
    EXPECT_EQ(w.form->Label1->text(), "255");

    struct Case {
        int kind, left, value;
    };
    const std::vector<Case> drags = {
        {EffectContrast, 900, 255}, {EffectContrast, 0, -255}, {EffectSaturation, 317, 1},
        {EffectMosaic, 316, 50},    {EffectSharpen, 129, 1},   {EffectNoise, 523, 254}};
    for (const Case& c : drags) {
        w.form->YCLButton[c.kind]->click();
        EffectWindow::drag(w.form->EJD_BUTTON, c.left);
        EXPECT_EQ(w.form->EJD_BUTTON->x(), std::clamp(c.left, 108, 524)) << c.kind;
        EXPECT_EQ(effectValue(w.effects.settings, c.kind), c.value) << c.kind;
        EXPECT_EQ(w.form->Label1->text(), QString::number(c.value));
    }
}

TEST(EffectForm, OldFilmKnobRemakesTheScratchLines)
{
    EffectWindow w;
    w.show();
    w.form->YCLButton[EffectOldFilm]->click();
    EffectWindow::drag(w.form->EJD_BUTTON, knobFromEffectValue(EffectOldFilm, 4));
    EXPECT_EQ(w.effects.settings.OldFilm, 4);
    const auto lines = w.effects.scratchLines();
    ASSERT_EQ(lines.size(), 4u);
    for (const auto& line : lines) EXPECT_LT(line.X, 64 + 10);  // made across the 64-pixel frame
}

TEST(EffectForm, CancelRestoresEveryValueAndOkKeepsThem)
{
    for (bool cancel : {true, false}) {
        EffectWindow w;
        w.effects.settings.Contrast = 30;
        w.effects.settings.FlipVertical = 1;
        const EffectSettings before = w.effects.settings;
        w.show();
        QTest::mouseClick(w.form->Image_sp1, Qt::LeftButton);
        QTest::mouseClick(w.form->Image_cz2, Qt::LeftButton);
        w.form->YCLButton[EffectBlur]->click();
        EffectWindow::drag(w.form->EJD_BUTTON, 300);
        w.form->YCLButton[EffectContrast]->click();
        EffectWindow::drag(w.form->EJD_BUTTON, 400);
        EXPECT_EQ(w.effects.settings.FlipHorizontal, 1);
        EXPECT_EQ(w.effects.settings.FlipVertical, 0);
        EXPECT_NE(w.effects.settings.Blur, 0);
        EXPECT_NE(w.effects.settings.Contrast, 30);
        const EffectSettings changed = w.effects.settings;
        (cancel ? w.form->CANCEL_BUTTON : w.form->OK_BUTTON)->click();
        EXPECT_FALSE(w.form->isVisible());
        EXPECT_EQ(w.effects.settings, cancel ? before : changed) << "cancel " << cancel;
    }
}

TEST(EffectForm, ResetAndResetAll)
{
    EffectWindow w;
    w.effects.settings.Mosaic = 40;
    w.effects.settings.Noise = 20;
    w.effects.settings.FlipHorizontal = 1;
    w.show();
    EXPECT_TRUE(w.form->Image_sp2->isVisible());
    w.form->YCLButton[EffectMosaic]->click();
    w.form->RESET_BUTTON->click();
    EXPECT_EQ(w.effects.settings.Mosaic, 0);
    EXPECT_EQ(w.effects.settings.Noise, 20);
    EXPECT_EQ(w.form->EJD_BUTTON->x(), 108);
    EXPECT_EQ(w.form->Label1->text(), "0");

    w.effects.rebuildScratchLines(3, 64);
    w.form->YCLButton[EffectLightness]->click();
    EffectWindow::drag(w.form->EJD_BUTTON, 400);
    w.form->RESETALL_BUTTON->click();
    EXPECT_EQ(w.effects.settings, EffectSettings{});
    EXPECT_EQ(w.form->EJD_BUTTON->x(), 316);
    EXPECT_TRUE(w.form->Image_sp1->isVisible());
    EXPECT_FALSE(w.form->Image_sp2->isVisible());
    EXPECT_EQ(w.effects.scratchLines().size(), 3u);  // the lines stay
}

TEST(EffectForm, FlipTogglesShowTheirState)
{
    EffectWindow w;
    w.show();
    w.effects.settings.Lightness = 0;
    QTest::mouseClick(w.form->Image_sp1, Qt::LeftButton);
    EXPECT_EQ(w.effects.settings.FlipHorizontal, 1);
    EXPECT_FALSE(w.form->Image_sp1->isVisible());
    EXPECT_TRUE(w.form->Image_sp2->isVisible());
    QTest::mouseClick(w.form->Image_sp2, Qt::LeftButton);
    EXPECT_EQ(w.effects.settings.FlipHorizontal, 0);
    EXPECT_TRUE(w.form->Image_sp1->isVisible());
    QTest::mouseClick(w.form->Image_cz1, Qt::LeftButton);
    EXPECT_EQ(w.effects.settings.FlipVertical, 1);
    EXPECT_TRUE(w.form->Image_cz2->isVisible());
}

TEST(EffectForm, PlayTimerAdvancesLoopsAndSkipsWhileBusy)
{
    EffectWindow w;
    w.file.frames = 3;
    w.show();
    w.form->Play_Button->click();
    EXPECT_TRUE(w.form->PLAY_Timer->isActive());
    EXPECT_TRUE(w.form->Pause_Button->isVisible());
    w.form->PLAY_Timer->stop();  // ticks by hand from here

    std::vector<int> shown, knob;
    for (int i = 0; i < 4; ++i) {
        QMetaObject::invokeMethod(w.form.get(), "PLAY_TimerTimer", Qt::DirectConnection);
        shown.push_back(leftGrey(*w.form));
        knob.push_back(w.form->JD_Button->x());
    }
    // Frames 1, 2, the end (rewound to 0), 1; knob at 571 * time / duration + 37.
    EXPECT_EQ(shown, (std::vector<int>{10, 20, 0, 10}));
    EXPECT_EQ(knob, (std::vector<int>{571 * 40000 / 120000 + 37, 571 * 80000 / 120000 + 37, 37,
                                      571 * 40000 / 120000 + 37}));

    // A tick arriving while the effects run (here through their message pump) does nothing.
    int decodesInside = -1;
    w.effects.setMessagePump([&] {
        const int before = w.file.decodeCalls;
        QMetaObject::invokeMethod(w.form.get(), "PLAY_TimerTimer", Qt::DirectConnection);
        decodesInside = w.file.decodeCalls - before;
    });
    QMetaObject::invokeMethod(w.form.get(), "PLAY_TimerTimer", Qt::DirectConnection);
    EXPECT_EQ(decodesInside, 0);
    w.effects.setMessagePump(nullptr);

    w.form->Stop_Button->click();
    EXPECT_FALSE(w.form->PLAY_Timer->isActive());
    EXPECT_EQ(w.form->JD_Button->x(), 38);
    EXPECT_EQ(leftGrey(*w.form), 0);
}

TEST(EffectForm, PositionKnobSeeksAndSearchesBackFromTheEnd)
{
    EffectWindow w;  // 100 frames, 4 s: a knob step is Round(4000000 / 570) = 7018 µs
    w.show();
    EffectWindow::drag(w.form->JD_Button, 138);
    EXPECT_EQ(w.file.seeks.back(), 100 * 7018);
    EXPECT_EQ(leftGrey(*w.form), 10 * 18);  // first frame at or after 0.7018 s: frame 18

    w.file.failAfterUs = 1000000;  // nothing can be decoded after 1 s
    w.file.seeks.clear();
    EffectWindow::drag(w.form->JD_Button, 338);
    ASSERT_GE(w.file.seeks.size(), 2u);
    EXPECT_EQ(w.file.seeks[0], 300 * 7018);
    EXPECT_EQ(w.file.seeks[1], 4000000);
    EXPECT_EQ(w.file.seeks.back(), 1000000);
    EXPECT_EQ(leftGrey(*w.form), 250);
    EXPECT_EQ(w.form->JD_Button->x(), 338);
    EXPECT_EQ(w.form->JD_WIDTH->width(), 300);

    // A long file that yields nothing at its end is not searched through to its start.
    w.file.frames = 100000;
    w.file.failAfterUs = -1;
    w.file.seeks.clear();
    EffectWindow::drag(w.form->JD_Button, 400);
    EXPECT_LE(w.file.seeks.size(), 1001u);
    EXPECT_EQ(w.form->JD_Button->x(), 400);
}

TEST(EffectForm, MissingTextureGivesBothMessages)
{
    for (bool noDecoder : {true, false}) {
        FakePromptService prompts;
        FakeEngine engine;
        if (!noDecoder) {
            auto broken = std::make_unique<FakeDecoder>(8, 8, 4);
            broken->loadOk = false;
            engine.decoders.push_back(std::move(broken));
        }
        VideoEffects effects(1);
        Teffect_form form(engine, effects, nullptr, "Data/OldFilm.Dat");
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].caption, "Tips");
        EXPECT_EQ(prompts.shown[0].text, "Can not find required files, please reinstall!");
        EXPECT_TRUE(QTest::qWaitFor([&] { return prompts.shown.size() == 2; }, 3000));
        ASSERT_EQ(prompts.shown.size(), 2u);
        EXPECT_EQ(prompts.shown[1].text, "Open File Error!");
        EXPECT_FALSE(effects.textureOpen());
        EXPECT_FALSE(form.Timer2->isActive());
    }
}

TEST(EffectForm, UnreadableFileClosesTheWindowWithAMessage)
{
    EffectWindow w;
    w.file.loadOk = false;
    w.show();
    EXPECT_TRUE(w.form->Timer2->isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.form->isVisible(); }, 3000));
    ASSERT_EQ(w.prompts.shown.size(), 1u);
    EXPECT_EQ(w.prompts.shown[0].text, "Open File Error!");
    EXPECT_FALSE(w.file.loaded);
}

}  // namespace
}  // namespace qv
