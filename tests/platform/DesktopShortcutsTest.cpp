/*
 * Checks the desktop-entry shortcut maker against files in a temporary folder. A program path
 * becomes an Application entry whose Exec line quotes and escapes every character of the path. An
 * address or a document becomes a Link entry with a URL. A shortcut name not ending in .desktop is
 * refused and no file is written. Each test reads the entry back as text through entryText and
 * looks for whole lines.
 */
#include "platform/DesktopShortcuts.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives an empty string when the file cannot be opened, so a missing shortcut makes each contains
// check fail instead of stopping the test.
QString entryText(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(DesktopShortcuts, ProgramShortcutQuotesEveryCharacterOfThePath)
{
    QTemporaryDir temp;
    // A folder name that would start a second command or expand a variable if it were not quoted.
    const QString folder = temp.filePath("a \"b\" $HOME `id` 100%");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + "/Quorvel";
    QFile exe(program);
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.close();
    exe.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    qv::DesktopEntryShortcutMaker maker;
    const QString shortcut = temp.filePath("Quorvel.desktop");
    QString error;
    ASSERT_TRUE(maker.create(program, QString(), QString(), shortcut, &error)) << error.toStdString();
    const QString text = entryText(shortcut);
    EXPECT_TRUE(text.contains("Type=Application\n"));
    EXPECT_TRUE(text.contains("Name=Quorvel\n"));
    // Exec escaping first (quote, backslash before " ` $ \, %% for %), then the file format's
    // own backslash escape on top.
    const QString exec = "\"" + temp.path() + "/a \\\\\"b\\\\\" \\\\$HOME \\\\`id\\\\` 100%%/Quorvel\"";
    EXPECT_TRUE(text.contains("Exec=" + exec + "\n")) << text.toStdString();
    // The written shortcut must itself be executable by its owner.
    EXPECT_TRUE(QFile::permissions(shortcut) & QFile::ExeOwner);
}

TEST(DesktopShortcuts, AddressesAndDocumentsBecomeLinks)
{
    QTemporaryDir temp;
    qv::DesktopEntryShortcutMaker maker;
    ASSERT_TRUE(maker.create("https://quorvel.example.org/", {}, {}, temp.filePath("Quorvel on the web.desktop")));
    EXPECT_TRUE(entryText(temp.filePath("Quorvel on the web.desktop"))
                    .contains("Type=Link\nURL=https://quorvel.example.org/\n"));
    ASSERT_TRUE(maker.create("/opt/Quorvel/Help.html", {}, {}, temp.filePath("Help.desktop")));
    EXPECT_TRUE(entryText(temp.filePath("Help.desktop")).contains("URL=file:///opt/Quorvel/Help.html\n"));
}

TEST(DesktopShortcuts, RefusesOtherExtensions)
{
    QTemporaryDir temp;
    qv::DesktopEntryShortcutMaker maker;
    QString error;
    EXPECT_FALSE(maker.create("/bin/true", {}, {}, temp.filePath("Quorvel.lnk"), &error));
    EXPECT_EQ(error, "EXT name only is 'desktop'!");
    // A refused request must leave nothing at the shortcut path.
    EXPECT_FALSE(QFile::exists(temp.filePath("Quorvel.lnk")));
}

}  // namespace
