// The one interface between the program and the media engine module (Data/libqvengine.so).
// Abstract classes, plain structs and std::function callbacks only: no Qt, no FFmpeg types.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// A picture crossing the engine boundary: 32-bit BGRA (QImage::Format_RGB32 memory order).
// Does not own its pixels.
struct VideoFrame {
    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;   // bytes per row
    int64_t pts = 0;  // microseconds from the file start
};

// Rows [top, bottom) of a picture.
struct RowBand {
    int top = 0;
    int bottom = 0;
    friend bool operator==(const RowBand&, const RowBand&) = default;
};

// The rows a picture hook may change in one picture: every row, or only those of the bands (in
// any order; none when it draws nothing there).
struct HookReach {
    bool allRows = true;
    std::vector<RowBand> bands;
    static HookReach everyRow() { return {}; }
    static HookReach rows(std::vector<RowBand> bands) { return {false, std::move(bands)}; }
};

// An owned 32-bit BGRA picture, filled by TFFDecoder::CopyToBitmap.
struct FrameBuffer {
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    int stride = 0;
    int64_t pts = 0;
    VideoFrame view() { return VideoFrame{pixels.data(), width, height, stride, pts}; }
};

// Runs a callback on the caller's chosen thread (the program posts to the Qt event loop).
using Dispatcher = std::function<void(std::function<void()>)>;

struct TInputOptions {
    std::string FileName;
    std::string Options;  // ffmpeg command-line syntax
};

struct TOutputOptions {
    std::string FileName;
    std::string Options;  // ffmpeg command-line syntax
    bool VideoInputHook = false;
    int VideoHookBitsPixel = 32;
};

struct TProgressInfo {
    int TaskIndex = 0;
    int64_t CurrentDuration = 0;
    int64_t TotalDuration = 0;
};

struct TTerminateInfo {
    int TaskIndex = -1;  // -1: the whole batch has ended
    bool Finished = false;
    bool Exception = false;
    std::string ExceptionMsg;
    int64_t DamagedPackets = 0;  // input packets that could not be decoded and were skipped
};

// Stream records of the prober; -1 where the stream or value is missing.
struct TStreamRecords {
    int64_t Duration = -1;  // microseconds
    int64_t VideoBitRate = -1;
    int VideoWidth = -1;
    int VideoHeight = -1;
    double VideoDisplayAspect = -1;
    int VideoFrameRateNum = -1;
    int VideoFrameRateDen = -1;
    int64_t AudioBitRate = -1;
    int AudioChannels = -1;
    int AudioSampleRate = -1;
};

enum SeekFlags : int {
    SeekAccurate = 0,  // land on the first picture at or after the time
    SeekKeyFrame = 1,  // land on the key frame at or before the time
};

// Prober: opens a file, reports what is in it, decodes its video pictures one by one.
class TFFDecoder {
public:
    virtual ~TFFDecoder() = default;
    virtual bool LoadFile(const std::string& fileName, const std::string& format = {}) = 0;
    virtual bool Decode(int streamIndex = -1) = 0;  // next video picture; false at the end
    virtual int64_t FramePTS() const = 0;            // µs from the file start, -1 when none
    virtual bool EndOfStream() const = 0;
    virtual bool Seek(int flags, int64_t timeUs) = 0;
    virtual std::string FileInfoText() = 0;  // lines ended by "\r\n"
    virtual TStreamRecords StreamRecords() = 0;
    virtual void SetBitsPixel(int bits) = 0;  // 32 only
    virtual bool CopyToBitmap(FrameBuffer& out) = 0;
    virtual void CloseFile() = 0;
    virtual bool FileLoaded() const = 0;
    virtual std::string LastError() const = 0;
};

// Read event of the wave input adapter.
struct TWaveReadInfo {
    int64_t PacketPTS = 0;       // µs
    int64_t PacketCount = 0;     // packets requested so far
    int BufferSize = 0;          // bytes
    int64_t BytesDelivered = 0;  // bytes delivered so far
    int SampleRate = 0;
    int BitsPerSample = 0;
    int Channels = 0;
};

// Returns the number of bytes written into buffer, or -1 to end the input.
using TWaveReadEvent = std::function<int(uint8_t* buffer, const TWaveReadInfo& info)>;

// An input selected by "-f waveinput" whose samples come from a callback. The input's file
// name is the adapter's identity as decimal text. The read event is given when the adapter is
// made and stays until it is destroyed; destruction waits for a read in progress.
class TWaveInputAdapter {
public:
    virtual ~TWaveInputAdapter() = default;
    virtual int64_t Identity() const = 0;
};

// The encoder's events, given once when the encoder is made and kept until it is destroyed.
struct TEncoderEvents {
    // Through the dispatcher (the caller's thread):
    std::function<void(const TProgressInfo&)> OnProgress;
    std::function<void(const TTerminateInfo&)> OnTerminate;
    // On a worker thread, for every decoded input picture before scaling; what it draws is
    // encoded.
    std::function<void(int taskIndex, VideoFrame& frame)> OnVideoInputHook;
    // On the same thread just before OnVideoInputHook, with that picture's time (µs from the file
    // start) and size: the rows the hook may change in it. Only those rows are sure to hold the
    // picture when the hook runs, so it must neither change nor read any other; a picture with
    // none goes on as decoded without the hook. Unset: every row.
    std::function<HookReach(int taskIndex, int64_t timeUs, int width, int height)> OnVideoInputReach;
};

// Encoder: a queue of tasks, one output file each, run one after another on a worker thread.
// Stop(true) returns once no event runs and none will start for what ran so far: events
// still waiting in the dispatcher are dropped. Called from inside an event it does not wait.
class TFFEncoder {
public:
    explicit TFFEncoder(TEncoderEvents events = {}) : events_(std::move(events)) {}
    virtual ~TFFEncoder() = default;
    TFFEncoder(const TFFEncoder&) = delete;
    TFFEncoder& operator=(const TFFEncoder&) = delete;
    virtual void SetDispatcher(Dispatcher dispatcher) = 0;
    virtual int AddTask(const std::string& fileName, const TInputOptions& input) = 0;
    virtual int AddInput(int task, const std::string& fileName, const TInputOptions& input) = 0;
    virtual int SetOutput(int task, const std::string& fileName, const TOutputOptions& output) = 0;
    virtual bool StartTask(int parallel = 1) = 0;
    virtual bool Pause() = 0;
    virtual bool Resume() = 0;
    virtual bool Paused() const = 0;
    virtual bool Stop(bool wait) = 0;
    virtual bool ClearTasks() = 0;
    virtual bool RemoveTask(int task) = 0;
    virtual int TaskCount() const = 0;
    virtual std::string GetOutputOptions(int task, int index = 0) const = 0;  // output file name
    virtual bool Working() const = 0;
    virtual void SetThreadPriority(int priority) = 0;  // 0..6, default 3
    virtual int ThreadPriority() const = 0;
    // How often OnProgress comes while a task runs: every 500 ms unless asked otherwise (tests of
    // short clips ask for more). Encoders that report no progress ignore it.
    virtual void SetProgressInterval(int64_t intervalUs) { (void)intervalUs; }
    virtual std::string LastError() const = 0;
    const TEncoderEvents& Events() const { return events_; }

private:
    const TEncoderEvents events_;
};

// Player states of OnState.
enum TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };

// What a player reports, fixed when it is made.
struct TPlayerEvents {
    Dispatcher dispatcher;  // OnFileOpen, OnPosition and OnState run through it
    std::function<void(int64_t durationUs, int frameWidth, int frameHeight, int screenWidth,
                       int screenHeight)>
        OnFileOpen;
    std::function<void(int64_t timeUs)> OnPosition;  // 4 to 10 times a second while playing
    std::function<void(TPlayState state)> OnState;
    // On the player's thread, for every picture before it is shown (pictures dropped as late
    // skip it): decoded size, 32 bits; time from the file start. While update stays true, what
    // it drew is shown.
    std::function<void(VideoFrame& frame, int64_t timeUs, bool& update)> OnVideoHook;
    // On the player's thread: the picture to show, already scaled to the display size with
    // black bars, so the window only paints it. Valid during the call only.
    std::function<void(const VideoFrame& picture)> OnPresent;
};

// Preview player: plays one file, audio through SDL as the master clock.
class TFFPlayer {
public:
    virtual ~TFFPlayer() = default;
    // Closes what was open and starts opening name; an unopenable file gives a log line and
    // no psPlay.
    virtual bool Open(const std::string& fileName, bool startPaused) = 0;
    // When Stop returns, no OnVideoHook or OnPresent call runs or will start; with wait, the
    // file is closed too.
    virtual void Stop(bool wait) = 0;
    virtual bool Pause() = 0;   // only while playing
    virtual bool Resume() = 0;  // only while paused; after the end, plays again from the start
    virtual bool Paused() const = 0;  // also true with nothing open
    virtual bool Seek(int flags, int64_t timeUs) = 0;  // clamped to the duration
    virtual int VideoStreamIndex() const = 0;  // -1 with nothing open
    virtual int AudioStreamIndex() const = 0;
    // Copy of the picture shown, at decoded size, with what the hook drew; width 0 when none.
    virtual FrameBuffer CurrentFrame() const = 0;
    virtual void SetBitsPixel(int bits) = 0;  // 32 only
    virtual void SetAspectRatio(double ratio) = 0;  // 0: the file's display aspect
    virtual double AspectRatio() const = 0;
    virtual void SetAudioVolume(int volume) = 0;  // 0..255, 255 = unchanged, linear
    virtual int AudioVolume() const = 0;
    virtual void SetMute(bool mute) = 0;  // silence; the clock runs on
    virtual bool Mute() const = 0;
    // Size of the shown picture; 0 fits the display keeping AspectRatio, with black bars.
    virtual void SetScreenSize(int width, int height) = 0;
    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;
    // Size of the window area OnPresent pictures fill; 0 × 0: the picture's own size.
    virtual void SetDisplaySize(int width, int height) = 0;
    virtual std::string FileName() const = 0;
};

// Logger: the engine's and FFmpeg's log lines from information level up.
class TFFLogger {
public:
    virtual ~TFFLogger() = default;
    virtual void SetDispatcher(Dispatcher dispatcher) = 0;
    std::function<void(int thread, int level, const std::string& message)> OnLog;
};

// Log levels of TFFLogger::OnLog (FFmpeg's numbering).
enum LogLevel : int { LogError = 16, LogWarning = 24, LogInfo = 32 };

// What the program gets from the module.
class IEngine {
public:
    virtual ~IEngine() = default;
    virtual bool LoadLibraries(const std::string& folder) = 0;
    virtual bool LibrariesLoaded() const = 0;
    virtual std::string LibraryVersions() const = 0;  // one line per library
    virtual std::unique_ptr<TFFDecoder> CreateDecoder() = 0;
    virtual std::unique_ptr<TFFEncoder> CreateEncoder(TEncoderEvents events) = 0;
    virtual std::unique_ptr<TWaveInputAdapter> CreateWaveInputAdapter(TWaveReadEvent onRead) = 0;
    virtual std::unique_ptr<TFFPlayer> CreatePlayer(TPlayerEvents events) = 0;
    virtual TFFLogger& Logger() = 0;
    // Name of the encoder the container of fileName uses by default for the media type
    // ("video" or "audio"); empty when not found.
    virtual std::string GuessDefaultEncoder(const std::string& fileName,
                                            const std::string& mediaType) = 0;
    virtual std::string AacEncoderName() = 0;
    // An encoder writes each output under a temporary name beside it and renames it when
    // complete. Removes from folder the temporaries of runs that were killed (their process is
    // gone, or untouched for a day); returns how many.
    virtual int RemoveStaleTemporaries(const std::string& /*folder*/) { return 0; }
};

}  // namespace qv

// Entry point of the module. Returns the engine singleton of the module.
extern "C" qv::IEngine* qvengine_instance();
using QvEngineInstanceFn = qv::IEngine* (*)();
