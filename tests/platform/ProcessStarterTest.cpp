// The real process starter against a small script of the test's own.
#include "platform/ProcessStarter.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QString waitForFile(const QString& path)
{
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QFile file(path);
        if (file.exists() && file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            if (bytes.endsWith("end\n")) return QString::fromUtf8(bytes);
        }
        QThread::msleep(20);
    }
    return {};
}

TEST(ProcessStarter, StartsInItsOwnFolderWithArgumentsUntouched)
{
    QTemporaryDir temp;
    ASSERT_TRUE(QDir(temp.path()).mkpath("My Programs"));
    const QString program = temp.filePath("My Programs/report me");
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; echo end; } > \"$0.out\"\n");
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);

    qv::DetachedProcessStarter starter;
    ASSERT_TRUE(starter.startDetached(program, {"two words", "$HOME", "; rm -rf x"}));
    EXPECT_EQ(waitForFile(program + ".out"),
              temp.filePath("My Programs") + "\n[two words]\n[$HOME]\n[; rm -rf x]\nend\n");

    QFile::remove(program + ".out");
    ASSERT_TRUE(starter.startDetached(program, {}, temp.path()));
    EXPECT_EQ(waitForFile(program + ".out"), temp.path() + "\nend\n");

    EXPECT_FALSE(starter.startDetached(temp.filePath("missing")));
}

}  // namespace
