// The real process starter against a small script of the test's own.
#include "platform/ProcessStarter.h"

#include "common/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// What the script wrote, once it has written its last line; empty when it never did.
QString waitForFile(const QString& path)
{
    // Rereads the whole file on each poll, because the script writes it through a redirection and
    // an earlier read may catch it only part-written; only the closing end line marks it complete.
    QByteArray bytes;
    const bool ended = qv::test::waitUntil([&] {
        QFile file(path);
        bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return bytes.endsWith("end\n");
    });
    return ended ? QString::fromUtf8(bytes) : QString();
}

TEST(ProcessStarter, StartsInItsOwnFolderWithArgumentsUntouched)
{
    QTemporaryDir temp;
    ASSERT_TRUE(QDir(temp.path()).mkpath("My Programs"));
    const QString program = temp.filePath("My Programs/report me");
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes its working folder, then each argument in brackets on a line of its own,
    // then end. The output goes to a file named after the script plus .out.
    script.write("#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; echo end; } > \"$0.out\"\n");
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);

    qv::DetachedProcessStarter starter;
    ASSERT_TRUE(starter.startDetached(program, {"two words", "$HOME", "; rm -rf x"}));
    // The working folder must be the program's own folder. Each argument, including the one with a
    // space, $HOME and the semicolon, must arrive as one unexpanded word.
    EXPECT_EQ(waitForFile(program + ".out"),
              temp.filePath("My Programs") + "\n[two words]\n[$HOME]\n[; rm -rf x]\nend\n");

    // Removed first so the next wait cannot be satisfied by the first run's output.
    QFile::remove(program + ".out");
    // The third argument replaces the program's own folder as the working folder.
    ASSERT_TRUE(starter.startDetached(program, {}, temp.path()));
    EXPECT_EQ(waitForFile(program + ".out"), temp.path() + "\nend\n");

    EXPECT_FALSE(starter.startDetached(temp.filePath("missing")));
}

}  // namespace
