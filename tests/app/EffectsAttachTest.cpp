// The effects window inside the real main window: it previews the file selected in the list.
#include "app/EffectsAttach.h"

#include "common/FileListTestFakes.h"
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

TEST(EffectsAttach, ShowingTheWindowHandsItTheSelectedFile)
{
    test::MainWindowWorld world;
    FakeServices services;
    FakePromptService prompts;
    QTemporaryDir media;
    const QString clip = media.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=1", "-c:v",
                                 "libx264", clip}));

    MainWindowSetup setup = world.setupWithRealEngine();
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

    // The main window shows it modally; showing it is what hands the file over.
    effects->show();
    EXPECT_EQ(effects->previewFile(), clip);
    effects->hide();
}

}  // namespace
}  // namespace qv
