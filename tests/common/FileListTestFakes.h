// A scripted prober and media fixture helpers for the file list tests.
#pragma once

#include "common/MediaFixtures.h"
#include "core/FileListProbe.h"
#include "engine/EngineApi.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <map>
#include <ostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace qv::test {

// How the fake prober treats one file name.
struct FakeMedia {
    bool opens = true;
    bool decodes = true;
    bool hangs = false;   // LoadFile blocks until the gate opens
    bool throws = false;  // LoadFile throws
    std::string info;
    TStreamRecords streams;
    // CopyToBitmap uses this frame size.
    int frameWidth = 320;
    int frameHeight = 240;
    uint8_t grey = 0x80;  // every byte of the picture
};

// Opened by the test to release probes that hang.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> waiting{0};  // probes held at the gate now
    // Sets open under the lock and wakes every waiter. The gate then stays open, so later waits
    // return at once.
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
    // waiting is counted before the lock is taken, so a test can see a probe arrive at the gate,
    // and it drops once the gate opens.
    void wait()
    {
        ++waiting;
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return open; });
        --waiting;
    }
};

// An information text in the prober's form.
inline std::string infoText(const std::string& name, const std::string& size,
                            const std::string& duration, const std::string& bitrate,
                            const std::string& video, const std::string& audio = {})
{
    // Lines end in CRLF. The video and audio stream lines are left out when their text is empty.
    std::string t = "File Name: " + name + "\r\nFile Size: " + size + "\r\nDuration: " + duration +
                    ", start: 0.000000, bitrate: " + bitrate + "\r\n";
    if (!video.empty()) t += "  Stream #0(und): Video: " + video + "\r\n";
    if (!audio.empty()) t += "  Stream #1(und): Audio: " + audio + "\r\n";
    return t;
}

// A 320x240, 25 fps H.264 file with mono 44100 Hz AAC; the stream records give the same size, rate
// and channel count as the text.
inline FakeMedia plainMedia(const std::string& name)
{
    FakeMedia m;
    m.info = infoText(name, "12.34 mb", "00:00:02.005", "353 kb/s",
                      "h264 (High) (avc1 / 0x31637661), yuv420p, 320x240, 270 kb/s, 25 fps",
                      "aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono, fltp, 69 kb/s");
    m.streams.Duration = 2000000;
    m.streams.VideoBitRate = 270568;
    m.streams.VideoWidth = 320;
    m.streams.VideoHeight = 240;
    m.streams.VideoDisplayAspect = 4.0 / 3.0;
    m.streams.VideoFrameRateNum = 25;
    m.streams.VideoFrameRateDen = 1;
    m.streams.AudioBitRate = 69671;
    m.streams.AudioChannels = 1;
    m.streams.AudioSampleRate = 44100;
    return m;
}

// The media the fake knows; unknown names do not open.
struct FakeLibrary {
    // Guards media only; the counters are atomic and are read without it.
    std::mutex mutex;
    std::map<std::string, FakeMedia> media;
    Gate gate;
    std::atomic<int> created{0};
    std::atomic<int> alive{0};  // decoders not yet destroyed
    std::atomic<int> seeks{0};
    // Holds the time passed to the latest Seek; -2 until the first Seek.
    std::atomic<int64_t> lastSeek{-2};

    void add(const QString& name, FakeMedia m)
    {
        std::lock_guard lock(mutex);
        media[name.toStdString()] = std::move(m);
    }
    void add(const QString& name) { add(name, plainMedia(name.toStdString())); }
    // Copies the entry under the lock, so a prober keeps its own FakeMedia even if the test adds
    // or replaces names later.
    bool find(const std::string& name, FakeMedia* out)
    {
        std::lock_guard lock(mutex);
        auto it = media.find(name);
        if (it == media.end()) return false;
        *out = it->second;
        return true;
    }
};

// Each prober counts itself in the library's alive counter for as long as it exists.
class FakeProber : public TFFDecoder {
public:
    explicit FakeProber(std::shared_ptr<FakeLibrary> library) : library_(std::move(library))
    {
        ++library_->alive;
    }
    ~FakeProber() override { --library_->alive; }
    // Checks run in this order: an unknown name fails, a hanging file waits at the gate, then it
    // may throw, then opens decides. Only a success stores the media and marks the file loaded.
    bool LoadFile(const std::string& fileName, const std::string&) override
    {
        FakeMedia m;
        if (!library_->find(fileName, &m)) return false;
        if (m.hangs) library_->gate.wait();
        if (m.throws) throw std::runtime_error("broken");
        if (!m.opens) return false;
        media_ = m;
        loaded_ = true;
        return true;
    }
    // Succeeds only after a successful LoadFile of media that decodes.
    bool Decode(int) override { return loaded_ && media_.decodes; }
    int64_t FramePTS() const override { return 0; }
    bool EndOfStream() const override { return false; }
    // Always succeeds and records the count and the time, even when no file is loaded.
    bool Seek(int, int64_t t) override
    {
        ++library_->seeks;
        library_->lastSeek = t;
        return true;
    }
    std::string FileInfoText() override { return media_.info; }
    TStreamRecords StreamRecords() override { return media_.streams; }
    void SetBitsPixel(int) override {}
    // Four bytes per pixel, all set to grey: 320x240 gives a stride of 1280 and 307200 bytes of
    // 0x80.
    bool CopyToBitmap(FrameBuffer& out) override
    {
        out.width = media_.frameWidth;
        out.height = media_.frameHeight;
        out.stride = out.width * 4;
        out.pixels.assign(size_t(out.stride) * size_t(out.height), media_.grey);
        return true;
    }
    void CloseFile() override { loaded_ = false; }
    bool FileLoaded() const override { return loaded_; }
    std::string LastError() const override { return {}; }

private:
    std::shared_ptr<FakeLibrary> library_;
    FakeMedia media_;
    bool loaded_ = false;
};

// Every call counts in created and makes a prober that shares the library.
inline DecoderFactory fakeFactory(const std::shared_ptr<FakeLibrary>& library)
{
    return [library]() -> std::unique_ptr<TFFDecoder> {
        ++library->created;
        return std::make_unique<FakeProber>(library);
    };
}

// Runs the ffmpeg program (a test tool only) with the arguments; true on success.
inline bool runFfmpeg(const QStringList& args)
{
    // -nostdin keeps ffmpeg from reading the terminal and -y lets it overwrite; ok is true only
    // for exit status 0.
    bool ok = false;
    qvtest::runProgram(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y"} + args, &ok);
    return ok;
}

// Runs ffprobe and returns its output (for the values compared against).
inline QString runFfprobe(const QStringList& args)
{
    // The output is trimmed so that a single value compares without its trailing newline.
    return QString::fromUtf8(qvtest::runProgram(QStringLiteral("ffprobe"), QStringList{"-v", "error"} + args)).trimmed();
}

}  // namespace qv::test
