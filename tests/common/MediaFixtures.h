// Small media files made at test time with the ffmpeg program, and ffprobe as the oracle.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace qvtest {

// Folder of the fixtures of this test run (made once, removed at exit).
QString fixtureFolder();
// Makes (once) a fixture named name with the given ffmpeg arguments; returns its path or an
// empty text when ffmpeg failed.
std::string fixture(const QString& name, const QStringList& ffmpegArgs);
// Runs ffmpeg with the arguments; true on success.
bool runFfmpeg(const QStringList& args);
// Runs a test tool (ffmpeg, ffprobe, convert) and returns what it printed; *ok tells whether it
// ended with status 0. Tests start programs only through this: QProcess leaves ThreadSanitizer
// blind to the locks the starting thread takes afterwards.
QByteArray runProgram(const QString& program, const QStringList& args, bool* ok = nullptr);

// Common fixtures.
std::string h264Mp4();        // 320x240 25 fps H.264 + stereo AAC, 3 s, key frame every 25
std::string noAudioMp4();     // 320x240 25 fps H.264, 2 s, no audio
std::string surroundMkv();    // 320x240 H.264 + 5.1 AC3, 2 s
std::string mpeg4Avi();       // 320x240 25 fps MPEG-4 + MP3, 2 s
std::string lateStartTs();    // MPEG-TS whose time stamps start late, 2 s
std::string shortWav();       // 35 ms of sound

// ffprobe -show_format -show_streams as JSON.
QJsonObject probe(const std::string& file);
// Presentation times of the video pictures (seconds), in display order.
std::vector<double> videoFrameTimes(const std::string& file);
// Packets of one stream: "pts size hash" lines (ffprobe -show_packets -show_data_hash).
QStringList packetDigests(const std::string& file, const QString& streamSelector);
// End of the last packet of one stream (seconds).
double streamEnd(const std::string& file, const QString& streamSelector);
// Empty when both packet lists are equal, else where they part.
QString firstDifference(const QStringList& a, const QStringList& b);
QJsonObject streamOf(const QJsonObject& probed, const QString& type, int nth = 0);
int streamCount(const QJsonObject& probed, const QString& type);

std::string tempPath(const QString& name);
// A local UDP port nobody sends to: a demuxer reading it waits for data that never comes.
int freeUdpPort();

}  // namespace qvtest
