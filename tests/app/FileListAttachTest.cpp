// The file list inside the real main window, with the real prober.
#include "app/Composition.h"

#include "common/FileListTestFakes.h"
#include "common/WaitUntil.h"
#include "MainWindowTestFakes.h"
#include "app/FileList.h"
#include "app/FileListView.h"
#include "app/MainWindow.h"
#include "output/InfoForm.h"
#include "platform/PromptService.h"
#include "platform/Services.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QTimer>
#include <QtTest/QTest>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace {

// The application only delivers a drop to the widget a real drag entered; the test hands the
// event to the window itself.
struct DropTarget : TForm1 {
    using TForm1::TForm1;
    using TForm1::dragEnterEvent;
    using TForm1::dropEvent;
};

// Builds a real main window with the real engine, attaches the file list and the information
// window, shows the window and makes a one-second 160 × 120 clip, so each test starts from that
// state.
class FileListAttachTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MainWindowSetup setup = world.setupWithRealEngine();
        form = std::make_unique<DropTarget>(setup);
        ASSERT_TRUE(form->created());
        // makeFileList hands back the list and its view, which the tests reach through parts.
        parts = makeFileList(*form);
        information = makeInformationWindow(*form);
        form->show();
        clip = media.filePath(QStringLiteral("clip.mp4"));
        ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=1", "-c:v",
                                     "libx264", clip}));
    }

    // Files dropped on the main window from the file manager.
    void drop(const QStringList& files)
    {
        QList<QUrl> urls;
        for (const QString& f : files) urls << QUrl::fromLocalFile(f);
        QMimeData data;
        data.setUrls(urls);
        // The enter must be accepted before the drop is sent, as with a real drag; both events
        // point at the same mime data on the stack.
        QDragEnterEvent enter(QPoint(100, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        form->dragEnterEvent(&enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(100, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        form->dropEvent(&drop);
        ASSERT_TRUE(drop.isAccepted());
    }
    // The rows come in after the add has returned.
    [[nodiscard]] bool settled()
    {
        // Waits up to 30 s for the list to stop probing; false means it never settled, so callers
        // assert on the result.
        return test::waitUntil([&] { return !parts.list->busy(); }, 30000);
    }

    test::MainWindowWorld world;
    FakeServices services;
    FakePromptService prompts;
    QTemporaryDir media;
    QString clip;
    // Declared after world, services, prompts and media, so the window is destroyed before them
    // and the temporary folder is removed only after it.
    std::unique_ptr<DropTarget> form;
    FileListParts parts;
    TINFO_form* information = nullptr;
};

TEST_F(FileListAttachTest, ListTakesTheListAreaUnderItsOwnNames)
{
    EXPECT_EQ(form->fileList(), parts.list);
    // The view is found among the window's children by the object name PaintBox1, not through the
    // list.
    auto* shown = form->findChild<QWidget*>(QStringLiteral("PaintBox1"));
    EXPECT_EQ(shown, parts.view);
    EXPECT_EQ(QRect(parts.view->mapTo(form.get(), QPoint(0, 0)), parts.view->size()), QRect(1, 81, 434, 408));
    EXPECT_TRUE(form->controls().listArea->isHidden());
    EXPECT_EQ(form->windows().mediaInformation.data(), information);
    EXPECT_TRUE(form->acceptDrops());
}

TEST_F(FileListAttachTest, DroppedFilesSwitchTheWindowsControlsOn)
{
    // Of the file and the folder, only the file becomes a row; the folder costs one prompt and
    // leaves the first row selected.
    drop({clip, media.path()});
    ASSERT_TRUE(settled());
    ASSERT_EQ(parts.list->count(), 1);
    EXPECT_EQ(form->SelectedFile(), 0);
    ASSERT_EQ(prompts.shown.size(), 1u);  // the folder
    EXPECT_TRUE(form->controls().removeButton->isEnabled());
    EXPECT_TRUE(form->controls().startButton->isEnabled());
    EXPECT_TRUE(form->controls().playButton->isEnabled());
    EXPECT_TRUE(form->menu().fileInformation->isEnabled());
    EXPECT_TRUE(form->menu().startWatermarking->isEnabled());

    // Removing the only row leaves no selection, -1, and turns off the play button and the remove
    // menu item.
    QTest::mouseClick(form->controls().removeButton, Qt::LeftButton);
    EXPECT_EQ(parts.list->count(), 0);
    EXPECT_EQ(form->SelectedFile(), -1);
    EXPECT_FALSE(form->controls().playButton->isEnabled());
    EXPECT_FALSE(form->menu().remove->isEnabled());
}

TEST_F(FileListAttachTest, AddButtonAndClearItem)
{
    // Replaces the file chooser so the add button takes the clip without opening a dialog.
    parts.list->chooseFiles = [this](QWidget*) { return QStringList{clip}; };
    QTest::mouseClick(form->controls().addButton, Qt::LeftButton);
    ASSERT_TRUE(settled());
    ASSERT_EQ(parts.list->count(), 1);
    form->menu().clear->trigger();
    EXPECT_EQ(parts.list->count(), 0);
    EXPECT_TRUE(form->controls().playButton->isEnabled());
    EXPECT_FALSE(form->controls().clearButton->isEnabled());
}

TEST_F(FileListAttachTest, FileInformationOpensTheInformationWindowForTheSelectedFile)
{
    drop({clip});
    ASSERT_TRUE(settled());
    form->menu().fileInformation->trigger();
    // The information window opens modally and may come up after the trigger returns, hence the
    // wait.
    ASSERT_TRUE(test::waitUntil([&] { return information->isVisible(); }, 30000));
    EXPECT_EQ(information->box("Edit1")->text(), QStringLiteral("clip.mp4"));
    EXPECT_EQ(QApplication::activeModalWidget(), information);
    information->accept();
    EXPECT_FALSE(information->isVisible());
}

TEST_F(FileListAttachTest, TheProjectsFilesAreTheListsRecordsInListOrder)
{
    const QString second = media.filePath(QStringLiteral("second.mp4"));
    ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=1", "-c:v", "libx264", second}));
    FileList& list = *parts.list;
    const Project& project = form->project();
    // True only when the project holds as many records as the list and each one agrees in name,
    // selection, duration and damaged packet count.
    auto projectFollows = [&] {
        if (int(project.files().size()) != list.count()) return false;
        for (int i = 0; i < list.count(); ++i) {
            const TList_item& mine = project.files()[size_t(i)];
            const TList_item& listed = list.at(i);
            if (mine.FileName != listed.FileName || mine.Selected != listed.Selected ||
                mine.Duration != listed.Duration || mine.DamagedPackets != listed.DamagedPackets)
                return false;
        }
        return true;
    };
    // The files in list order after each change; a removed first row moves the next one up.
    const struct {
        const char* name;
        std::function<void()> change;
        QStringList files;
    } steps[] = {
        {"added", [&] { list.addFiles({clip, second}); }, {clip, second}},
        {"selected", [&] { list.selectRow(0); }, {clip, second}},
        {"damaged packets", [&] { list.setDamagedPackets(1, 7); }, {clip, second}},
        {"removed", [&] { list.remove(); }, {second}},
        {"dropped", [&] { drop({clip}); }, {second, clip}},
        {"cleared", [&] { list.clear(); }, {}},
    };
    // Each change is followed by a wait for the list to settle, so rows added by an add or a drop
    // reach the project before it is compared; SCOPED_TRACE names the step in any failure.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        ASSERT_TRUE(settled());
        QStringList files;
        for (const TList_item& file : project.files()) files << file.FileName;
        EXPECT_EQ(files, step.files);
        EXPECT_TRUE(projectFollows());
    }
}

TEST_F(FileListAttachTest, CloseWhileAddingWaitsForTheAdd)
{
    // A named pipe holds the probe until its time limit; the close asked meanwhile comes after.
    const QString pipe = media.filePath(QStringLiteral("pipe.mp4"));
    // Nothing opens the pipe for writing, so probing it blocks until the 500 ms limit set on the
    // next line.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    parts.list->setProbeTimeout(500);
    bool visibleAfterClose = false;
    // The close comes 50 ms in, while the pipe's probe is still held, and the window must still be
    // visible right after it.
    QTimer::singleShot(50, [&] {
        form->close();
        visibleAfterClose = form->isVisible();
    });
    drop({pipe, clip});
    // The window disappears only once the add has finished, and no prompt is shown for the pipe
    // that timed out.
    EXPECT_TRUE(test::waitUntil([&] { return !form->isVisible(); }));
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_FALSE(parts.list->busy());
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(form->closing());
    // Opening the write end without blocking releases any reader still waiting on the pipe; when
    // there is none, the open fails and nothing is closed.
    const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

}  // namespace
}  // namespace qv
