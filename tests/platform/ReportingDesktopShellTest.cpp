// Commands that open something outside the program tell the user, with the address or path,
// when nothing on the machine opens it.
#include "platform/DesktopShell.h"
#include "platform/PromptService.h"
#include "platform/ReportingDesktopShell.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace qv {
namespace {

// One command to send through the reporting shell, with the text its warning must show as a whole
// line.
struct Command {
    const char* name;
    std::function<bool(DesktopShell&)> run;
    QString target;  // shown on a line of its own
};

TEST(ReportingDesktopShell, WithoutALauncherTheUserIsToldWhatAndWhere)
{
    QTemporaryDir folder;
    const std::vector<Command> commands{
        {"web page", [](DesktopShell& s) { return s.openUrl(QUrl("https://quorvel.example/help")); },
         "https://quorvel.example/help"},
        {"mail", [](DesktopShell& s) { return s.openUrl(QUrl("mailto:support@quorvel.example")); },
         "support@quorvel.example"},
        {"folder", [&](DesktopShell& s) { return s.openPath(folder.path()); }, folder.path()},
        {"help file", [](DesktopShell& s) { return s.openPath("/opt/quorvel/Help.html"); }, "/opt/quorvel/Help.html"},
        {"destination", [](DesktopShell& s) { return s.showInFileManager("/videos/out/a_(new).mp4"); },
         "/videos/out/a_(new).mp4"},
    };
    // Every command runs once with the wrapped fake reporting success and once reporting failure.
    // Either way the call must reach the wrapped shell exactly once, and its result must come back
    // unchanged.
    for (const bool launcher : {true, false}) {
        for (const Command& c : commands) {
            SCOPED_TRACE(std::string(c.name) + (launcher ? " with a launcher" : " without"));
            FakeDesktopShell desktop;
            desktop.result = launcher;
            ReportingDesktopShell shell(desktop);
            // The prompt service is never handed to the shell, yet the prompts it shows are
            // expected in prompts.shown.
            FakePromptService prompts;
            EXPECT_EQ(c.run(shell), launcher);
            EXPECT_EQ(desktop.openedUrls.size() + desktop.openedPaths.size() + desktop.shownFiles.size(), 1u);
            if (launcher) {
                EXPECT_TRUE(prompts.shown.empty());
                continue;
            }
            ASSERT_EQ(prompts.shown.size(), 1u);
            EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Warning);
            // The target must be an entire line of the message, so the mail case expects the
            // address without its mailto: scheme.
            EXPECT_TRUE(prompts.shown[0].text.split('\n').contains(c.target)) << prompts.shown[0].text.toStdString();
        }
    }
    EXPECT_TRUE(couldNotOpenText("folder", folder.path()).contains("folder"));
}

TEST(PromptServiceBox, MessagesCanBeSelectedAndCopied)
{
    Qt::TextInteractionFlags flags;
    // A zero-delay timer fires once the prompt's modal box is running its own event loop. It
    // records the box's text flags and accepts the box so that prompt returns. With no modal box
    // active, flags stay empty and the check below fails.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            flags = box->textInteractionFlags();
            box->accept();
        }
    });
    prompt(nullptr, "Could not open", couldNotOpenText("address", "https://quorvel.example"));
    EXPECT_TRUE(flags.testFlag(Qt::TextSelectableByMouse));
}

}  // namespace
}  // namespace qv
