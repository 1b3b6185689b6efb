#include "core/FileListProbe.h"

#include "core/FileListText.h"
#include "core/FileListThumbnail.h"
#include "core/MediaProblem.h"

#include <QCoreApplication>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace qv {
namespace {

constexpr int kDisplayNameLength = 45;

QImage thumbnailOf(TFFDecoder& decoder)
{
    if (!decoder.Decode(-1)) return QImage();
    decoder.SetBitsPixel(32);
    FrameBuffer frame;
    if (!decoder.CopyToBitmap(frame) || frame.width <= 0 || frame.height <= 0) return QImage();
    const QImage picture(frame.pixels.data(), frame.width, frame.height, frame.stride,
                         QImage::Format_RGB32);
    return fitThumbnail(picture);  // copies out of the frame's pixels
}

ProbeResult notRecognised(TFFDecoder& decoder, const QString& problem = QString())
{
    decoder.CloseFile();
    ProbeResult result;
    result.problem = problem;
    return result;
}

// What a probe on a worker thread hands back; shared so that an abandoned probe can finish
// after the caller has stopped waiting for it.
struct PendingProbe {
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<bool> abandoned{false};
    // Set once the result is in place; its release and acquire order the result for the reader.
    std::atomic<bool> done{false};
    ProbeResult result;
};

}  // namespace

ProbeResult probeFile(TFFDecoder& decoder, const QString& fileName, const std::atomic<bool>* abandoned)
{
    // A probe given up by the window returns as soon as its prober call does, doing no more
    // work that could outlast the program.
    auto givenUp = [abandoned] { return abandoned && abandoned->load(); };
    if (givenUp()) return notRecognised(decoder);
    if (!decoder.LoadFile(fileName.toStdString(), {})) return notRecognised(decoder, OpenProblem(fileName));
    if (givenUp()) return notRecognised(decoder);
    if (!decoder.Decode(-1)) return notRecognised(decoder, DecodeProblem(decoder));
    if (givenUp()) return notRecognised(decoder);
    const QString info = QString::fromStdString(decoder.FileInfoText());
    if (isRejectedDuration(info)) return notRecognised(decoder, LengthProblem());

    ProbeResult r;
    r.outcome = ProbeOutcome::Added;
    TList_item& item = r.item;
    item.Selected = 0;
    item.FileName = fileName;
    item.InputFormat.clear();
    item.DisplayName = ShortenPath(fileName, kDisplayNameLength);

    const TStreamRecords streams = decoder.StreamRecords();
    const ProbeTexts texts = readProbeTexts(info, streams);
    item.DurationText = texts.DurationText;
    item.SizeText = texts.SizeText;
    item.VideoCodec = texts.VideoCodec;
    item.AudioCodec = texts.AudioCodec;
    item.AudioChannels = streams.AudioChannels;
    item.DisplayAspect = float(streams.VideoDisplayAspect);
    item.Width = streams.VideoWidth;
    item.Height = streams.VideoHeight;
    item.Duration = streams.Duration;

    decoder.Seek(SeekAccurate, int64_t(std::nearbyint(double(item.Duration) * 0.1)));
    if (givenUp()) return notRecognised(decoder);
    item.VideoBitRateText = texts.VideoBitRateText;
    item.AudioBitRateText = texts.AudioBitRateText;
    item.FrameRateText = texts.FrameRateText;
    item.Thumbnail = thumbnailOf(decoder);
    decoder.CloseFile();
    return r;
}

ProbeResult probeWithEvents(const DecoderFactory& factory, const QString& fileName, int timeoutMs)
{
    std::unique_ptr<TFFDecoder> decoder = factory ? factory() : nullptr;
    if (!decoder) return {};

    auto pending = std::make_shared<PendingProbe>();
    std::thread([pending, decoder = std::move(decoder), fileName]() mutable {
        ProbeResult result;
        try {
            result = probeFile(*decoder, fileName, &pending->abandoned);
        } catch (...) {
            result.outcome = ProbeOutcome::Failed;
        }
        decoder.reset();
        std::lock_guard lock(pending->mutex);
        pending->result = std::move(result);
        pending->done.store(true, std::memory_order_release);
        pending->finished.notify_all();
    }).detach();

    // Short waits between rounds of events: the window stays live, and a finished probe is
    // picked up at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(pending->mutex);
    while (!pending->done.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline) {
        lock.unlock();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        lock.lock();
        pending->finished.wait_for(lock, std::chrono::milliseconds(5), [&] { return pending->done.load(); });
    }
    if (!pending->done.load(std::memory_order_acquire)) {
        pending->abandoned = true;
        ProbeResult timedOut;
        timedOut.problem = TimeoutProblem(timeoutMs);
        return timedOut;
    }
    return std::move(pending->result);
}

}  // namespace qv
