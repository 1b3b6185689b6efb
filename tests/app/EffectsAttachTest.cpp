// The effects window inside the real main window: it previews the file selected in the list.
#include "app/Composition.h"

#include "common/FileListTestFakes.h"
#include "MainWindowTestFakes.h"
#include "app/FileList.h"
#include "app/MainWindow.h"
#include "app/MainWindowControls.h"
#include "core/Effects.h"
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
    const FileListParts list = makeFileList(form);
    makeEffectsWindow(form, list.list);
    auto* effects = qobject_cast<Teffect_form*>(form.windows().effects.data());
    ASSERT_NE(effects, nullptr);
    form.show();

    list.list->addDropped({QUrl::fromLocalFile(clip)});
    ASSERT_TRUE(test::waitUntil([&] { return !list.list->busy(); }, 30000));
    ASSERT_EQ(list.list->count(), 1);
    ASSERT_TRUE(form.controls().effectsButton->isEnabled());

    // The main window shows it modally; showing it is what hands the file over.
    effects->show();
    EXPECT_EQ(effects->previewFile(), clip);
    effects->hide();
}

// The window shows the project's values when it opens and sets each change into the project at
// once (what the batch and the preview draw); Cancel sets back what it found.
TEST(EffectsAttach, TheWindowsValuesAreTheProjects)
{
    test::MainWindowWorld world;
    FakeServices services;
    FakePromptService prompts;
    TForm1 form(world.setupWithRealEngine());
    ASSERT_TRUE(form.created());
    makeEffectsWindow(form, nullptr);
    auto* window = qobject_cast<Teffect_form*>(form.windows().effects.data());
    ASSERT_NE(window, nullptr);
    EffectSettings mirrored;
    mirrored.FlipHorizontal = 1;
    mirrored.Lightness = 40;
    form.project().setEffects(mirrored);

    window->show();
    EXPECT_EQ(window->valueLabel->text(), "40");  // Lightness is the effect selected first
    EXPECT_TRUE(window->mirrorOn->isVisibleTo(window));  // mirrored

    QTest::mouseClick(window->mirrorOn, Qt::LeftButton);
    EXPECT_EQ(form.project().effects().FlipHorizontal, 0);
    EXPECT_EQ(form.project().snapshot()->effects.FlipHorizontal, 0);
    window->resetButton->click();
    EXPECT_EQ(form.project().snapshot()->effects.Lightness, 0);

    window->cancelButton->click();
    EXPECT_EQ(form.project().snapshot()->effects, mirrored);
}

}  // namespace
}  // namespace qv
