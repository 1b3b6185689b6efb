// The effects window inside the real main window: it previews the file selected in the list.
#include "app/EffectsAttach.h"

#include "FileListTestFakes.h"
#include "MainWindowTestFakes.h"
#include "app/FileList.h"
#include "app/FileListAttach.h"
#include "app/MainWindow.h"
#include "app/MainWindowControls.h"
#include "output/EffectForm.h"
#include "platform/PromptService.h"
#include "platform/Services.h"

#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(EffectsAttach, EffectButtonPreviewsTheSelectedFile)
{
    test::MainWindowWorld world;
    FakeServices services;
    FakePromptService prompts;
    QTemporaryDir media;
    const QString clip = media.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=1", "-c:v",
                                 "libx264", clip}));

    MainWindowSetup setup = world.setup();
    setup.loadEngine = [](const QString&, QString*) -> IEngine* {
        IEngine* engine = qvengine_instance();
        return engine->LoadLibraries({}) ? engine : nullptr;
    };
    TForm1 form(setup);
    ASSERT_TRUE(form.created());
    attachFileList(form);
    attachEffects(form);
    auto* effects = qobject_cast<Teffect_form*>(form.windows().effects.data());
    ASSERT_NE(effects, nullptr);
    form.show();

    form.hooks().filesDropped({QUrl::fromLocalFile(clip)});
    ASSERT_EQ(fileListOf(form)->count(), 1);
    ASSERT_TRUE(form.controls().EFFECT_BUTTON->isEnabled());

    QImage shown;
    // Inside the window's modal loop: wait for its first picture (a loaded machine may take a
    // while to decode it), then close it.
    QTimer poll;
    int waitedMs = 0;
    QObject::connect(&poll, &QTimer::timeout, effects, [&] {
        waitedMs += 50;
        if (!effects->isVisible()) return;
        if (effects->Image->picture().isNull() && waitedMs < 10000) return;
        shown = effects->Image->picture();
        poll.stop();
        effects->reject();
    });
    poll.start(50);
    QTest::mouseClick(form.controls().EFFECT_BUTTON, Qt::LeftButton);

    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), QSize(160, 120).scaled(shown.size(), Qt::KeepAspectRatio));
    // testsrc2 is colourful: the preview is the clip's picture, not an empty black box.
    EXPECT_NE(shown.pixel(shown.width() / 2, shown.height() / 2) & 0xffffff, 0u);
}

}  // namespace
}  // namespace qv
