// The built Setup_Quorvel as a user runs it, in a home of the test's own: it installs, the
// installed quorvel-cli reads a clip, and the installed uninstaller takes everything away again.
#include "SetupTestSupport.h"

#include <QProcess>

namespace {

using namespace qv::testing;

// Result of one run. code stays -1 when the program did not finish in time, and is -2 when it
// ended abnormally.
struct Ran {
    int code = -1;
    QString out;
    QString err;
};

Ran runProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env, int timeoutMs = 60000)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    Ran ran;
    // On timeout the process is killed and waited for so it is not left running, and the untouched
    // Ran with code -1 is returned.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return ran;
    }
    ran.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    ran.out = QString::fromUtf8(process.readAllStandardOutput());
    ran.err = QString::fromUtf8(process.readAllStandardError());
    return ran;
}

TEST(BuiltSetup, InstallsARunningProgramAndItsUninstallerTakesItAllAway)
{
    ASSERT_TRUE(QFile::exists(QV_SETUP_FILE));
    QTemporaryDir temp;
    const QString home = temp.filePath("home");
    for (const char* folder : {"Documents", "Desktop", "runtime"}) QDir().mkpath(home + "/" + folder);
    // Made owner-only, as the XDG base directory rules require of the folder named by
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Points every folder the programs could write to into the test's own home, so the tree before
    // installing can be compared with the tree after uninstalling. Offscreen lets the windows run
    // with no display, and dropping the session bus address keeps the programs off the caller's
    // session. The prompt and open logs are read back at the end.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    env.remove("XDG_DOCUMENTS_DIR");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QV_TESTING", "1");
    env.insert("QV_PROMPT_LOG", temp.filePath("prompts.log"));
    env.insert("QV_OPEN_LOG", temp.filePath("opened.log"));
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    const QStringList homeBefore = treeOf(home);

    const QString destination = home + "/Documents/Brindlewick";
    const Ran installed = runProgram(QV_SETUP_FILE, {"--install-to", destination}, env);
    ASSERT_EQ(installed.code, 0) << installed.err.toStdString();
    const QString folder = destination + "/Quorvel/";
    // The installer prints the folder it installed into, ending in a slash.
    EXPECT_EQ(installed.out.trimmed(), folder);
    for (const char* file : {"Quorvel", "unin00000", "quorvel-cli", "Data/libqvengine.so", "Data/OldFilm.Dat",
                             "Updata.dat", "Uninstall.txt"})
        EXPECT_TRUE(QFile::exists(folder + file)) << file;
    EXPECT_TRUE(QFile::exists(home + "/Desktop/Quorvel.desktop"));
    EXPECT_TRUE(QFile::exists(home + "/.local/share/applications/Quorvel/Uninstall.desktop"));

    // The installed tool reads a clip.
    const QString clip = temp.filePath("clip.mp4");
    // ffmpeg makes a one-second 160x120 H.264 clip from its test pattern source, for the installed
    // tool to probe.
    ASSERT_EQ(runProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1",
                                    "-c:v", "libx264", "-pix_fmt", "yuv420p", clip}, env).code, 0);
    const Ran probed = runProgram(folder + "quorvel-cli", {"probe", clip}, env);
    EXPECT_EQ(probed.code, 0) << probed.err.toStdString();
    EXPECT_TRUE(probed.out.contains("VideoCodec: h264")) << probed.out.toStdString();
    EXPECT_TRUE(probed.out.contains("Width: 160")) << probed.out.toStdString();

    // The installed uninstaller, as the menu entry starts it.
    const Ran removed = runProgram(folder + "unin00000", {}, env);
    EXPECT_EQ(removed.code, 0) << removed.err.toStdString();
    // Each logged prompt is its title, a tab, then the message.
    EXPECT_EQ(readFile(temp.filePath("prompts.log")), "Tip\tQuorvel was successfully removed from your computer.\n");
    EXPECT_EQ(readFile(temp.filePath("opened.log")), QByteArray(QV_UNINSTALL_PAGE) + "\n");
    QStringList left = treeOf(home);
    // Folders that only held the removed entries may remain empty and are dropped from the
    // comparison; everything else in the home must match the earlier tree.
    left.removeAll(".local/"), left.removeAll(".local/share/"), left.removeAll(".local/share/applications/");
    left.removeAll(".config/");
    EXPECT_EQ(left, homeBefore);
}

}  // namespace
