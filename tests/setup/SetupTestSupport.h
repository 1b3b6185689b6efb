// What the installer and uninstaller tests share: a home folder of the test's own with the
// services pointed into it, and small payloads made on the spot.
#pragma once

#include "platform/DesktopShortcuts.h"
#include "platform/Services.h"
#include "setup/InstallRun.h"
#include "setup/Payload.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace qv::testing {

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file and folder under root, relative, sorted.
inline QStringList treeOf(const QString& root)
{
    QStringList entries;
    QDir dir(root);
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        entries << info.fileName() + (info.isDir() && !info.isSymLink() ? "/" : "");
        if (info.isDir() && !info.isSymLink())
            for (const QString& inner : treeOf(info.filePath())) entries << info.fileName() + "/" + inner;
    }
    entries.sort();
    return entries;
}

// HOME and the XDG folders in a temporary folder, the fakes of every service pointed at it, and
// the real desktop entry maker so that shortcuts are real files there. Restores all on leaving.
class TestHome {
public:
    TestHome()
    {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
            saved_[name] = qgetenv(name);
        qputenv("HOME", path().toUtf8());
        qputenv("XDG_DATA_HOME", (path() + "/.local/share").toUtf8());
        qputenv("XDG_CONFIG_HOME", (path() + "/.config").toUtf8());
        qputenv("XDG_RUNTIME_DIR", (path() + "/runtime").toUtf8());
        for (const char* folder : {"Documents", "Desktop", ".local/share/applications", "runtime"})
            QDir().mkpath(path() + "/" + folder);
        QFile::setPermissions(path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        fakes.folders.documentsFolder = documents();
        fakes.folders.desktopFolder = path() + "/Desktop";
        fakes.folders.startMenuFolder = applications();
        services().shortcuts = &realShortcuts;
    }
    ~TestHome()
    {
        for (const auto& [name, value] : saved_) qputenv(name.c_str(), value);
    }
    QString path() const { return temp_.path() + "/home"; }
    QString documents() const { return path() + "/Documents"; }
    QString applications() const { return path() + "/.local/share/applications"; }
    QString desktopEntry() const { return path() + "/Desktop/Quorvel.desktop"; }
    QString outside() const { return temp_.path() + "/outside"; }  // beside the home, not in it

    FakeServices fakes;
    DesktopEntryShortcutMaker realShortcuts;

private:
    QTemporaryDir temp_;
    std::map<std::string, QByteArray> saved_;
};

// A small payload in the installer's order: programs are shell scripts with an ELF-looking
// head so that they are carried as programs.
inline std::vector<std::pair<QString, QByteArray>> smallPayloadFiles()
{
    const QByteArray program = QByteArrayLiteral("\x7f" "ELF not really a program\n");
    return {{"Help.html", "<html>help</html>\n"},
            {"Quorvel", program + "main"},
            {"Complete.wav", "RIFF....WAVE"},
            {"Upgrade", program + "upgrade"},
            {"unin00000", program + "uninstaller"},
            {"Updata.dat", "THE LICENCE\nline two\n"},
            {"Data/libqvengine.so", "engine"},
            {"Data/OldFilm.Dat", "film"},
            {"Example/Animated/01.gif", "GIF89a"},
            {"Example/Protection/19.png", "\x89PNG"},
            {"quorvel-cli", program + "cli"}};
}

// Writes the payload file into folder; the program part is a few bytes of nothing.
inline QString makeSmallPayload(const QString& folder,
                                const std::vector<std::pair<QString, QByteArray>>& files = smallPayloadFiles())
{
    std::vector<PayloadSource> sources;
    for (const auto& [name, bytes] : files) {
        const QString path = folder + "/staged/" + name;
        writeFile(path, bytes);
        if (bytes.startsWith("\x7f" "ELF")) QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        sources.push_back({name, path});
    }
    writeFile(folder + "/program", "installer program");
    QString error;
    const QString output = folder + "/Setup_Quorvel";
    EXPECT_TRUE(writePayload(folder + "/program", sources, output, &error)) << error.toStdString();
    return output;
}

inline QStringList payloadNames()
{
    QStringList names;
    for (const auto& file : smallPayloadFiles()) names << file.first;
    return names;
}

}  // namespace qv::testing
