/*
 * Makes and inspects media for the engine tests by running ffmpeg and ffprobe as child processes.
 * runProgram spawns a program, collects its standard output with standard error sent to /dev/null,
 * and reports whether it exited with 0. fixture builds each named file once in a folder shared by
 * test processes, writing under a partial name and renaming. The probe helpers turn ffprobe's JSON
 * or CSV output into values the tests compare. A per-process temporary folder serves tempPath and
 * is the fallback fixture folder.
 */
#include "common/MediaFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace qvtest {
namespace {

// Made on first use and kept for the life of the process; the XXXXXX is replaced to give each
// process its own folder.
QTemporaryDir& folder()
{
    static QTemporaryDir dir(QDir::tempPath() + "/qv-engine-XXXXXX");
    return dir;
}

}  // namespace

// Spawned without QProcess: its start leaves ThreadSanitizer blind to the locks this thread
// takes afterwards, so every test after the first fixture was made reported false races.
QByteArray runProgram(const QString& program, const QStringList& args, bool* ok)
{
    // ok stays false on every early return; only a child that exits normally with status 0 sets it
    // true.
    if (ok) *ok = false;
    // The byte arrays own the argument text; argv only points into them, so words must outlive the
    // spawn, and argv ends with the nullptr that posix_spawnp requires.
    std::vector<QByteArray> words{program.toLocal8Bit()};
    for (const QString& a : args) words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int out[2];
    // Both pipe ends close on exec, so the child keeps only the copy duplicated onto its standard
    // output, and reading sees end of file once the child closes it.
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp looks the program up on PATH and passes this process's environment.
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    QByteArray output;
    char buffer[4096];
    // Reads until end of file, retrying a read cut short by a signal; nothing is read when the
    // spawn failed.
    for (ssize_t n; spawned == 0 && ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR));)
        if (n > 0) output.append(buffer, n);
    ::close(out[0]);
    if (spawned != 0) return {};
    int status = 0;
    // Reaps the child, retrying on EINTR, so no zombie is left and the exit status is available.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (ok) *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return output;
}

namespace {

// The video source is always a lavfi input; the audio source is added as a second lavfi input only
// when it is not empty.
QStringList lavfi(const QString& video, const QString& audio)
{
    QStringList a{"-f", "lavfi", "-i", video};
    if (!audio.isEmpty()) a << "-f" << "lavfi" << "-i" << audio;
    return a;
}

}  // namespace

// Fixtures are shared by the test processes of one build (ctest runs every test in a process of
// its own) in the test home; results of a test go to a folder of its process.
QString fixtureFolder()
{
    // Worked out once per process: HOME/engine-fixtures when HOME is set and the folder can be
    // made, otherwise the process's temporary folder. mkpath only runs when HOME is set, because
    // of the && order.
    static const QString path = [] {
        const QString shared = qEnvironmentVariable("HOME") + "/engine-fixtures";
        return !qEnvironmentVariableIsEmpty("HOME") && QDir().mkpath(shared) ? shared : folder().path();
    }();
    return path;
}

int freeUdpPort()
{
    // The zeroed address has port 0, so bind lets the system pick a free loopback port, which
    // getsockname reads back. The socket is closed before returning, and the function returns 0
    // when either call fails.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    ::close(fd);
    return ok ? ntohs(addr.sin_port) : 0;
}

// Only builds a path in the process's temporary folder; no file is created.
std::string tempPath(const QString& name) { return (folder().path() + "/" + name).toStdString(); }

bool runFfmpeg(const QStringList& args)
{
    bool ok = false;
    // Output goes to the path given last in args; -y lets ffmpeg overwrite a file left there.
    runProgram("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args, &ok);
    return ok;
}

// An existing file is reused as it is. Otherwise ffmpeg writes a name holding this process's id,
// which is then renamed into place. If the rename fails but the file now exists, another process
// finished first and its copy is used. An empty string means ffmpeg or both of these failed.
std::string fixture(const QString& name, const QStringList& ffmpegArgs)
{
    const QString path = fixtureFolder() + "/" + name;
    if (QFile::exists(path)) return path.toStdString();
    // Made under a name of this process and renamed: parallel test processes never see half a file.
    const QString partial = QString("%1/partial-%2-%3").arg(fixtureFolder()).arg(QCoreApplication::applicationPid()).arg(name);
    if (!runFfmpeg(ffmpegArgs + QStringList{partial})) return {};
    if (!QFile::rename(partial, path) && !QFile::exists(path)) return {};
    return path.toStdString();
}

// A 3 s 320x240 test picture at 25 fps with a 440 Hz tone; -g 25 gives a key frame every 25 frames
// (once a second), with stereo AAC at 96k.
std::string h264Mp4()
{
    return fixture("h264.mp4", lavfi("testsrc2=size=320x240:rate=25:duration=3", "sine=frequency=440:duration=3") +
                                   QStringList{"-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p",
                                               "-c:a", "aac", "-ac", "2", "-b:a", "96k"});
}

// Video only: no audio input is given, so the file has a single stream.
std::string noAudioMp4()
{
    return fixture("noaudio.mp4", lavfi("testsrc2=size=320x240:rate=25:duration=2", {}) +
                                      QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p"});
}

// Six-channel AC-3 audio beside H.264 video in Matroska.
std::string surroundMkv()
{
    return fixture("surround.mkv",
                   lavfi("testsrc2=size=320x240:rate=25:duration=2", "sine=frequency=300:duration=2") +
                       QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "ac3", "-ac", "6"});
}

// MPEG-4 video at 400k with stereo MP3 in AVI.
std::string mpeg4Avi()
{
    return fixture("mpeg4.avi", lavfi("testsrc2=size=320x240:rate=25:duration=2", "sine=frequency=500:duration=2") +
                                    QStringList{"-c:v", "mpeg4", "-b:v", "400k", "-c:a", "libmp3lame", "-ac", "2"});
}

// MPEG-2 video with a key frame every 12 frames and MP2 audio in an MPEG transport stream.
std::string lateStartTs()
{
    return fixture("late.ts", lavfi("testsrc2=size=320x240:rate=25:duration=2", "sine=duration=2") +
                                  QStringList{"-c:v", "mpeg2video", "-g", "12", "-c:a", "mp2"});
}

// A 0.035 s tone at 8000 Hz: 0.035 × 8000 = 280 samples.
std::string shortWav()
{
    return fixture("short.wav", QStringList{"-f", "lavfi", "-i", "sine=duration=0.035:sample_rate=8000"});
}

// Gives an empty object when ffprobe fails or prints something that is not a JSON object.
QJsonObject probe(const std::string& file)
{
    const QByteArray out = runProgram("ffprobe", {"-v", "error", "-print_format", "json", "-show_format",
                                               "-show_streams", QString::fromStdString(file)});
    return QJsonDocument::fromJson(out).object();
}

// Takes the first CSV field of each line; lines that do not parse as a number (empty or N/A) are
// skipped. Sorting makes the result independent of the order ffprobe prints frames in.
std::vector<double> videoFrameTimes(const std::string& file)
{
    const QByteArray out = runProgram("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                               "frame=best_effort_timestamp_time", "-of", "csv=p=0",
                                               QString::fromStdString(file)});
    std::vector<double> times;
    for (const QByteArray& line : out.split('\n')) {
        bool ok = false;
        const double t = line.split(',').value(0).trimmed().toDouble(&ok);
        if (ok) times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    return times;
}

// One "size hash" entry per packet, in the order ffprobe lists them, so two files with the same
// packets give equal lists.
QStringList packetDigests(const std::string& file, const QString& streamSelector)
{
    const QByteArray out = runProgram("ffprobe", {"-v", "error", "-select_streams", streamSelector, "-show_entries",
                                               "packet=size,data_hash", "-show_data_hash", "md5", "-of", "json",
                                               QString::fromStdString(file)});
    QStringList lines;
    for (const QJsonValue& p : QJsonDocument::fromJson(out).object()["packets"].toArray())
        lines << p.toObject()["size"].toString() + " " + p.toObject()["data_hash"].toString();
    return lines;
}

// The latest packet end over the selected streams: a packet at 1.96 s lasting 0.04 s ends at 2.0.
// Gives 0 when there are no packets.
double streamEnd(const std::string& file, const QString& streamSelector)
{
    const QByteArray out = runProgram("ffprobe", {"-v", "error", "-select_streams", streamSelector, "-show_entries",
                                               "packet=pts_time,duration_time", "-of", "json",
                                               QString::fromStdString(file)});
    double end = 0;
    for (const QJsonValue& p : QJsonDocument::fromJson(out).object()["packets"].toArray())
        end = std::max(end, p.toObject()["pts_time"].toString().toDouble() +
                                p.toObject()["duration_time"].toString().toDouble());
    return end;
}

// Gives an empty string when the lists match; a count mismatch is reported before any packet is
// compared.
QString firstDifference(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size()) return QString("%1 packets against %2").arg(a.size()).arg(b.size());
    for (int i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return QString("packet %1 differs").arg(i);
    return {};
}

// nth counts from 0 among streams of the type only, because nth-- runs only after the type
// matches; nth 1 for "audio" gives the second audio stream. An empty object means there are too
// few.
QJsonObject streamOf(const QJsonObject& probed, const QString& type, int nth)
{
    for (const QJsonValue& s : probed["streams"].toArray())
        if (s.toObject()["codec_type"].toString() == type && nth-- == 0) return s.toObject();
    return {};
}

// Counts the streams whose codec_type equals type, for example "video" or "audio".
int streamCount(const QJsonObject& probed, const QString& type)
{
    int n = 0;
    for (const QJsonValue& s : probed["streams"].toArray())
        if (s.toObject()["codec_type"].toString() == type) ++n;
    return n;
}

}  // namespace qvtest
