// What the editors are made with, taken from the real main window.
#include "app/Composition.h"

#include "MainWindowTestFakes.h"
#include "common/MediaFixtures.h"
#include "app/FileList.h"
#include "app/MainWindow.h"
#include "platform/PromptService.h"
#include "platform/Services.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace qv {
namespace {

// A context made from the main window refers to the window's own layer list and engine, and asks
// the file list for the selected file each time rather than keeping what it saw when made.
TEST(EditorsAttach, TheContextFollowsTheSelectedFileAndTheWindowsClose)
{
    test::MainWindowWorld world;
    FakeServices services;
    FakePromptService prompts;
    QTemporaryDir media;
    const QString clip = media.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(qvtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=2", "-c:v", "libx264", clip}));

    TForm1 form(world.setupWithRealEngine());
    ASSERT_TRUE(form.created());
    const FileListParts list = makeFileList(form);
    EditorZoom zoom;
    const EditorContext text = editorContextOf(form, list.list, &zoom);
    EXPECT_EQ(&text.layers, &form.layers());
    EXPECT_EQ(&text.engine, form.engine());
    EXPECT_EQ(text.zoom, &zoom);
    EXPECT_TRUE(text.selectedFile().isEmpty());  // nothing listed yet
    EXPECT_EQ(text.selectedDuration(), 0);

    // The row arrives after the add returns, so the wait is needed before the selection can be
    // read.
    list.list->addDropped({QUrl::fromLocalFile(clip)});
    ASSERT_TRUE(test::waitUntil([&] { return list.list->count() == 1; }));
    EXPECT_EQ(text.selectedFile(), clip);
    // The 2-second clip reads as about 2e6, with 1e5 allowed either way.
    EXPECT_NEAR(double(text.selectedDuration()), 2e6, 1e5);
    EXPECT_FALSE(text.closing());
    form.show();
    // closing() stays false until the window itself is closed.
    form.close();
    EXPECT_TRUE(text.closing());
}

}  // namespace
}  // namespace qv
