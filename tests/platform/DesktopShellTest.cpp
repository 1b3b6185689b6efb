/*
 * Tests the Linux desktop shell through two recording callbacks, one for opening a URL and one for
 * asking the file manager to show a file. Showing a file always goes through the file manager
 * first, and when that returns false the file's parent folder is opened instead. Paths with %, #
 * and ? must reach the open callback as local-file URLs.
 */
#include "platform/DesktopShell.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Recorder {
    std::vector<QUrl> opened;
    std::vector<QUrl> shown;
    bool fileManagerAnswers = true;
    // The returned shell holds this Recorder's address, so the Recorder must outlive it.
    qv::LinuxDesktopShell shell() {
        return qv::LinuxDesktopShell([this](const QUrl& u) { opened.push_back(u); return true; },
                                     [this](const QUrl& u) { shown.push_back(u); return fileManagerAnswers; });
    }
};

TEST(LinuxDesktopShell, ShowsTheFileThroughTheFileManagerOrOpensItsFolder)
{
    for (const bool answers : {true, false}) {
        Recorder r;
        r.fileManagerAnswers = answers;
        auto shell = r.shell();
        EXPECT_TRUE(shell.showInFileManager("/videos/out/clip_(new).mp4"));
        ASSERT_EQ(r.shown.size(), 1u);
        EXPECT_EQ(r.shown[0], QUrl::fromLocalFile("/videos/out/clip_(new).mp4"));
        if (answers) {
            EXPECT_TRUE(r.opened.empty());
        } else {
            ASSERT_EQ(r.opened.size(), 1u);
            EXPECT_EQ(r.opened[0], QUrl::fromLocalFile("/videos/out"));
        }
    }
}

TEST(LinuxDesktopShell, PathsWithUrlCharactersStayLocalFiles)
{
    Recorder r;
    auto shell = r.shell();
    shell.openPath("/videos/50% #1 ?.mp4");
    ASSERT_EQ(r.opened.size(), 1u);
    EXPECT_TRUE(r.opened[0].isLocalFile());
    EXPECT_EQ(r.opened[0].toLocalFile(), "/videos/50% #1 ?.mp4");
    // An empty path opens nothing and returns false.
    EXPECT_FALSE(shell.openPath(QString()));
}

}  // namespace
